#include "hostlink/virtual_dataset.h"

#include "common/encoding.h"
#include "common/text_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kBlockShift = 12;
constexpr std::size_t kBlockRows = std::size_t{1} << kBlockShift; // rows per column block
constexpr std::size_t kNullBytes = kBlockRows / 8;                // null bits at the start of each block

// How a column keeps its values.
enum class Storage : std::uint8_t
{
    Int32,   // small integer, integer, word, auto-increment
    Boolean, // one byte
    Int64,   // currency and BCD in ten-thousandths, large integer
    Float,   // float, date, time, date and time
    Text,    // a reference into the text arena
};

Storage storageOf(int typeCode)
{
    switch (static_cast<TFieldType>(typeCode)) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return Storage::Int32;
    case TFieldType::ftBoolean:
        return Storage::Boolean;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftLargeint:
        return Storage::Int64;
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return Storage::Float;
    default:
        return Storage::Text;
    }
}

std::size_t widthOf(Storage storage)
{
    switch (storage) {
    case Storage::Int32:
        return 4;
    case Storage::Boolean:
        return 1;
    default:
        return 8;
    }
}

bool isCurrency(int typeCode)
{
    return typeCode == static_cast<int>(TFieldType::ftCurrency) || typeCode == static_cast<int>(TFieldType::ftBCD);
}

bool isDate(int typeCode)
{
    return typeCode >= static_cast<int>(TFieldType::ftDate) && typeCode <= static_cast<int>(TFieldType::ftDateTime);
}

// Text fields whose values are cut to the field size.
bool isSizedString(int typeCode)
{
    return typeCode == static_cast<int>(TFieldType::ftString) || typeCode == static_cast<int>(TFieldType::ftFixedChar);
}

// Rounds half to even (as the floating-point unit does by default); false when out of the 64-bit range.
bool roundToInt64(double value, std::int64_t& out)
{
    if (!std::isfinite(value))
        return false;
    const double rounded = std::nearbyint(value);
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return false;
    out = static_cast<std::int64_t>(rounded);
    return true;
}

bool parseInt64(std::string_view text, std::int64_t& out)
{
    const std::string_view trimmed = trimControls(text);
    const char* first = trimmed.data();
    const char* last = trimmed.data() + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    const auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

bool parseDouble(std::string_view text, double& out)
{
    std::string trimmed(trimControls(text));
    std::replace(trimmed.begin(), trimmed.end(), ',', '.');
    const char* first = trimmed.data();
    const char* last = trimmed.data() + trimmed.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    const auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
    return ec == std::errc() && ptr == last && std::isfinite(out);
}

std::string doubleText(double value)
{
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

std::string currencyText(std::int64_t units)
{
    const bool negative = units < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string text = std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
        std::string decimals(digits);
        while (!decimals.empty() && decimals.back() == '0')
            decimals.pop_back();
        text += '.' + decimals;
    }
    return negative ? '-' + text : text;
}

std::string dateText(double value, int typeCode)
{
    const DateParts p = decodeDateTime(value);
    char buffer[64];
    const bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
    if (typeCode == static_cast<int>(TFieldType::ftTime)) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    } else if (typeCode == static_cast<int>(TFieldType::ftDate) || !hasTime) {
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", p.day, p.month, p.year);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                      p.second);
    }
    return buffer;
}

[[noreturn]] void conversionError(const TField& field, const char* kind)
{
    throw EDatabaseError("Field '" + field.name() + "' cannot be accessed as type " + kind);
}

[[noreturn]] void invalidValue(std::string_view text, const char* kind)
{
    throw EDatabaseError("'" + std::string(text) + "' is not a valid " + kind + " value");
}

} // namespace

bool isSupportedFieldType(int typeCode)
{
    return typeCode >= 1 && typeCode <= 25 && typeCode != static_cast<int>(TFieldType::ftCursor);
}

TValueClass valueClassOf(int typeCode)
{
    switch (storageOf(typeCode)) {
    case Storage::Int32:
        return TValueClass::Integer;
    case Storage::Boolean:
        return TValueClass::Boolean;
    case Storage::Int64:
    case Storage::Float:
        return TValueClass::Number;
    case Storage::Text:
        break;
    }
    return TValueClass::Text;
}

// ---------------------------------------------------------------------------------------------------------------
// Text arena: texts are appended to large chunks that never move, so a cell can keep a plain pointer. An entry is
// a length (one byte below 255, else 0xFF and four bytes) followed by the bytes; the empty text is a null pointer.

class TVirtualDataSet::TextArena
{
public:
    const char* add(std::string_view text)
    {
        if (text.empty())
            return nullptr;
        const std::size_t head = text.size() < 255 ? 1 : 5;
        const std::size_t need = head + text.size();
        char* entry = nullptr;
        if (need > kChunkSize / 16) {
            m_large.push_back(std::make_unique_for_overwrite<char[]>(need));
            m_bytes += need;
            entry = m_large.back().get();
        } else {
            if (m_chunks.empty() || m_used + need > kChunkSize) {
                m_chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
                m_bytes += kChunkSize;
                m_used = 0;
            }
            entry = m_chunks.back().get() + m_used;
            m_used += need;
        }
        if (head == 1) {
            entry[0] = static_cast<char>(text.size());
        } else {
            entry[0] = static_cast<char>(0xFF);
            const auto size = static_cast<std::uint32_t>(text.size());
            std::memcpy(entry + 1, &size, 4);
        }
        std::memcpy(entry + head, text.data(), text.size());
        return entry;
    }

    static std::string_view view(const char* entry)
    {
        if (entry == nullptr)
            return {};
        const auto first = static_cast<unsigned char>(entry[0]);
        if (first != 0xFF)
            return {entry + 1, first};
        std::uint32_t size = 0;
        std::memcpy(&size, entry + 1, 4);
        return {entry + 5, size};
    }

    void clear()
    {
        m_chunks.clear();
        m_large.clear();
        m_used = 0;
        m_bytes = 0;
    }

    [[nodiscard]] std::size_t bytes() const
    {
        return m_bytes + (m_chunks.capacity() + m_large.capacity()) * sizeof(void*);
    }

private:
    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks; // shared chunks, the last one being filled
    std::vector<std::unique_ptr<char[]>> m_large;  // one block per long text
    std::size_t m_used = 0;
    std::size_t m_bytes = 0;
};

// One column: blocks of kBlockRows rows, each the null bits followed by the cells.
struct TVirtualDataSet::Column
{
    Storage storage = Storage::Text;
    std::size_t width = 8;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;

    [[nodiscard]] std::size_t blockBytes() const { return kNullBytes + kBlockRows * width; }
    [[nodiscard]] unsigned char* cell(std::size_t row) const
    {
        return blocks[row >> kBlockShift].get() + kNullBytes + (row & (kBlockRows - 1)) * width;
    }
    [[nodiscard]] bool isNull(std::size_t row) const
    {
        const std::size_t inBlock = row & (kBlockRows - 1);
        return (blocks[row >> kBlockShift][inBlock >> 3] >> (inBlock & 7)) & 1u;
    }
    void setNull(std::size_t row, bool null)
    {
        const std::size_t inBlock = row & (kBlockRows - 1);
        unsigned char& bits = blocks[row >> kBlockShift][inBlock >> 3];
        const auto mask = static_cast<unsigned char>(1u << (inBlock & 7));
        bits = null ? static_cast<unsigned char>(bits | mask) : static_cast<unsigned char>(bits & ~mask);
    }
};

// ---------------------------------------------------------------------------------------------------------------

TVirtualDataSet::TVirtualDataSet() : m_texts(std::make_unique<TextArena>()) {}

TVirtualDataSet::~TVirtualDataSet() = default;

void TVirtualDataSet::clearFields()
{
    close();
    EmptyTable();
    m_fields.clear();
    m_columns.clear();
    m_nameCache.clear();
}

TField& TVirtualDataSet::addField(std::string_view name, int typeCode, int size, bool required)
{
    if (m_active)
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    if (!isSupportedFieldType(typeCode))
        throw EDatabaseError("Field '" + std::string(name) + "' is of an unknown type (" + std::to_string(typeCode) +
                             ")");
    // New rows cannot be given a column retroactively: a field set changes only on an empty table.
    if (m_rowCount != 0)
        EmptyTable();
    const std::size_t index = m_fields.size();
    m_fields.push_back(std::make_unique<TField>(*this, index, TFieldDef{std::string(name), typeCode, size, required}));
    Column column;
    column.storage = storageOf(typeCode);
    column.width = widthOf(column.storage);
    m_columns.push_back(std::move(column));
    m_nameCache.emplace(cp1252LowerCase(name), index); // the first field of a name wins
    return *m_fields.back();
}

void TVirtualDataSet::defineFields(const std::vector<TFieldDef>& defs)
{
    for (const TFieldDef& def : defs)
        addField(def.name, def.typeCode, def.size, def.required);
}

TField* TVirtualDataSet::findField(std::string_view name)
{
    const auto it = m_nameCache.find(cp1252LowerCase(name));
    return it == m_nameCache.end() ? nullptr : m_fields[it->second].get();
}

TField& TVirtualDataSet::FieldByName(std::string_view name)
{
    if (TField* found = findField(name))
        return *found;
    throw EDatabaseError("Das Feld '" + std::string(name) + "' wurde nicht gefunden");
}

void TVirtualDataSet::open()
{
    m_active = true;
    First();
}

void TVirtualDataSet::close()
{
    m_active = false;
    m_eof = true;
}

void TVirtualDataSet::EmptyTable()
{
    for (Column& column : m_columns) {
        column.blocks.clear();
        column.blocks.shrink_to_fit();
    }
    m_texts->clear();
    m_rowCount = 0;
    m_current = 0;
    m_eof = true;
}

void TVirtualDataSet::First()
{
    m_current = 0;
    m_eof = !m_active || m_rowCount == 0;
}

void TVirtualDataSet::Next()
{
    if (!m_active || m_rowCount == 0) {
        m_eof = true;
        return;
    }
    if (m_current + 1 < m_rowCount)
        ++m_current;
    else
        m_eof = true;
}

void TVirtualDataSet::moveTo(std::size_t row)
{
    if (m_rowCount == 0) {
        First();
        return;
    }
    m_current = std::min(row, m_rowCount - 1);
    m_eof = !m_active;
}

void TVirtualDataSet::Append()
{
    if (!m_active)
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    const std::size_t row = m_rowCount;
    if ((row & (kBlockRows - 1)) == 0) {
        for (Column& column : m_columns) {
            // Cells are written before they are read (a row starts all null); only the null bits need a start value.
            auto block = std::make_unique_for_overwrite<unsigned char[]>(column.blockBytes());
            std::memset(block.get(), 0xFF, kNullBytes);
            column.blocks.push_back(std::move(block));
        }
    }
    for (Column& column : m_columns)
        column.setNull(row, true); // a dropped row may have left its bits cleared
    ++m_rowCount;
    m_current = row;
    m_eof = false;
}

void TVirtualDataSet::dropLastRow()
{
    if (m_rowCount == 0)
        return;
    --m_rowCount;
    if ((m_rowCount & (kBlockRows - 1)) == 0) {
        for (Column& column : m_columns)
            column.blocks.pop_back();
    }
    if (m_current >= m_rowCount)
        m_current = m_rowCount == 0 ? 0 : m_rowCount - 1;
    if (m_rowCount == 0)
        m_eof = true;
}

void TVirtualDataSet::reserveRows(std::size_t rows)
{
    const std::size_t blocks = rows / kBlockRows + 1;
    for (Column& column : m_columns)
        column.blocks.reserve(blocks);
}

bool TVirtualDataSet::cellIsNull(std::size_t row, std::size_t field) const
{
    return m_columns[field].isNull(row);
}

std::int64_t TVirtualDataSet::cellInteger(std::size_t row, std::size_t field) const
{
    const Column& column = m_columns[field];
    if (column.isNull(row))
        return 0; // the cell of a null value holds nothing defined
    const unsigned char* cell = column.cell(row);
    switch (column.storage) {
    case Storage::Int32: {
        std::int32_t value;
        std::memcpy(&value, cell, 4);
        return value;
    }
    case Storage::Boolean:
        return *cell != 0 ? 1 : 0;
    case Storage::Int64: {
        std::int64_t value;
        std::memcpy(&value, cell, 8);
        return value;
    }
    default:
        return 0;
    }
}

double TVirtualDataSet::cellFloat(std::size_t row, std::size_t field) const
{
    const Column& column = m_columns[field];
    if (column.storage != Storage::Float || column.isNull(row))
        return 0.0;
    double value;
    std::memcpy(&value, column.cell(row), 8);
    return value;
}

std::string_view TVirtualDataSet::cellText(std::size_t row, std::size_t field) const
{
    const Column& column = m_columns[field];
    if (column.storage != Storage::Text || column.isNull(row))
        return {};
    const char* entry;
    std::memcpy(&entry, column.cell(row), sizeof entry);
    return TextArena::view(entry);
}

void TVirtualDataSet::storeNull(std::size_t row, std::size_t field)
{
    m_columns[field].setNull(row, true);
}

void TVirtualDataSet::storeInteger(std::size_t row, std::size_t field, std::int64_t value)
{
    Column& column = m_columns[field];
    unsigned char* cell = column.cell(row);
    switch (column.storage) {
    case Storage::Int32: {
        const auto narrow = static_cast<std::int32_t>(value);
        std::memcpy(cell, &narrow, 4);
        break;
    }
    case Storage::Boolean:
        *cell = value != 0 ? 1 : 0;
        break;
    case Storage::Int64:
        std::memcpy(cell, &value, 8);
        break;
    default:
        return;
    }
    column.setNull(row, false);
}

void TVirtualDataSet::storeFloat(std::size_t row, std::size_t field, double value)
{
    Column& column = m_columns[field];
    if (column.storage != Storage::Float)
        return;
    std::memcpy(column.cell(row), &value, 8);
    column.setNull(row, false);
}

void TVirtualDataSet::storeText(std::size_t row, std::size_t field, std::string_view value)
{
    Column& column = m_columns[field];
    if (column.storage != Storage::Text)
        return;
    const TFieldDef& def = m_fields[field]->def();
    // A size of 0 or less would cut every text to nothing; such a field keeps its texts whole.
    if (isSizedString(def.typeCode) && def.size > 0 && value.size() > static_cast<std::size_t>(def.size))
        value = value.substr(0, static_cast<std::size_t>(def.size));
    const char* entry = m_texts->add(value);
    std::memcpy(column.cell(row), &entry, sizeof entry);
    column.setNull(row, false);
}

std::size_t TVirtualDataSet::memoryBytes() const
{
    std::size_t total = m_texts->bytes();
    for (const Column& column : m_columns)
        total += column.blocks.size() * column.blockBytes() + column.blocks.capacity() * sizeof(void*);
    return total;
}

std::size_t TVirtualDataSet::recordSize() const
{
    std::size_t size = 0;
    for (const Column& column : m_columns)
        size += column.width;
    return size == 0 ? 0 : size + (m_columns.size() + 7) / 8;
}

void TVirtualDataSet::requireCurrentRow() const
{
    if (!hasCurrentRow())
        throw EDatabaseError("Dataset not in edit or insert mode");
}

// ---------------------------------------------------------------------------------------------------------------

TField::TField(TVirtualDataSet& owner, std::size_t index, TFieldDef def)
    : m_owner(owner), m_index(index), m_def(std::move(def))
{
}

bool TField::isNull() const
{
    return !m_owner.hasCurrentRow() || m_owner.cellIsNull(m_owner.m_current, m_index);
}

std::string TField::asString() const
{
    if (isNull())
        return {};
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Int32:
        return std::to_string(m_owner.cellInteger(row, m_index));
    case Storage::Boolean:
        return m_owner.cellInteger(row, m_index) != 0 ? "True" : "False";
    case Storage::Int64:
        return isCurrency(m_def.typeCode) ? currencyText(m_owner.cellInteger(row, m_index))
                                          : std::to_string(m_owner.cellInteger(row, m_index));
    case Storage::Float:
        return isDate(m_def.typeCode) ? dateText(m_owner.cellFloat(row, m_index), m_def.typeCode)
                                      : doubleText(m_owner.cellFloat(row, m_index));
    case Storage::Text:
        return std::string(m_owner.cellText(row, m_index));
    }
    return {};
}

std::int64_t TField::asLargeInt() const
{
    if (isNull())
        return 0;
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Int32:
    case Storage::Boolean:
        return m_owner.cellInteger(row, m_index);
    case Storage::Int64: {
        const std::int64_t value = m_owner.cellInteger(row, m_index);
        if (!isCurrency(m_def.typeCode))
            return value;
        std::int64_t rounded = 0;
        (void)roundToInt64(static_cast<double>(value) / 10000.0, rounded);
        return rounded;
    }
    case Storage::Float: {
        if (isDate(m_def.typeCode))
            conversionError(*this, "Integer");
        std::int64_t rounded = 0;
        if (!roundToInt64(m_owner.cellFloat(row, m_index), rounded))
            invalidValue(doubleText(m_owner.cellFloat(row, m_index)), "integer");
        return rounded;
    }
    case Storage::Text: {
        const std::string_view text = m_owner.cellText(row, m_index);
        std::int64_t value = 0;
        if (!parseInt64(text, value))
            invalidValue(text, "integer");
        return value;
    }
    }
    return 0;
}

std::int32_t TField::asInteger() const
{
    const std::int64_t value = asLargeInt();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        invalidValue(std::to_string(value), "integer");
    return static_cast<std::int32_t>(value);
}

double TField::asFloat() const
{
    if (isNull())
        return 0.0;
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Int32:
    case Storage::Boolean:
        return static_cast<double>(m_owner.cellInteger(row, m_index));
    case Storage::Int64: {
        const auto value = static_cast<double>(m_owner.cellInteger(row, m_index));
        return isCurrency(m_def.typeCode) ? value / 10000.0 : value;
    }
    case Storage::Float:
        return m_owner.cellFloat(row, m_index);
    case Storage::Text: {
        const std::string_view text = m_owner.cellText(row, m_index);
        double value = 0.0;
        if (!parseDouble(text, value))
            invalidValue(text, "floating point");
        return value;
    }
    }
    return 0.0;
}

std::int64_t TField::asCurrencyUnits() const
{
    if (isNull())
        return 0;
    if (isCurrency(m_def.typeCode))
        return m_owner.cellInteger(m_owner.m_current, m_index);
    std::int64_t units = 0;
    if (!roundToInt64(asFloat() * 10000.0, units))
        invalidValue(asString(), "currency");
    return units;
}

TDateTime TField::asDateTime() const
{
    if (isNull())
        return 0.0;
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Float:
        return m_owner.cellFloat(row, m_index);
    case Storage::Text: {
        const std::string_view text = m_owner.cellText(row, m_index);
        const TDateTime value = isoTextToDate(text);
        if (value == 0.0 && !text.empty())
            invalidValue(text, "date and time");
        return value;
    }
    default:
        conversionError(*this, "DateTime");
    }
}

bool TField::asBoolean() const
{
    if (isNull())
        return false;
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Int32:
    case Storage::Boolean:
    case Storage::Int64:
        return m_owner.cellInteger(row, m_index) != 0;
    case Storage::Float:
        if (isDate(m_def.typeCode))
            conversionError(*this, "Boolean");
        return m_owner.cellFloat(row, m_index) != 0.0;
    case Storage::Text: {
        const std::string text = cp1252LowerCase(trimControls(m_owner.cellText(row, m_index)));
        if (text == "true" || text == "1")
            return true;
        if (text == "false" || text == "0" || text.empty())
            return false;
        invalidValue(m_owner.cellText(row, m_index), "boolean");
    }
    }
    return false;
}

void TField::setNull()
{
    m_owner.requireCurrentRow();
    m_owner.storeNull(m_owner.m_current, m_index);
}

void TField::setString(std::string_view value)
{
    m_owner.requireCurrentRow();
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Text:
        m_owner.storeText(m_owner.m_current, m_index, value);
        return;
    case Storage::Int32:
    case Storage::Int64:
        if (!isCurrency(m_def.typeCode)) {
            std::int64_t parsed = 0;
            if (!parseInt64(value, parsed))
                invalidValue(value, "integer");
            setInteger(parsed);
            return;
        }
        [[fallthrough]];
    case Storage::Float: {
        if (isDate(m_def.typeCode)) {
            const TDateTime date = isoTextToDate(value);
            if (date == 0.0 && !trimControls(value).empty())
                invalidValue(value, "date and time");
            setDateTime(date);
            return;
        }
        double parsed = 0.0;
        if (!parseDouble(value, parsed))
            invalidValue(value, "floating point");
        setFloat(parsed);
        return;
    }
    case Storage::Boolean: {
        const std::string text = cp1252LowerCase(trimControls(value));
        if (text == "true" || text == "1")
            setBoolean(true);
        else if (text == "false" || text == "0")
            setBoolean(false);
        else
            invalidValue(value, "boolean");
        return;
    }
    }
}

void TField::setInteger(std::int64_t value)
{
    m_owner.requireCurrentRow();
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Int32:
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            invalidValue(std::to_string(value), "integer");
        m_owner.storeInteger(row, m_index, value);
        return;
    case Storage::Boolean:
        m_owner.storeInteger(row, m_index, value != 0 ? 1 : 0);
        return;
    case Storage::Int64:
        if (isCurrency(m_def.typeCode)) {
            if (value > std::numeric_limits<std::int64_t>::max() / 10000 ||
                value < std::numeric_limits<std::int64_t>::min() / 10000)
                invalidValue(std::to_string(value), "currency");
            value *= 10000;
        }
        m_owner.storeInteger(row, m_index, value);
        return;
    case Storage::Float:
        setFloat(static_cast<double>(value));
        return;
    case Storage::Text:
        m_owner.storeText(row, m_index, std::to_string(value));
        return;
    }
}

void TField::setFloat(double value)
{
    m_owner.requireCurrentRow();
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Int32:
    case Storage::Int64: {
        std::int64_t rounded = 0;
        if (!roundToInt64(isCurrency(m_def.typeCode) ? value * 10000.0 : value, rounded))
            invalidValue(doubleText(value), "number");
        if (isCurrency(m_def.typeCode))
            m_owner.storeInteger(row, m_index, rounded);
        else
            setInteger(rounded);
        return;
    }
    case Storage::Boolean:
        m_owner.storeInteger(row, m_index, value != 0.0 ? 1 : 0);
        return;
    case Storage::Float:
        if (isDate(m_def.typeCode) && value == 0.0)
            m_owner.storeNull(row, m_index); // a date of 0 is no date
        else
            m_owner.storeFloat(row, m_index, value);
        return;
    case Storage::Text:
        m_owner.storeText(row, m_index, doubleText(value));
        return;
    }
}

void TField::setDateTime(TDateTime value)
{
    m_owner.requireCurrentRow();
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Float:
        setFloat(value);
        return;
    case Storage::Text:
        m_owner.storeText(row, m_index, value == 0.0 ? std::string() : dateToIsoText(value));
        return;
    default:
        conversionError(*this, "DateTime");
    }
}

void TField::setBoolean(bool value)
{
    m_owner.requireCurrentRow();
    const std::size_t row = m_owner.m_current;
    switch (m_owner.m_columns[m_index].storage) {
    case Storage::Text:
        m_owner.storeText(row, m_index, value ? "True" : "False");
        return;
    case Storage::Float:
        if (isDate(m_def.typeCode))
            conversionError(*this, "Boolean");
        m_owner.storeFloat(row, m_index, value ? 1.0 : 0.0);
        return;
    default:
        setInteger(value ? 1 : 0);
        return;
    }
}
