#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The number text of JSON values: what asNumber, asInteger and asText make of texts and numbers.

// Decimal text with "." or "," as separator and an optional exponent (control characters around it
// ignored); false for anything else.
[[nodiscard]] bool textToNumber(std::string_view text, double& result);
// A whole decimal integer with an optional sign; false on anything else or overflow.
[[nodiscard]] bool textToInteger(std::string_view text, std::int64_t& result);
// Shortest general form with at most 15 significant digits and "." as separator; "0" for zero.
[[nodiscard]] std::string numberToText(double value);
