/*
 * Converts Windows-1252 bytes to and from Unicode (UTF-8 and UTF-16) and maps their letter case.
 * Decoding goes one byte to one code point: the table covers bytes 0x80-0x9F, and every other byte
 * equals its code point. Encoding goes the other way: both decoders first build a code point, then
 * look up its byte through the same table and put '?' where there is none. The case functions map
 * single bytes; the string versions apply them to a copy of the text.
 */
#include "common/encoding.h"

#include <array>

namespace {

// Code points of the bytes 0x80-0x9F. The five bytes that Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same number, as Windows does,
// so that every byte survives a round trip through Unicode.
constexpr std::array<char32_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char kReplacement = '?';

// Writes one code point as UTF-8 in one to three bytes. For example, 0xE9 gives 0xC0|(0xE9>>6) =
// 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Windows-1252 holds nothing beyond the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Folds the -1 of codePointToCp1252 into '?', so both decoders add exactly one byte for each
// character they accept.
char cp1252OrReplacement(char32_t cp)
{
    const int byte = codePointToCp1252(cp);
    return byte < 0 ? kReplacement : static_cast<char>(byte);
}

// A UTF-8 continuation byte has the bit form 10xxxxxx.
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

// A byte of 0x80 reads kHighControls[0]. ASCII and 0xA0-0xFF come back unchanged.
char32_t cp1252ToCodePoint(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

// Reverses cp1252ToCodePoint with a linear search over the 32 table entries. U+0080 is neither in
// the ranges nor in the table, so it gives -1.
int codePointToCp1252(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == codePoint)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

std::string toUtf8FromCp1252(std::string_view cp1252)
{
    std::string out;
    // An estimate only: each byte at or above 0x80 takes two or three bytes in UTF-8.
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (const char c : cp1252)
        appendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string toCp1252FromUtf8(std::string_view utf8)
{
    // Strict decoding: overlong forms, surrogates, values above U+10FFFF, stray continuation bytes and
    // truncated sequences are invalid. Each maximal invalid part becomes one '?' (the usual Unicode practice),
    // so that a damaged sequence never swallows the valid characters after it.
    std::string out;
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        unsigned char low = 0x80; // allowed range of the second byte
        unsigned char high = 0xBF;
        // C0 and C1 would only encode values below 0x80, so they are left out. Stray continuation
        // bytes and leads 0xF5-0xFF also fall to the else branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // After E0, a second byte below 0xA0 would give a value below 0x800. After ED, a
            // second byte above 0x9F would give D800-DFFF.
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            // Each byte that cannot start a sequence becomes its own '?'.
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool valid = true;
        // On a failure, j stays on the byte that broke the sequence, so the next round reads it as
        // a new lead. For example, C3 'A' gives '?' followed by 'A', and a sequence cut off at the
        // end ends the loop with j equal to n.
        for (int k = 1; k < length; ++k, ++j) {
            if (j >= n) {
                valid = false;
                break;
            }
            const auto byte = static_cast<unsigned char>(utf8[j]);
            const bool inRange = k == 1 ? (byte >= low && byte <= high) : isContinuation(byte);
            if (!inRange) {
                valid = false;
                break;
            }
            // For C3 A9, cp starts at 0x03 and becomes (0x03<<6)|0x29 = 0xE9, so the output byte
            // is 0xE9.
            cp = (cp << 6) | (byte & 0x3F);
        }
        // A well-formed character with no Windows-1252 byte, such as any four-byte sequence, also
        // becomes '?'.
        out += valid ? cp1252OrReplacement(cp) : kReplacement;
        i = j;
    }
    return out;
}

std::u16string toUtf16FromCp1252(std::string_view cp1252)
{
    std::u16string out;
    out.reserve(cp1252.size());
    for (const char c : cp1252)
        out += static_cast<char16_t>(cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string toCp1252FromUtf16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    const std::size_t n = utf16.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t unit = utf16[i];
        // A high surrogate followed by a low one is taken as a pair, and both units give a single
        // '?'. A high surrogate alone gives '?' and leaves the next unit to be read by itself.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                // A valid pair lies outside the Basic Multilingual Plane: never in Windows-1252.
                ++i;
            }
            out += kReplacement;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            out += kReplacement;
        } else {
            out += cp1252OrReplacement(unit);
        }
    }
    return out;
}

// ASCII letters and 0xE0-0xFE lose 0x20, except 0xF7. The bytes 0x9A, 0x9C and 0x9E lose 0x10, and
// 0xFF becomes 0x9F. Every other byte, for example 0xDF, stays as it is.
char cp1252Upper(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return static_cast<char>(b - 0x20);
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) // not the division sign
        return static_cast<char>(b - 0x20);
    switch (b) {
    case 0x9A: // s caron
    case 0x9C: // oe
    case 0x9E: // z caron
        return static_cast<char>(b - 0x10);
    case 0xFF: // y diaeresis
        return static_cast<char>(0x9F);
    default:
        return c;
    }
}

// Mirrors cp1252Upper, so each case pair maps in both directions.
char cp1252Lower(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
        return static_cast<char>(b + 0x20);
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7) // not the multiplication sign
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return static_cast<char>(b + 0x10);
    case 0x9F:
        return static_cast<char>(0xFF);
    default:
        return c;
    }
}

// The mapping is one byte to one byte, so every position in the result matches the same position
// in the input.
std::string cp1252UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = cp1252Upper(c);
    return out;
}

std::string cp1252LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = cp1252Lower(c);
    return out;
}

// Folds only A-Z. Bytes at or above 0x80 must match exactly.
bool sameTextAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 0x20);
        if (x != y)
            return false;
    }
    return true;
}
