/*
 * Checks the code page conversions and case helpers of common/encoding.h against tables written
 * out by hand. The 0x80-0x9F row is checked byte by byte in both directions between single bytes,
 * code points, UTF-8 and UTF-16. Whole-range tests then send all 256 bytes through each round
 * trip. Table-driven cases pin down how malformed UTF-8 and unpaired UTF-16 surrogates turn into
 * '?', and which code points have no byte, reported as -1. The case tests check letter pairs both
 * ways, check that caseless bytes stay put, and check that upper and lower undo each other across
 * all 256 bytes.
 */
#include "common/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the 256-byte string whose byte i has value i, so index and byte value agree in the
// whole-range tests below.
std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// The 0x80-0x9F row of Windows-1252, written out independently of the implementation's table.
struct HighByte
{
    unsigned char byte;
    char32_t codePoint;
    const char* utf8;
};
// Names a failing parameter by its byte in decimal, because printing the raw UTF-8 bytes would be
// unreadable.
void PrintTo(const HighByte& c, std::ostream* os)
{
    *os << "byte " << static_cast<int>(c.byte);
}
// Each row holds a byte, the code point it must map to, and that code point's UTF-8 form. The five
// rows whose code point equals the byte (0x81, 0x8D, 0x8F, 0x90, 0x9D) still need a two-byte UTF-8
// sequence.
const HighByte kHighBytes[] = {
    {0x80, 0x20AC, "\xe2\x82\xac"}, {0x81, 0x0081, "\xc2\x81"},     {0x82, 0x201A, "\xe2\x80\x9a"},
    {0x83, 0x0192, "\xc6\x92"},     {0x84, 0x201E, "\xe2\x80\x9e"}, {0x85, 0x2026, "\xe2\x80\xa6"},
    {0x86, 0x2020, "\xe2\x80\xa0"}, {0x87, 0x2021, "\xe2\x80\xa1"}, {0x88, 0x02C6, "\xcb\x86"},
    {0x89, 0x2030, "\xe2\x80\xb0"}, {0x8A, 0x0160, "\xc5\xa0"},     {0x8B, 0x2039, "\xe2\x80\xb9"},
    {0x8C, 0x0152, "\xc5\x92"},     {0x8D, 0x008D, "\xc2\x8d"},     {0x8E, 0x017D, "\xc5\xbd"},
    {0x8F, 0x008F, "\xc2\x8f"},     {0x90, 0x0090, "\xc2\x90"},     {0x91, 0x2018, "\xe2\x80\x98"},
    {0x92, 0x2019, "\xe2\x80\x99"}, {0x93, 0x201C, "\xe2\x80\x9c"}, {0x94, 0x201D, "\xe2\x80\x9d"},
    {0x95, 0x2022, "\xe2\x80\xa2"}, {0x96, 0x2013, "\xe2\x80\x93"}, {0x97, 0x2014, "\xe2\x80\x94"},
    {0x98, 0x02DC, "\xcb\x9c"},     {0x99, 0x2122, "\xe2\x84\xa2"}, {0x9A, 0x0161, "\xc5\xa1"},
    {0x9B, 0x203A, "\xe2\x80\xba"}, {0x9C, 0x0153, "\xc5\x93"},     {0x9D, 0x009D, "\xc2\x9d"},
    {0x9E, 0x017E, "\xc5\xbe"},     {0x9F, 0x0178, "\xc5\xb8"},
};

class HighByteTest : public testing::TestWithParam<HighByte>
{
};

TEST_P(HighByteTest, MapsBothWays)
{
    const HighByte& c = GetParam();
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(cp1252ToCodePoint(c.byte), c.codePoint);
    EXPECT_EQ(codePointToCp1252(c.codePoint), c.byte);
    EXPECT_EQ(toUtf8FromCp1252(byte), c.utf8);
    EXPECT_EQ(toCp1252FromUtf8(c.utf8), byte);
    // Every code point in the table fits in one UTF-16 code unit, so a single char16_t is the
    // whole expected string.
    EXPECT_EQ(toUtf16FromCp1252(byte), std::u16string(1, static_cast<char16_t>(c.codePoint)));
    EXPECT_EQ(toCp1252FromUtf16(std::u16string(1, static_cast<char16_t>(c.codePoint))), byte);
}

// Test names become "x" plus the byte in decimal; for example, byte 0x80 runs as x128.
INSTANTIATE_TEST_SUITE_P(Row80To9F, HighByteTest, testing::ValuesIn(kHighBytes),
                         [](const auto& info) { return "x" + std::to_string(info.param.byte); });

TEST(EncodingTest, AllBytesSurviveUtf8RoundTrip)
{
    const std::string bytes = allBytes();
    // The input also has a NUL as its first byte, so the conversion must not stop at byte 0.
    const std::string utf8 = toUtf8FromCp1252(bytes);
    EXPECT_EQ(toCp1252FromUtf8(utf8), bytes);
    // ASCII stays one byte, 0xA0-0xFF are two bytes (Latin-1), the 0x80-0x9F row is two or three bytes.
    EXPECT_EQ(utf8.substr(0, 128), bytes.substr(0, 128));
}

TEST(EncodingTest, AllBytesSurviveUtf16RoundTrip)
{
    const std::string bytes = allBytes();
    const std::u16string utf16 = toUtf16FromCp1252(bytes);
    // UTF-16 keeps one code unit per byte, so the length stays 256 while the UTF-8 form grows.
    ASSERT_EQ(utf16.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        // Outside the 0x80-0x9F row, each byte maps to the code unit of the same value; that row
        // is left to HighByteTest.
        if (i < 0x80 || i >= 0xA0) {
            EXPECT_EQ(utf16[i], static_cast<char16_t>(i)) << i;
        }
    }
    EXPECT_EQ(toCp1252FromUtf16(utf16), bytes);
}

TEST(EncodingTest, LatinOneRangeIsIdentity)
{
    EXPECT_EQ(toUtf8FromCp1252("Stra\xdf"
                               "e \xc4\xd6\xdc \xe4\xf6\xfc \xa0\xff"),
              "Stra\xc3\x9f"
              "e \xc3\x84\xc3\x96\xc3\x9c \xc3\xa4\xc3\xb6\xc3\xbc \xc2\xa0\xc3\xbf");
}

struct Utf8Case
{
    const char* name;
    std::string utf8;
    std::string cp1252;
};
void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}
// A truncated sequence gives one '?' for the whole cut-off part: in truncated_at_end two bytes
// give one '?'. An invalid lead, an overlong form, an encoded surrogate or a value above U+10FFFF
// gives one '?' per byte: in overlong_four_bytes four bytes give four '?'. In
// truncated_before_valid the second lead byte starts afresh, so three bytes yield '?' and then
// 0xE4.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "Rechnung 2024", "Rechnung 2024"},
    {"empty", "", ""},
    {"embedded_nul", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"umlauts", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", "\xe4\xf6\xfc\xdf"},
    {"euro", "10 \xe2\x82\xac", "10 \x80"},
    {"unmappable_cjk",
     "a\xe4\xb8\xad"
     "b",
     "a?b"},
    {"unmappable_c1_0x80", "\xc2\x80", "?"},
    {"unmappable_c1_0x9f", "\xc2\x9f", "?"},
    {"unmappable_latin_extended", "\xc4\x80", "?"},
    {"unmappable_emoji", "x\xf0\x9f\x98\x80y", "x?y"},
    {"lone_continuation",
     "a\x80"
     "b",
     "a?b"},
    {"invalid_lead_c0", "\xc0\xafz", "??z"},
    {"invalid_lead_ff", "\xff", "?"},
    {"overlong_three_bytes", "\xe0\x80\xaf", "???"},
    {"overlong_four_bytes", "\xf0\x80\x80\xaf", "????"},
    {"encoded_surrogate", "\xed\xa0\x80", "???"},
    {"above_10ffff", "\xf4\x90\x80\x80", "????"},
    {"truncated_at_end", "ab\xe2\x82", "ab?"},
    {"truncated_before_ascii", "\xe2\x82z", "?z"},
    {"truncated_before_valid", "\xc3\xc3\xa4", "?\xe4"},
};

class Utf8ToCp1252Test : public testing::TestWithParam<Utf8Case>
{
};

TEST_P(Utf8ToCp1252Test, Converts)
{
    EXPECT_EQ(toCp1252FromUtf8(GetParam().utf8), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(All, Utf8ToCp1252Test, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Utf16Case
{
    const char* name;
    std::u16string utf16;
    std::string cp1252;
};
void PrintTo(const Utf16Case& c, std::ostream* os)
{
    *os << c.name;
}
const Utf16Case kUtf16Cases[] = {
    {"umlaut", u"\u00e4", "\xe4"},
    {"euro", u"\u20ac", "\x80"},
    {"unmappable", u"\u0100", "?"},
    {"c1_control_without_meaning", u"\u0080", "?"},
    {"valid_pair_outside_code_page", u"a\U0001F600b", "a?b"},
    {"lone_high", std::u16string{u'a', static_cast<char16_t>(0xD800), u'b'}, "a?b"},
    {"lone_low", std::u16string{u'a', static_cast<char16_t>(0xDC00), u'b'}, "a?b"},
    {"high_at_end", std::u16string{u'a', static_cast<char16_t>(0xDBFF)}, "a?"},
    {"two_highs", std::u16string{static_cast<char16_t>(0xD800), static_cast<char16_t>(0xD800), u'x'}, "??x"},
};

class Utf16ToCp1252Test : public testing::TestWithParam<Utf16Case>
{
};

TEST_P(Utf16ToCp1252Test, Converts)
{
    EXPECT_EQ(toCp1252FromUtf16(GetParam().utf16), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(All, Utf16ToCp1252Test, testing::ValuesIn(kUtf16Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// -1 is the no-byte result. The list reaches past the Unicode range with 0x110000, and 0x80 and
// 0x9F have no byte even though 0x81 in HighByteTest maps to itself.
TEST(EncodingTest, CodePointsOutsideCodePageHaveNoByte)
{
    for (const char32_t cp : {char32_t{0x80}, char32_t{0x9F}, char32_t{0x100}, char32_t{0x2000}, char32_t{0xFFFD},
                              char32_t{0x1F600}, char32_t{0x110000}})
        EXPECT_EQ(codePointToCp1252(cp), -1) << static_cast<unsigned>(cp);
}

struct CaseCase
{
    const char* name;
    std::string lower;
    std::string upper;
};
void PrintTo(const CaseCase& c, std::ostream* os)
{
    *os << c.name;
}
// Case pairs do not share one fixed offset: 0xE4/0xC4 differ by 0x20, 0x9A/0x8A by 0x10, and
// 0xFF/0x9F by 0x60, the last pair crossing into the 0x80-0x9F row.
const CaseCase kCaseCases[] = {
    {"ascii", "abc xyz 09", "ABC XYZ 09"},
    {"umlauts", "\xe4\xf6\xfc", "\xc4\xd6\xdc"},
    {"latin_range", "\xe0\xe7\xe9\xfe", "\xc0\xc7\xc9\xde"},
    {"s_caron", "\x9a", "\x8a"},
    {"oe", "\x9c", "\x8c"},
    {"z_caron", "\x9e", "\x8e"},
    {"y_diaeresis", "\xff", "\x9f"},
};

class CaseTest : public testing::TestWithParam<CaseCase>
{
};

TEST_P(CaseTest, ConvertsBothWays)
{
    EXPECT_EQ(cp1252UpperCase(GetParam().lower), GetParam().upper);
    EXPECT_EQ(cp1252LowerCase(GetParam().upper), GetParam().lower);
}

INSTANTIATE_TEST_SUITE_P(All, CaseTest, testing::ValuesIn(kCaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodingTest, CaseLeavesCaselessBytesAlone)
{
    // Sharp s, micro sign, multiplication and division signs, f with hook and symbols have no partner here.
    const std::string caseless = "\xdf\xb5\xd7\xf7\x83\x80\x99 1?@[`{";
    EXPECT_EQ(cp1252UpperCase(caseless), caseless);
    EXPECT_EQ(cp1252LowerCase(caseless), caseless);
}

TEST(EncodingTest, CaseIsInverseOnEveryLetterPair)
{
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        // Only bytes that cp1252Upper changes are checked here, so caseless bytes are skipped; the
        // test above covers them.
        const char upper = cp1252Upper(c);
        if (upper != c) {
            EXPECT_EQ(cp1252Lower(upper), c) << i;
        }
        const char lower = cp1252Lower(c);
        if (lower != c) {
            EXPECT_EQ(cp1252Upper(lower), c) << i;
        }
    }
}

TEST(EncodingTest, SameTextAsciiIgnoresOnlyAsciiCase)
{
    EXPECT_TRUE(sameTextAscii("Leitweg-ID", "LEITWEG-id"));
    EXPECT_TRUE(sameTextAscii("", ""));
    // Strings of different lengths are unequal even when the shorter one is a prefix of the
    // longer.
    EXPECT_FALSE(sameTextAscii("abc", "abcd"));
    // Bytes above 0x7F are compared exactly, so a pair that cp1252UpperCase would join still
    // differs here.
    EXPECT_FALSE(sameTextAscii("\xe4", "\xc4"));
    EXPECT_FALSE(sameTextAscii("@", "`")); // differ by 0x20 but are not letters
}

} // namespace
