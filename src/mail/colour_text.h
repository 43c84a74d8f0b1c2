#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Colours as Kalmora's user-interface library stores them: 0x00BBGGRR, system colours 0xFF0000nn, and the
// special values below; written as a name ("clRed") where the colour has one, else "$" and 8 hex digits.
using TColor = std::int32_t;

// The no-colour value, "clNone".
inline constexpr TColor kColorNone = 0x1FFFFFFF;
// The default colour of the account list's colour columns.
inline constexpr TColor kAccountDefaultColor = kColorNone;

// The text of a colour: its name, or "$" followed by 8 upper-case hex digits.
[[nodiscard]] std::string colorToText(TColor color);
// The colour of a text: a name (any letter case), "$" or "0x" followed by hex digits, or a decimal number
// (signed 32 bits); std::nullopt when the text is none of these.
[[nodiscard]] std::optional<TColor> colorFromText(std::string_view text);
