/*
 * Provides TField's type-code predicates and the number and date conversions it relies on:
 * rounding a double to int64, parsing integer and decimal text, and formatting doubles, currency
 * ten-thousandths and dates. Each parser reports failure only through its bool result and leaves
 * out unchanged then, so the caller decides which error to raise.
 */
#include "hostlink/field_conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/date_value.h"
#include "common/number_parse.h"
#include "common/text_scan.h"
#include "hostlink/field_type.h"

bool isCurrency(int typeCode)
{
    return typeCode == static_cast<int>(TFieldType::ftCurrency) || typeCode == static_cast<int>(TFieldType::ftBCD);
}

bool isDate(int typeCode)
{
    // Relies on ftDate, ftTime and ftDateTime being the consecutive codes 9 to 11.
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
    // nearbyint uses the current rounding mode, half to even by default: 2.5 gives 2 and 3.5 gives
    // 4.
    const double rounded = std::nearbyint(value);
    // The bounds are -2^63 and 2^63; the lower one is itself an int64 value and the upper one is
    // not, hence the inclusive and exclusive comparisons.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return false;
    out = static_cast<std::int64_t>(rounded);
    return true;
}

bool parseInt64(std::string_view text, std::int64_t& out)
{
    const std::optional<std::int64_t> value = wholeNumber<std::int64_t>(trimControls(text), PlusSign::Taken);
    if (value)
        out = *value;
    return value.has_value();
}

bool parseDouble(std::string_view text, double& out)
{
    std::string trimmed(trimControls(text));
    // Commas become points, so "3,75" and "3.75" both read as 3.75.
    std::replace(trimmed.begin(), trimmed.end(), ',', '.');
    const std::optional<double> value = decimalNumber(trimmed, PlusSign::Taken);
    if (value)
        out = *value;
    return value.has_value();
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
    // Negating in unsigned arithmetic keeps the minimum int64 from overflowing.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string text = std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char digits[5];
        // Zero-padding keeps the fraction's leading zeros: -12050 gives the whole part 1 and
        // "2050", which is trimmed to "205", so the result is "-1.205".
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
    // When no time is set, a date-and-time value prints as a bare date.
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
