#pragma once

#include "common/date_value.h"
#include "common/error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Errors of the in-memory table (a missing field, a field type it cannot hold, a value that cannot be converted).
class EDatabaseError : public EKMError
{
public:
    using EKMError::EKMError;
};

// Field type codes of Kalmora's query results: column 1 of the field definitions text and the type of each field.
enum class TFieldType : int
{
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftCursor = 22,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftADT = 26,
    ftArray = 27,
    ftReference = 28,
    ftDataSet = 29,
};

// The kind of value that Kalmora's dataset file carries for a field type.
enum class TValueClass
{
    Integer, // 8-, 16- or 32-bit integer
    Number,  // extended float or any integer
    Boolean,
    Text,
};

// True for the type codes the table can hold (all of 0..29 except 0, 22 and 26..29).
[[nodiscard]] bool isSupportedFieldType(int typeCode);
// The value class of a supported type code (Text for the others).
[[nodiscard]] TValueClass valueClassOf(int typeCode);

// One field definition: name, type code, size (for text fields the maximum number of characters) and required flag.
struct TFieldDef
{
    std::string name;
    int typeCode = 0;
    int size = 0;
    bool required = false;

    friend bool operator==(const TFieldDef&, const TFieldDef&) = default;
};

class TVirtualDataSet;

// One field of a TVirtualDataSet: reads and writes the value of the table's current row.
// Reading a null value gives "", 0, 0.0 or false. Conversions that cannot be made throw EDatabaseError.
class TField
{
public:
    TField(TVirtualDataSet& owner, std::size_t index, TFieldDef def);

    [[nodiscard]] const std::string& name() const { return m_def.name; }
    [[nodiscard]] int typeCode() const { return m_def.typeCode; }
    [[nodiscard]] int size() const { return m_def.size; }
    [[nodiscard]] bool required() const { return m_def.required; }
    [[nodiscard]] std::size_t index() const { return m_index; }
    [[nodiscard]] const TFieldDef& def() const { return m_def; }

    // True when the current row holds no value (also when there is no current row).
    [[nodiscard]] bool isNull() const;
    // The value as text: integers in decimal, numbers with a point, dates "dd.mm.yyyy" (with " hh:nn:ss" when a
    // time is set), booleans "True"/"False".
    [[nodiscard]] std::string asString() const;
    // The value as a 32-bit integer; numbers are rounded; text must be a decimal number (else EDatabaseError).
    [[nodiscard]] std::int32_t asInteger() const;
    // The value as a 64-bit integer; as asInteger otherwise.
    [[nodiscard]] std::int64_t asLargeInt() const;
    // The value as a floating-point number (currency as the number, not in ten-thousandths).
    [[nodiscard]] double asFloat() const;
    // A currency or BCD value in ten-thousandths; other numbers are scaled and rounded.
    [[nodiscard]] std::int64_t asCurrencyUnits() const;
    // The value as a date value (days since 30 December 1899); text is read as "yyyy-mm-ddThh:nn:ss".
    [[nodiscard]] TDateTime asDateTime() const;
    // The value as a boolean; integers are true when not 0; text "True"/"False" in any letter case, "1"/"0".
    [[nodiscard]] bool asBoolean() const;

    // Clears the value of the current row. Throws EDatabaseError when the table has no current row.
    void setNull();
    // Sets the value of the current row, converting it to the field's type (text fields cut to size).
    void setString(std::string_view value);
    void setInteger(std::int64_t value);
    void setFloat(double value);
    void setDateTime(TDateTime value);
    void setBoolean(bool value);

private:
    TVirtualDataSet& m_owner;
    std::size_t m_index;
    TFieldDef m_def;
};

// A table held wholly in memory: field definitions, rows and a cursor. Kalmora's query results land here.
// Rows are stored column by column in blocks (4 bytes per integer, 8 per number or text reference, 1 per boolean,
// one bit per null flag); texts live in a shared arena. Not thread-safe.
class TVirtualDataSet
{
public:
    TVirtualDataSet();
    ~TVirtualDataSet();
    TVirtualDataSet(const TVirtualDataSet&) = delete;
    TVirtualDataSet& operator=(const TVirtualDataSet&) = delete;

    // --- field definitions ---

    // Closes the table and removes all rows and fields.
    void clearFields();
    // Adds a field. Throws EDatabaseError when the table is open or the type code has no table representation.
    TField& addField(std::string_view name, int typeCode, int size = 0, bool required = false);
    // Adds one field per definition (stops at the first one that addField refuses, which throws).
    void defineFields(const std::vector<TFieldDef>& defs);
    [[nodiscard]] std::size_t fieldCount() const { return m_fields.size(); }
    // The field at a 0-based index (no check beyond std::vector's).
    [[nodiscard]] TField& field(std::size_t index) { return *m_fields.at(index); }
    [[nodiscard]] const TField& field(std::size_t index) const { return *m_fields.at(index); }
    // The field of that name, ignoring letter case; nullptr when there is none.
    [[nodiscard]] TField* findField(std::string_view name);
    // The field of that name, ignoring letter case. Throws EDatabaseError "Das Feld '%s' wurde nicht gefunden".
    [[nodiscard]] TField& FieldByName(std::string_view name);

    // --- state ---

    // Opens the table (empty when it held no rows). Any field set may be opened, also an empty one.
    void open();
    // Closes the table; rows are kept until clearFields or EmptyTable.
    void close();
    [[nodiscard]] bool active() const { return m_active; }
    // Removes all rows; fields and open state stay.
    void EmptyTable();

    // --- cursor ---

    // Moves to the first row; at the end when there are no rows.
    void First();
    // Moves to the next row; past the last row the table is at its end (the last row stays current).
    void Next();
    // True at the end of the table (no rows, or Next went past the last row).
    [[nodiscard]] bool Eof() const { return m_eof; }
    [[nodiscard]] std::size_t recordCount() const { return m_rowCount; }
    // The 0-based index of the current row; meaningful only when recordCount() is not 0.
    [[nodiscard]] std::size_t recNo() const { return m_current; }
    // Makes a row current (clamped to the rows held).
    void moveTo(std::size_t row);

    // --- adding rows ---

    // Appends a row with every field null and makes it current (the row counts at once).
    // Throws EDatabaseError when the table is closed.
    void Append();
    // Finishes the row started by Append (kept for the familiar append, set, post sequence).
    void Post() {}
    // Drops the last row (used when loading fails inside a row).
    void dropLastRow();
    // Prepares room for that many rows in total (only the block index; rows are allocated as they come).
    void reserveRows(std::size_t rows);

    // --- raw cell access (the dataset file reader and the writer; row must be < recordCount()) ---
    // A null cell reads as 0, 0.0 or "".

    [[nodiscard]] bool cellIsNull(std::size_t row, std::size_t field) const;
    // Integer, boolean and 64-bit cells as a 64-bit integer (currency in ten-thousandths).
    [[nodiscard]] std::int64_t cellInteger(std::size_t row, std::size_t field) const;
    // Float and date cells.
    [[nodiscard]] double cellFloat(std::size_t row, std::size_t field) const;
    // Text cells (a view into the table's arena, valid until the rows are removed).
    [[nodiscard]] std::string_view cellText(std::size_t row, std::size_t field) const;
    void storeNull(std::size_t row, std::size_t field);
    // Stores into an integer, boolean or 64-bit cell (no conversion: the caller matches the storage).
    void storeInteger(std::size_t row, std::size_t field, std::int64_t value);
    // Stores into a float or date cell.
    void storeFloat(std::size_t row, std::size_t field, double value);
    // Stores into a text cell, cut to the field's size for string fields.
    void storeText(std::size_t row, std::size_t field, std::string_view value);

    // Bytes held by the rows and texts (for memory budgets).
    [[nodiscard]] std::size_t memoryBytes() const;
    // Bytes one row takes in the column blocks (without its texts); 0 when there are no fields.
    [[nodiscard]] std::size_t recordSize() const;

private:
    friend class TField;
    struct Column;
    class TextArena;

    [[nodiscard]] bool hasCurrentRow() const { return m_active && m_rowCount != 0; }
    void requireCurrentRow() const;

    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<Column> m_columns;
    std::unique_ptr<TextArena> m_texts;
    std::unordered_map<std::string, std::size_t> m_nameCache; // lower-cased name -> index of the first such field
    std::size_t m_rowCount = 0;
    std::size_t m_current = 0;
    bool m_eof = true;
    bool m_active = false;
};
