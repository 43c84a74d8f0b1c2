/*
 * Reads and writes one column of the owning TVirtualDataSet at its current row. The code is chosen
 * by the column's storage kind and then refined by type code for currency columns (ten-thousandths
 * in Int64) and date columns. Readers return "", 0, 0.0 or false for null or when there is no
 * current row, while every setter first calls requireCurrentRow. Setters hand off to one another:
 * setString parses and passes the result on to the typed setters, and setBoolean and setDateTime
 * fall back to setInteger and setFloat, so range checks and the zero-date rule live in one place.
 * Failures throw EDatabaseError through conversionError or invalidValue.
 */
#include "hostlink/field.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/encoding.h"
#include "common/text_scan.h"
#include "hostlink/dataset_storage.h"
#include "hostlink/field_conversions.h"
#include "hostlink/virtual_dataset.h"

namespace {

// Used when the column's storage has no meaning for the requested type at all, as for a date read
// as Integer or Boolean; the message names the field, not the value.
[[noreturn]] void conversionError(const TField& field, const char* kind)
{
    throw EDatabaseError("Field '" + field.name() + "' cannot be accessed as type " + kind);
}

// Used when the type fits but this particular value does not, such as text that does not parse or
// a number outside the range; the message quotes that text.
[[noreturn]] void invalidValue(std::string_view text, const char* kind)
{
    throw EDatabaseError("'" + std::string(text) + "' is not a valid " + kind + " value");
}

} // namespace

bool isSupportedFieldType(int typeCode)
{
    // Accepts codes 1 through 25 except ftCursor (22), so ftUnknown and the structured types 26 to
    // 29 are refused.
    return typeCode >= 1 && typeCode <= 25 && typeCode != static_cast<int>(TFieldType::ftCursor);
}

TValueClass valueClassOf(int typeCode)
{
    // Both Int64 and Float storage report Number, so a currency column and a float column look
    // alike to callers of this function.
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

TField::TField(TVirtualDataSet& owner, std::size_t index, TFieldDef def)
    : m_owner(owner), m_index(index), m_def(std::move(def))
{
}

bool TField::isNull() const
{
    // A missing current row counts as null, which lets every reader below return its zero default
    // without touching a row index.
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
        // Currency and BCD columns hold ten-thousandths, so a stored 123456 reads as "12.3456",
        // while a plain large integer prints as is.
        return isCurrency(m_def.typeCode) ? currencyText(m_owner.cellInteger(row, m_index))
                                          : std::to_string(m_owner.cellInteger(row, m_index));
    case Storage::Float:
        // Date columns are formatted as calendar text according to their type code; other floats
        // use the shortest text that reads back as the same value.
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
        // Currency is scaled back to whole units and rounded half to even: 25000 ten-thousandths
        // is 2.5, which gives 2, and 35000 gives 4.
        std::int64_t rounded = 0;
        (void)roundToInt64(static_cast<double>(value) / 10000.0, rounded);
        return rounded;
    }
    case Storage::Float: {
        // Date values are refused outright rather than turned into a day number.
        if (isDate(m_def.typeCode))
            conversionError(*this, "Integer");
        std::int64_t rounded = 0;
        // Fractions round half to even; NaN, infinity or a value outside the 64-bit range fails
        // and is reported with its text.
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
    // Reuses the 64-bit conversion, then narrows; a value such as 3000000000 passes asLargeInt but
    // is rejected here.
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
        // Currency is divided by 10000 so that it comes back in whole units: 15000 becomes 1.5.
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
    // Currency columns already store ten-thousandths and are returned untouched, with no round
    // trip through double.
    if (isCurrency(m_def.typeCode))
        return m_owner.cellInteger(m_owner.m_current, m_index);
    std::int64_t units = 0;
    // Any other value is scaled through asFloat, so an integer 3 gives 30000 and the text "1,25"
    // gives 12500.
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
        // A result of 0 from non-empty text counts as unreadable; empty text gives 0, the value
        // meaning no date.
        const TDateTime value = isoTextToDate(text);
        if (value == 0.0 && !text.empty())
            invalidValue(text, "date and time");
        return value;
    }
    default:
        // Integer, boolean and currency storage have no date meaning, so these always throw.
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
        // The text is stripped of control characters and lower-cased, so "TRUE" and "False" are
        // accepted; empty text counts as false.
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
    // Unlike the readers, which quietly return defaults, every setter fails when there is no
    // current row.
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
        // Currency columns skip integer parsing and fall through to the number branch, so "12,5"
        // parses as 12.5 and setFloat stores 125000.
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
            // Zero from text that is empty after trimming means no date, and setFloat stores it as
            // null; zero from any other text means the text was unreadable.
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
        // Unlike asBoolean, this rejects empty text rather than taking it as false.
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
            // Checked before multiplying so that value * 10000 cannot overflow; the limits are the
            // int64 extremes divided by 10000. A value of 5 is stored as 50000.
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
        // Currency is scaled before rounding, so 1.23456 becomes 12345.6 and is stored as 12346;
        // other columns are rounded to whole numbers.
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
        // A zero date is written as empty text, matching the null that setFloat stores for zero in
        // date columns.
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
        // Integer and currency columns take 1 or 0 through setInteger, so a currency column stores
        // 10000 for true.
        setInteger(value ? 1 : 0);
        return;
    }
}
