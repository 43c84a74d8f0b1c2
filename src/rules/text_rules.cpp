#include "rules/text_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/cp1252_literal.h"
#include "common/error.h"
#include "common/text_scan.h"

namespace {

// XML 1.0 allows no control character below 32 other than tab, LF and CR; a document holding one is
// not well-formed, so such bytes (pasted from other programs) are dropped.
bool isForbiddenControl(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 32 && b != 9 && b != 10 && b != 13;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view pattern)
{
    if (text.size() - at < pattern.size())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (asciiLower(text[at + i]) != asciiLower(pattern[i]))
            return false;
    }
    return true;
}

// Kalmora's page-break marker inside texts, ending in the "not" sign 0xAC.
constexpr std::string_view kPageBreakMarker = "<-----NEUE SEITE-----¬"_cp1252;

const char* escapeOf(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\xc4':
        return "&#196;";
    case '\xd6':
        return "&#214;";
    case '\xdc':
        return "&#220;";
    case '\xe4':
        return "&#228;";
    case '\xf6':
        return "&#246;";
    case '\xfc':
        return "&#252;";
    case '\xdf':
        return "&#223;";
    default:
        return nullptr;
    }
}

// The bytes that XMLText changes: the start of the page-break marker, the "not" sign, forbidden controls and
// every byte with an escape.
const std::array<bool, 256>& specialCharacters()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> special{};
        for (int byte = 0; byte < 256; ++byte) {
            const auto c = static_cast<char>(byte);
            special[static_cast<std::size_t>(byte)] =
                c == '<' || c == '\xac' || isForbiddenControl(c) || escapeOf(c) != nullptr;
        }
        return special;
    }();
    return table;
}

} // namespace

std::string trimText(std::string_view text)
{
    return std::string(trimControls(text));
}

std::string XMLText(std::string_view text)
{
    // The marker goes first, so that its 0xAC does not become a blank; each replacement of the escaping
    // works on single characters, which gives the same result as replacing "&" first and then the rest.
    // Most texts of an invoice need no escaping at all: they are only trimmed, with one copy.
    const std::string_view trimmed = trimControls(text);
    const auto& special = specialCharacters();
    if (std::none_of(trimmed.begin(), trimmed.end(),
                     [&special](char c) { return special[static_cast<unsigned char>(c)]; }))
        return std::string(trimmed);
    std::string result;
    result.reserve(text.size() + text.size() / 4);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<' && startsWithIgnoringCase(text, i, kPageBreakMarker)) {
            i += kPageBreakMarker.size();
            continue;
        }
        const char c = text[i++];
        if (c == '\xac') {
            result += ' ';
        } else if (isForbiddenControl(c)) {
            continue;
        } else if (const char* escaped = escapeOf(c)) {
            result += escaped;
        } else {
            result += c;
        }
    }
    return trimText(result);
}

std::string XMLTextMax(std::string_view text, std::size_t limit)
{
    if (limit == 0)
        return XMLText(text);
    std::string_view prefix = text.substr(0, limit);
    std::string escaped = XMLText(prefix);
    while (escaped.size() > limit) {
        prefix.remove_suffix(1);
        escaped = XMLText(prefix);
    }
    return escaped;
}

std::string AmountText(long double value)
{
    // Not-a-number fails the comparison; extended values beyond the range of a double count as infinite.
    if (!(std::fabs(value) <= static_cast<long double>(std::numeric_limits<double>::max())))
        throw EKMError("Ungültiger Zahlenwert in der Rechnung."_cp1252);
    const double magnitude = std::fabs(static_cast<double>(value));
    // Amounts are rounded on their decimal value, not on the binary one: 1.005 is stored as
    // 1.00499999..., yet it stands for 1.005 and must give 1.01. The value is first written with 15
    // significant digits (the precision a double holds for any decimal), which recovers the decimal the
    // user or Kalmora meant, and that digit string is then rounded half away from zero.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific, 14);
    *written.ptr = '\0';
    // buffer: "d.dddddddddddddde+XX"
    char digits[16];
    int digitCount = 0;
    digits[digitCount++] = buffer[0];
    const char* p = buffer + 2;
    while (*p >= '0' && *p <= '9' && digitCount < 16)
        digits[digitCount++] = *p++;
    const int exponent = std::atoi(p + 1); // skips 'e'
    // The value is d1.d2d3... * 10^exponent: position k of the digit string has the weight
    // 10^(exponent - k), so the integer part ends before position exponent + 1.
    const int integerDigits = exponent + 1;
    const auto digitAt = [&](int k) { return k >= 0 && k < digitCount ? digits[k] : '0'; };
    // Integer digits (at least one) and two decimals; a double has at most 309 integer digits.
    char kept[320];
    int keptSize = 0;
    kept[keptSize++] = '0'; // room for a carry
    if (integerDigits <= 0)
        kept[keptSize++] = '0';
    for (int k = 0; k < integerDigits; ++k)
        kept[keptSize++] = digitAt(k);
    kept[keptSize++] = digitAt(integerDigits);
    kept[keptSize++] = digitAt(integerDigits + 1);
    if (digitAt(integerDigits + 2) >= '5') {
        for (int k = keptSize - 1; k >= 0; --k) {
            if (kept[k] != '9') {
                ++kept[k];
                break;
            }
            kept[k] = '0';
        }
    }
    int first = 0;
    while (first + 3 < keptSize && kept[first] == '0')
        ++first;
    bool isZero = true;
    for (int k = first; k < keptSize; ++k)
        isZero = isZero && kept[k] == '0';
    std::string result;
    result.reserve(static_cast<std::size_t>(keptSize - first) + 2);
    if (value < 0 && !isZero)
        result += '-';
    result.append(kept + first, kept + keptSize - 2);
    result += '.';
    result.append(kept + keptSize - 2, kept + keptSize);
    return result;
}

std::string ShortenText(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return std::string(text);
    std::size_t keep = limit >= 2 ? limit - 2 : 0;
    // A character reference is at most "&#1114111;" long; when the cut falls between its "&" and its ";",
    // the reference is dropped whole instead of leaving a broken one behind.
    const std::size_t amp = text.substr(0, keep).rfind('&');
    if (amp != std::string_view::npos && text.substr(amp, keep - amp).find(';') == std::string_view::npos) {
        const std::size_t semicolon = text.find(';', amp);
        if (semicolon != std::string_view::npos && semicolon - amp <= 10) {
            bool isReference = semicolon > amp + 1;
            for (std::size_t i = amp + 1; i < semicolon && isReference; ++i) {
                const char c = text[i];
                isReference = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#';
            }
            if (isReference)
                keep = amp;
        }
    }
    return std::string(text.substr(0, keep)) + "..";
}

std::string centsText(std::int64_t cents)
{
    // Exact integer arithmetic: the cents are already rounded, so no decimal rounding is needed.
    const bool negative = cents < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    const auto fraction = static_cast<unsigned>(magnitude % 100);
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}
