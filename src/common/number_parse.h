#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

// The one reading of decimal numbers from text that the core's readers share (std::from_chars underneath, so the
// reading is the same in every locale).

// Whether a "+" may stand before the digits; a "-" always may (for signed types).
enum class PlusSign
{
    Refused,
    Taken
};

// The whole text as a decimal integer of type T: digits with an optional "-" (and one "+" when plus is Taken);
// nullopt for an empty text, any other character (blanks included) or a value outside T.
template <std::integral T>
[[nodiscard]] std::optional<T> wholeNumber(std::string_view text, PlusSign plus = PlusSign::Refused)
{
    if (plus == PlusSign::Taken && !text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// The whole text as a finite decimal number ("12", "-1.5", "2e3"; one "+" before it when plus is Taken); nullopt
// for an empty text, any other character (a comma included), "inf", "nan" or a value out of range.
[[nodiscard]] std::optional<double> decimalNumber(std::string_view text, PlusSign plus = PlusSign::Refused);
