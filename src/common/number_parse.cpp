/*
 * Reads a whole text as a finite double through std::from_chars, so the reading does not depend on
 * the locale.
 */
#include "common/number_parse.h"

#include <cmath>

std::optional<double> decimalNumber(std::string_view text, PlusSign plus)
{
    // from_chars itself refuses a "+", so at most one is stripped here, and "++1" still fails.
    if (plus == PlusSign::Taken && !text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::general);
    // end != last refuses trailing text such as "1.5x"; isfinite refuses the "inf" and "nan" that
    // from_chars accepts.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}
