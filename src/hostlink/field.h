#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_value.h"
#include "common/error.h"
#include "hostlink/field_type.h"

// Errors of the in-memory table (a missing field, a field type it cannot hold, a value that cannot be converted).
class EDatabaseError : public EKMError
{
public:
    using EKMError::EKMError;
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
