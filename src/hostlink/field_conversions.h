#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Value conversions of TField (internal to the host link).

// Currency and BCD fields (ten-thousandths).
[[nodiscard]] bool isCurrency(int typeCode);
// Date, time and date-and-time fields.
[[nodiscard]] bool isDate(int typeCode);
// Text fields whose values are cut to the field size.
[[nodiscard]] bool isSizedString(int typeCode);
// Rounds half to even (as the floating-point unit does by default); false when out of the 64-bit range.
[[nodiscard]] bool roundToInt64(double value, std::int64_t& out);
// A decimal integer; false for anything else or overflow.
[[nodiscard]] bool parseInt64(std::string_view text, std::int64_t& out);
// A decimal number; false for anything else.
[[nodiscard]] bool parseDouble(std::string_view text, double& out);
// The shortest text that reads back as value.
[[nodiscard]] std::string doubleText(double value);
// Ten-thousandths as a decimal number without trailing zeros.
[[nodiscard]] std::string currencyText(std::int64_t units);
// A date value as "dd.mm.yyyy", with " hh:nn:ss" when a time is set ("hh:nn:ss" alone for time fields).
[[nodiscard]] std::string dateText(double value, int typeCode);
