/*
 * Encodes dataset files. TDatasetEncoder appends a type byte and its payload to one byte string,
 * and TDatasetWriter drives it for a fixed list of field type codes. A file is the signature, an
 * opened row list, one list per row (row head, then a null flag and a value for each field) and a
 * closing end of list. The writer must be used as constructor, then per row beginRow, one add* per
 * field, endRow, and finally finish. The free functions feed a TVirtualDataSet through the writer
 * or describe its fields as text.
 */
#include "testkit/dataset_writer.h"

#include "common/file_routines.h"
#include "hostlink/dataset_format.h"
#include "hostlink/virtual_dataset.h"

#include <limits>
#include <stdexcept>

namespace {

using namespace dataset_value;

// Writes the bytes lowest first, whatever the host order; going through the unsigned type keeps
// the shifts defined for negatives, so int16 -2 becomes 0xFE 0xFF.
template <typename T> void appendLittle(std::string& out, T value)
{
    using U = std::make_unsigned_t<T>;
    const auto bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Currency and BCD fields, whose table cells are read as integers and scaled down by 10000 in
// datasetFileBytes.
bool isCurrencyCode(int typeCode)
{
    return typeCode == static_cast<int>(TFieldType::ftCurrency) || typeCode == static_cast<int>(TFieldType::ftBCD);
}

// Quotes a name holding a comma, double quote, CR or LF, or one with a leading or trailing space,
// doubling inner quotes: a"b becomes "a""b"; an empty name stays unquoted.
std::string quoteIfNeeded(std::string_view value)
{
    const bool needsQuotes = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes)
        return std::string(value);
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

TDatasetEncoder& TDatasetEncoder::signature()
{
    m_bytes += kDatasetSignature;
    return *this;
}

TDatasetEncoder& TDatasetEncoder::beginList()
{
    m_bytes += static_cast<char>(kList);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::endList()
{
    m_bytes += static_cast<char>(kNull);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::integer(std::int64_t value)
{
    // Tries the ranges from narrowest up: 100 goes as int8, 200 as int16, 70000 as int32, and
    // anything beyond 32 bits as int64.
    if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max())
        return int8(static_cast<std::int8_t>(value));
    if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max())
        return int16(static_cast<std::int16_t>(value));
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return int32(static_cast<std::int32_t>(value));
    return int64(value);
}

TDatasetEncoder& TDatasetEncoder::int8(std::int8_t value)
{
    m_bytes += static_cast<char>(kInt8);
    appendLittle(m_bytes, value);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::int16(std::int16_t value)
{
    m_bytes += static_cast<char>(kInt16);
    appendLittle(m_bytes, value);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::int32(std::int32_t value)
{
    m_bytes += static_cast<char>(kInt32);
    appendLittle(m_bytes, value);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::int64(std::int64_t value)
{
    m_bytes += static_cast<char>(kInt64);
    appendLittle(m_bytes, value);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::extended(double value)
{
    // The payload is the 10 bytes filled by doubleToExtended, right after the type byte.
    unsigned char bytes[10];
    doubleToExtended(value, bytes);
    m_bytes += static_cast<char>(kExtended);
    m_bytes.append(reinterpret_cast<const char*>(bytes), 10);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::boolean(bool value)
{
    m_bytes += static_cast<char>(value ? kTrue : kFalse);
    return *this;
}

TDatasetEncoder& TDatasetEncoder::text(std::string_view cp1252)
{
    // One length byte holds at most 255, so longer texts switch to the 4-byte length of longText;
    // exactly 255 bytes stays short.
    if (cp1252.size() > 255)
        return longText(cp1252);
    m_bytes += static_cast<char>(kString);
    m_bytes += static_cast<char>(cp1252.size());
    m_bytes += cp1252;
    return *this;
}

TDatasetEncoder& TDatasetEncoder::longText(std::string_view cp1252)
{
    m_bytes += static_cast<char>(kLString);
    appendLittle(m_bytes, static_cast<std::int32_t>(cp1252.size()));
    m_bytes += cp1252;
    return *this;
}

TDatasetEncoder& TDatasetEncoder::utf16Text(std::u16string_view units)
{
    m_bytes += static_cast<char>(kWString);
    // The length counts UTF-16 code units, each written as two bytes: 3 units give a length of 3
    // followed by 6 bytes.
    appendLittle(m_bytes, static_cast<std::int32_t>(units.size()));
    for (const char16_t unit : units)
        appendLittle(m_bytes, static_cast<std::uint16_t>(unit));
    return *this;
}

TDatasetEncoder& TDatasetEncoder::utf8Text(std::string_view utf8)
{
    m_bytes += static_cast<char>(kUtf8);
    appendLittle(m_bytes, static_cast<std::int32_t>(utf8.size()));
    m_bytes += utf8;
    return *this;
}

TDatasetEncoder& TDatasetEncoder::raw(std::string_view bytes)
{
    m_bytes += bytes;
    return *this;
}

std::string TDatasetEncoder::take()
{
    // A moved-from string is only valid, not surely empty; clear() makes the encoder start from
    // nothing again.
    std::string out = std::move(m_bytes);
    m_bytes.clear();
    return out;
}

// ---------------------------------------------------------------------------------------------------------------

TDatasetWriter::TDatasetWriter(std::vector<int> typeCodes) : m_typeCodes(std::move(typeCodes))
{
    // The signature and the opening of the row list are written up front, so finish() only has to
    // close that list.
    m_encoder.signature().beginList();
}

void TDatasetWriter::beginRow(std::int32_t rowHead)
{
    // Rows do not nest; a row record must be closed by endRow before the next one starts.
    if (m_inRow)
        throw std::logic_error("TDatasetWriter: beginRow inside a row");
    // A row is its own list, led by the row head as an integer of the smallest width.
    m_encoder.beginList().integer(rowHead);
    m_next = 0;
    m_inRow = true;
}

int TDatasetWriter::nextTypeCode() const
{
    // Every add* calls this first, so a value outside a row or past the last field throws before
    // any byte of it is written.
    if (!m_inRow || m_next >= m_typeCodes.size())
        throw std::logic_error("TDatasetWriter: more values than fields");
    return m_typeCodes[m_next];
}

void TDatasetWriter::addNull()
{
    (void)nextTypeCode();
    // A null is just a true flag with no value; every non-null value below is a false flag
    // followed by the value.
    m_encoder.boolean(true);
    ++m_next;
}

void TDatasetWriter::addInteger(std::int64_t value)
{
    const int typeCode = nextTypeCode();
    switch (valueClassOf(typeCode)) {
    case TValueClass::Integer:
        // Integer fields take 32-bit values only; within that range integer() still picks the
        // width, so 5 takes one byte.
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            throw std::logic_error("TDatasetWriter: integer out of the 32-bit range");
        m_encoder.boolean(false).integer(value);
        break;
    case TValueClass::Number:
        // ftLargeint keeps all 64 bits with int64; other number fields go through double, which
        // holds integers exactly only up to 2^53.
        if (typeCode == static_cast<int>(TFieldType::ftLargeint))
            m_encoder.boolean(false).int64(value);
        else
            m_encoder.boolean(false).extended(static_cast<double>(value));
        break;
    case TValueClass::Boolean:
        // Any nonzero value counts as true.
        m_encoder.boolean(false).boolean(value != 0);
        break;
    case TValueClass::Text:
        // Text fields get the decimal digits, so -42 becomes the text "-42".
        m_encoder.boolean(false).text(std::to_string(value));
        break;
    }
    ++m_next;
}

void TDatasetWriter::addNumber(double value)
{
    const int typeCode = nextTypeCode();
    // Unlike addInteger there is no conversion: only number fields take a double.
    if (valueClassOf(typeCode) != TValueClass::Number)
        throw std::logic_error("TDatasetWriter: a number for a field of another kind");
    m_encoder.boolean(false).extended(value);
    ++m_next;
}

void TDatasetWriter::addBoolean(bool value)
{
    const int typeCode = nextTypeCode();
    if (valueClassOf(typeCode) != TValueClass::Boolean)
        throw std::logic_error("TDatasetWriter: a boolean for a field of another kind");
    m_encoder.boolean(false).boolean(value);
    ++m_next;
}

void TDatasetWriter::addText(std::string_view cp1252)
{
    const int typeCode = nextTypeCode();
    if (valueClassOf(typeCode) != TValueClass::Text)
        throw std::logic_error("TDatasetWriter: a text for a field of another kind");
    m_encoder.boolean(false).text(cp1252);
    ++m_next;
}

void TDatasetWriter::endRow()
{
    // A row with fewer values than fields throws here and stays open.
    if (!m_inRow || m_next != m_typeCodes.size())
        throw std::logic_error("TDatasetWriter: a row needs one value per field");
    m_encoder.endList();
    m_inRow = false;
}

std::string TDatasetWriter::finish()
{
    if (m_inRow)
        throw std::logic_error("TDatasetWriter: finish inside a row");
    // Closes the row list opened in the constructor; take() then leaves the encoder empty.
    m_encoder.endList();
    return m_encoder.take();
}

// ---------------------------------------------------------------------------------------------------------------

std::string datasetFileBytes(const TVirtualDataSet& table)
{
    // The type codes are taken once from the table's fields, and each cell goes to the add* that
    // matches its field's value class.
    std::vector<int> typeCodes;
    for (std::size_t f = 0; f < table.fieldCount(); ++f)
        typeCodes.push_back(table.field(f).typeCode());
    TDatasetWriter writer(typeCodes);
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        writer.beginRow();
        for (std::size_t f = 0; f < typeCodes.size(); ++f) {
            const int typeCode = typeCodes[f];
            // Nulls are checked first, so the switch below only sees cells that hold a value.
            if (table.cellIsNull(row, f)) {
                writer.addNull();
                continue;
            }
            switch (valueClassOf(typeCode)) {
            case TValueClass::Integer:
                writer.addInteger(table.cellInteger(row, f));
                break;
            case TValueClass::Boolean:
                // Boolean cells are read as integers, nonzero meaning true.
                writer.addBoolean(table.cellInteger(row, f) != 0);
                break;
            case TValueClass::Number:
                // Large integers go through addInteger to stay int64. Currency and BCD cells are
                // integers in ten-thousandths, so 123456 becomes 12.3456.
                if (typeCode == static_cast<int>(TFieldType::ftLargeint))
                    writer.addInteger(table.cellInteger(row, f));
                else if (isCurrencyCode(typeCode))
                    writer.addNumber(static_cast<double>(table.cellInteger(row, f)) / 10000.0);
                else
                    writer.addNumber(table.cellFloat(row, f));
                break;
            case TValueClass::Text:
                writer.addText(table.cellText(row, f));
                break;
            }
        }
        writer.endRow();
    }
    return writer.finish();
}

bool saveDatasetFile(const TVirtualDataSet& table, const std::filesystem::path& path)
{
    return saveFileBytes(path, datasetFileBytes(table));
}

std::string fieldDefinitionsText(const std::vector<TFieldDef>& defs)
{
    std::string out;
    for (const TFieldDef& def : defs)
        out += quoteIfNeeded(def.name) + ',' + std::to_string(def.typeCode) + ',' + std::to_string(def.size) + "\r\n";
    return out;
}

std::string fieldDefinitionsText(const TVirtualDataSet& table)
{
    std::vector<TFieldDef> defs;
    // Definitions are collected in field order, so lines match the order in which datasetFileBytes
    // writes the values.
    for (std::size_t f = 0; f < table.fieldCount(); ++f)
        defs.push_back(table.field(f).def());
    return fieldDefinitionsText(defs);
}
