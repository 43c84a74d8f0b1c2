#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number text of the JSON layer: the conversions of TJSONValue's access rules.

// Decimal text with "." or "," as separator and an optional exponent; false for anything else.
[[nodiscard]] bool textToNumber(std::string_view text, double& result);
// A whole decimal integer with an optional sign; false on anything else or overflow.
[[nodiscard]] bool textToInteger(std::string_view text, std::int64_t& result);
// Shortest general form with at most 15 significant digits and "." as separator.
[[nodiscard]] std::string numberToText(double value);
