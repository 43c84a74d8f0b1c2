#include "model/json_number_text.h"

#include <charconv>
#include <system_error>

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
    double value = 0;
    auto [end, ec] = std::from_chars(buffer, buffer + n, value);
    if (ec != std::errc() || end != buffer + n)
        return false;
    result = value;
    return true;
}

// A whole decimal integer with an optional sign; false on anything else or overflow.
bool textToInteger(std::string_view text, std::int64_t& result)
{
    text = trimControls(text);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    result = value;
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
