#include "model/json_number_text.h"

#include <charconv>
#include <system_error>

#include "common/number_parse.h"
#include "common/text_scan.h"

// Decimal text with "." or "," as separator and an optional exponent; false for anything else
// (std::from_chars alone would also take "inf", "nan" and hexadecimal forms).
bool textToNumber(std::string_view text, double& result)
{
    text = trimControls(text);
    char buffer[128];
    if (text.empty() || text.size() >= sizeof buffer)
        return false;
    std::size_t n = 0;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-')
            buffer[n++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < text.size() && isAsciiDigit(text[i])) {
        buffer[n++] = text[i++];
        ++mantissaDigits;
    }
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        buffer[n++] = '.';
        ++i;
        while (i < text.size() && isAsciiDigit(text[i])) {
            buffer[n++] = text[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        buffer[n++] = 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            buffer[n++] = text[i++];
        int exponentDigits = 0;
        while (i < text.size() && isAsciiDigit(text[i])) {
            buffer[n++] = text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    const std::optional<double> value = decimalNumber(std::string_view(buffer, n));
    if (!value)
        return false;
    result = *value;
    return true;
}

// A whole decimal integer with an optional sign; false on anything else or overflow.
bool textToInteger(std::string_view text, std::int64_t& result)
{
    const std::optional<std::int64_t> value = wholeNumber<std::int64_t>(trimControls(text), PlusSign::Taken);
    if (!value)
        return false;
    result = *value;
    return true;
}

// Shortest general form with at most 15 significant digits and "." as separator.
std::string numberToText(double value)
{
    if (value == 0)
        return "0"; // also for -0
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}
