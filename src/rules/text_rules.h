#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Text rules shared by every block of the XRechnung writer. All text is Windows-1252.

// The text without leading and trailing characters with codes up to 32 (blanks, tabs, CR, LF).
[[nodiscard]] std::string trimText(std::string_view text);

// Element content: removes Kalmora's page-break marker, turns 0xAC into a blank, drops the control
// characters XML 1.0 forbids (all below 32 but tab, CR and LF), escapes & ' < > " and the German
// umlauts and sharp s as character references, and trims. Never fails.
[[nodiscard]] std::string XMLText(std::string_view text);
// XMLText of the longest prefix of text whose escaped form has at most limit characters; 0 means no limit.
[[nodiscard]] std::string XMLTextMax(std::string_view text, std::size_t limit);
// The number with exactly two decimals and a point ("#0.00"), rounded half away from zero on its
// decimal value (1.005 gives 1.01); a value that rounds to zero is "0.00". Raises EKMError for a value
// that is not finite.
[[nodiscard]] std::string AmountText(long double value);
// The amount of a whole number of cents, written as AmountText writes it ("-0.05", "1234.50").
[[nodiscard]] std::string centsText(std::int64_t cents);
// The text cut to its first (limit - 2) characters plus "..", when it is longer than limit; a character
// reference (such as "&amp;") that the cut would split is dropped whole.
[[nodiscard]] std::string ShortenText(std::string_view text, std::size_t limit);
