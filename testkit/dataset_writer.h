#pragma once

// Writing Kalmora's dataset file ("vds"), the format that TBinaryStreamFormat reads. The system itself only reads
// such files; the writer serves the Kalmora stand-in and tests.
//
// Answering "ANYQUERY" (parameters: folder #8 SQL #8 "vds" #8 result file path) as Kalmora does:
//
//     TVirtualDataSet table;
//     table.addField("ID", 3);                      // type codes as TFieldType; text fields with their size
//     table.addField("ID_ORDER", 1, 30);
//     table.addField("Date", 11);
//     table.open();
//     table.append();
//     table.FieldByName("ID").setInteger(17);
//     table.FieldByName("ID_ORDER").setString("R-100");
//     table.FieldByName("Date").setDateTime(encodeDateTime(2020, 2, 1));
//     table.post();
//     if (!saveDatasetFile(table, resultPath)) { /* answer an error text and write no file */ }
//     answer = fieldDefinitionsText(table);        // "ID,3,0\r\nID_ORDER,1,30\r\nDate,11,0\r\n"
//
// Rows can also be streamed without a table (large results):
//
//     TDatasetWriter writer({3, 1, 11});            // the fields' type codes, in order
//     writer.beginRow();
//     writer.addInteger(17);
//     writer.addText("R-100");
//     writer.addNull();                             // or addNumber(date value)
//     writer.endRow();
//     std::string bytes = writer.finish();          // write these bytes to the result file
//
// TDatasetEncoder writes single values of any kind (also wrong ones) for tests of damaged files.

#include "common/date_value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TVirtualDataSet;
struct TFieldDef;

// Appends encoded values (type byte and payload) to a byte string; never fails.
class TDatasetEncoder
{
public:
    // The 4 bytes "TPF0".
    TDatasetEncoder& signature();
    // 0x01: a list (the row list or one row record) begins.
    TDatasetEncoder& beginList();
    // 0x00: the current list ends.
    TDatasetEncoder& endList();
    // The smallest of 0x02, 0x03, 0x04 that holds the value, else 0x13.
    TDatasetEncoder& integer(std::int64_t value);
    TDatasetEncoder& int8(std::int8_t value);
    TDatasetEncoder& int16(std::int16_t value);
    TDatasetEncoder& int32(std::int32_t value);
    TDatasetEncoder& int64(std::int64_t value);
    // 0x05: the value as an x87 80-bit extended float.
    TDatasetEncoder& extended(double value);
    // 0x09 for true, 0x08 for false (also the null flag: true = null).
    TDatasetEncoder& boolean(bool value);
    // Windows-1252 text: 0x06 up to 255 bytes, 0x0C above.
    TDatasetEncoder& text(std::string_view cp1252);
    // Windows-1252 text always as 0x0C.
    TDatasetEncoder& longText(std::string_view cp1252);
    // 0x12: UTF-16 code units.
    TDatasetEncoder& utf16Text(std::u16string_view units);
    // 0x14: UTF-8 bytes as given (also invalid ones).
    TDatasetEncoder& utf8Text(std::string_view utf8);
    // Bytes as they stand.
    TDatasetEncoder& raw(std::string_view bytes);

    [[nodiscard]] const std::string& bytes() const { return m_bytes; }
    // Hands over the bytes and leaves the encoder empty.
    [[nodiscard]] std::string take();

private:
    std::string m_bytes;
};

// Writes a dataset file row by row for fields of the given type codes. Each row takes exactly one add* call per
// field in field order; the value is encoded by the field's value class (integer, number, boolean, text). Misuse
// (too few or too many values, a value of another kind) throws std::logic_error.
class TDatasetWriter
{
public:
    explicit TDatasetWriter(std::vector<int> typeCodes);

    // Starts a row record with its row head (the reader ignores it).
    void beginRow(std::int32_t rowHead = 0);
    // The next field is null.
    void addNull();
    // Integer fields; number fields (as 0x13 for large integers, else as an extended float); text fields (decimal).
    void addInteger(std::int64_t value);
    // Number fields (currency as the number, dates as date values; a date of 0 reads back as null).
    void addNumber(double value);
    // Boolean fields.
    void addBoolean(bool value);
    // Text fields (Windows-1252).
    void addText(std::string_view cp1252);
    // Ends the row record.
    void endRow();
    // Ends the row list and returns the whole file.
    [[nodiscard]] std::string finish();

private:
    [[nodiscard]] int nextTypeCode() const; // the type code of the field whose value comes next

    std::vector<int> m_typeCodes;
    std::size_t m_next = 0;
    bool m_inRow = false;
    TDatasetEncoder m_encoder;
};

// The dataset file of all rows of the table (fields and values as the table holds them).
[[nodiscard]] std::string datasetFileBytes(const TVirtualDataSet& table);
// Writes datasetFileBytes to the file (creating folders); false when it cannot be written.
[[nodiscard]] bool saveDatasetFile(const TVirtualDataSet& table, const std::filesystem::path& path);
// The field definitions answer of "ANYQUERY": one line "name,type code,size" + CR LF per field, names quoted when
// they hold a comma, a double quote, a line break or outer spaces.
[[nodiscard]] std::string fieldDefinitionsText(const std::vector<TFieldDef>& defs);
[[nodiscard]] std::string fieldDefinitionsText(const TVirtualDataSet& table);
