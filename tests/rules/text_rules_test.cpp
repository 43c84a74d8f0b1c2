/*
 * Parameterised tests fix the behaviour of the text helpers: XMLText's escaping and cleaning of
 * single-byte text, XMLTextMax's limit on the escaped length, AmountText's two-decimal rounding,
 * ShortenText's cut, trimText and centsText. Each case table feeds a TEST_P through
 * INSTANTIATE_TEST_SUITE_P. The lambda there turns the case's name field into the instance name,
 * so each name must be unique and hold only letters, digits and underscores. The PrintTo overloads
 * print only that name, so a failure message does not dump the raw bytes of the case.
 */
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "rules/text_rules.h"
#include "support/expect_throw.h"

namespace {

struct TextCase
{
    const char* name;
    std::string in;
    std::string out;
};
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

// The rules these cases show are as follows. & < > ' and " become entity references. The umlauts
// and sharp s become numeric references, for example 0xFC becomes "&#252;", while other bytes
// above 127 pass unchanged. A not sign becomes a blank, unless it closes a page-break marker,
// matched in any case, and then the whole marker is removed. Controls below 32 other than tab, CR
// and LF are dropped, while 0x7F stays. Some literals are split after a \x escape because a
// following hex digit such as "b" would otherwise be read into the escape.
const TextCase kXMLTextCases[] = {
    {"plain", "Schraube M8", "Schraube M8"},
    {"empty", "", ""},
    {"firm_name", "M\xfcller & S\xf6hne <GmbH>", "M&#252;ller &amp; S&#246;hne &lt;GmbH&gt;"},
    {"quotes", "it's \"x\"", "it&apos;s &quot;x&quot;"},
    {"all_umlauts", "\xc4\xd6\xdc\xe4\xf6\xfc\xdf", "&#196;&#214;&#220;&#228;&#246;&#252;&#223;"},
    {"escaped_twice", "&amp;", "&amp;amp;"},
    {"other_latin_kept", "Caf\xe9 \x80", "Caf\xe9 \x80"},
    {"not_sign_becomes_blank",
     "a\xac"
     "b",
     "a b"},
    {"page_break_removed", "Seite 1<-----NEUE SEITE-----\xacSeite 2", "Seite 1Seite 2"},
    {"page_break_any_case",
     "a<-----neue Seite-----\xac"
     "b",
     "ab"},
    {"page_break_needs_not_sign", "a<-----NEUE SEITE-----b", "a&lt;-----NEUE SEITE-----b"},
    {"trimmed", " \t\r\n x y \r\n", "x y"},
    {"not_sign_trimmed_at_ends", "\xacx\xac", "x"},
    {"inner_line_breaks_kept", "a\tb\r\nc", "a\tb\r\nc"},
    {"forbidden_controls_dropped",
     "a\x01"
     "b\x0b"
     "c\x1f"
     "d\x7f",
     "abcd\x7f"},
    {"control_only", "\x02\x03", ""},
};

class XMLTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(XMLTextTest, Escapes)
{
    EXPECT_EQ(XMLText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, XMLTextTest, testing::ValuesIn(kXMLTextCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A limit of 0 means no limit, as the no_limit case shows with 600 characters kept.
struct MaxCase
{
    const char* name;
    std::string in;
    std::size_t limit;
    std::string out;
};
void PrintTo(const MaxCase& c, std::ostream* os)
{
    *os << c.name;
}

// The limit counts bytes of the escaped result, and a reference is kept whole or dropped whole.
// "&&&&&" at 12 keeps two "&amp;" (10 bytes), because a third would need 15. "aa" plus an umlaut
// needs 8 bytes, so at 5 only "aa" is left. "   abcdef" at 5 gives "ab": the three blanks use up 3
// of the 5 bytes before they are trimmed.
const MaxCase kXMLTextMaxCases[] = {
    {"no_limit", std::string(600, 'x'), 0, std::string(600, 'x')},
    {"five_ampersands", "&&&&&", 12, "&amp;&amp;"},
    {"short_text_whole", "abc", 10, "abc"},
    {"cut_plain", "abcdef", 4, "abcd"},
    {"umlaut_that_does_not_fit_dropped", "aa\xe4", 5, "aa"},
    {"umlaut_that_fits", "aa\xe4", 8, "aa&#228;"},
    {"limit_applies_to_escaped_text", "<<<<", 9, "&lt;&lt;"},
    {"leading_blanks_count", "   abcdef", 5, "ab"},
};

class XMLTextMaxTest : public testing::TestWithParam<MaxCase>
{
};

TEST_P(XMLTextMaxTest, Limits)
{
    const std::string result = XMLTextMax(GetParam().in, GetParam().limit);
    EXPECT_EQ(result, GetParam().out);
    // The size bound is checked only for real limits, since 0 stands for unlimited.
    if (GetParam().limit > 0) {
        EXPECT_LE(result.size(), GetParam().limit);
    }
}

INSTANTIATE_TEST_SUITE_P(All, XMLTextMaxTest, testing::ValuesIn(kXMLTextMaxCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct AmountCase
{
    const char* name;
    // The field is long double, so cases written with an L suffix keep more precision than a
    // double literal would.
    long double value;
    const char* text;
};
void PrintTo(const AmountCase& c, std::ostream* os)
{
    *os << c.name;
}

// Rounding is to two decimals, half away from zero, and it follows the decimal value as typed, not
// the stored binary value. 1.005 gives 1.01 and -1.005 gives -1.01. A result of zero never carries
// a minus sign (-0.004 gives "0.00"). A carry can add an integer digit (999.995 gives "1000.00").
const AmountCase kAmountCases[] = {
    {"whole", 19, "19.00"},
    {"one", 1, "1.00"},
    {"zero", 0, "0.00"},
    {"one_decimal", 1234.5L, "1234.50"},
    {"negative_whole", -2, "-2.00"},
    {"negative_half", -5.5L, "-5.50"},
    {"binary_exact_half", 0.125, "0.13"},
    {"negative_binary_exact_half", -0.125, "-0.13"},
    // Stored as 1.00499999..., 2.67499999..., 1.01499999...: the decimal value is a half.
    {"double_below_half_1_005", 1.005, "1.01"},
    {"double_below_half_2_675", 2.675, "2.68"},
    {"double_below_half_1_015", 1.015, "1.02"},
    {"negative_double_below_half", -1.005, "-1.01"},
    {"long_double_half", 2.675L, "2.68"},
    {"sum_with_binary_error", 0.1L + 0.2L, "0.30"},
    {"sum_just_below_half", 0.335 + 0.34, "0.68"},
    {"below_half", 1.004, "1.00"},
    {"carry_into_integer", 9.995, "10.00"},
    {"carry_adds_digit", 999.995, "1000.00"},
    {"tiny_positive", 0.004, "0.00"},
    {"tiny_negative_is_plain_zero", -0.004, "0.00"},
    {"smallest_half", 0.005, "0.01"},
    {"negative_smallest_half", -0.005, "-0.01"},
    {"very_small", 1e-20L, "0.00"},
    {"large", 12345678.905, "12345678.91"},
    {"billion", 1000000000.015, "1000000000.02"},
    {"huge", 1e15L, "1000000000000000.00"},
};

class AmountTextTest : public testing::TestWithParam<AmountCase>
{
};

TEST_P(AmountTextTest, TwoDecimalsHalfAwayFromZero)
{
    EXPECT_EQ(AmountText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(All, AmountTextTest, testing::ValuesIn(kAmountCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(AmountTextTest, EveryCentOfARangeRoundTrips)
{
    // Values typed with two decimals must come back unchanged, and every x.xx5 rounds up in magnitude.
    for (int cents = -100000; cents <= 100000; cents += 7) {
        // For example, cents = -1234 gives -12.34 and the expected text "-12.34". The %02d field
        // writes 5 cents as "0.05".
        const double value = cents / 100.0;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100,
                      std::abs(cents) % 100);
        ASSERT_EQ(AmountText(value), expected) << cents;
        // This is the midpoint above the cent in magnitude. For 123 it is 1235 / 1000 = 1.235,
        // expected as 124 cents, "1.24". For -123 it is -1.235, expected as "-1.24".
        const double half = (cents * 10 + (cents < 0 ? -5 : 5)) / 1000.0;
        const int away = cents + (cents < 0 ? -1 : 1);
        std::snprintf(expected, sizeof expected, "%s%d.%02d", away < 0 ? "-" : "", std::abs(away) / 100,
                      std::abs(away) % 100);
        if (cents == 0)
            continue;
        ASSERT_EQ(AmountText(half), expected) << half;
    }
}

// NaN, both infinities and the largest finite long double all raise EKMError with the same
// message.
TEST(AmountTextTest, NotFiniteRaises)
{
    EXPECT_THROW_MSG((void)AmountText(std::numeric_limits<double>::quiet_NaN()), EKMError,
                     "Ung\xFCltiger Zahlenwert in der Rechnung.");
    EXPECT_THROW_MSG((void)AmountText(std::numeric_limits<double>::infinity()), EKMError,
                     "Ung\xFCltiger Zahlenwert in der Rechnung.");
    EXPECT_THROW_MSG((void)AmountText(-std::numeric_limits<long double>::infinity()), EKMError,
                     "Ung\xFCltiger Zahlenwert in der Rechnung.");
    EXPECT_THROW_MSG((void)AmountText(std::numeric_limits<long double>::max()), EKMError,
                     "Ung\xFCltiger Zahlenwert in der Rechnung.");
}

struct ShortenCase
{
    const char* name;
    std::string in;
    std::size_t limit;
    std::string out;
};
void PrintTo(const ShortenCase& c, std::ostream* os)
{
    *os << c.name;
}

// A text over the limit keeps limit - 2 characters plus "..". For example, 205 'a' at limit 200
// gives 198 'a' + "..". If the cut at 198 falls inside "&amp;" or "&#252;", the whole reference is
// dropped. With 193 'a' the reference ends at 198, so it stays. A lone "&" before a blank is no
// reference and is cut like a letter. At limit 1 only ".." remains.
const ShortenCase kShortenCases[] = {
    {"longer_than_limit", std::string(205, 'a'), 200, std::string(198, 'a') + ".."},
    {"exactly_limit", std::string(200, 'a'), 200, std::string(200, 'a')},
    {"shorter", "RE 1", 200, "RE 1"},
    {"reference_split_is_dropped", std::string(197, 'a') + "&amp;" + std::string(10, 'b'), 200,
     std::string(197, 'a') + ".."},
    {"numeric_reference_split_is_dropped", std::string(195, 'a') + "&#252;" + std::string(10, 'b'), 200,
     std::string(195, 'a') + ".."},
    {"reference_that_fits_kept", std::string(193, 'a') + "&amp;" + std::string(10, 'b'), 200,
     std::string(193, 'a') + "&amp;.."},
    {"lone_ampersand_cut_normally", std::string(197, 'a') + "& b" + std::string(10, 'b'), 200,
     std::string(197, 'a') + "&.."},
    {"tiny_limit", "abcdef", 1, ".."},
};

class ShortenTextTest : public testing::TestWithParam<ShortenCase>
{
};

TEST_P(ShortenTextTest, Cuts)
{
    EXPECT_EQ(ShortenText(GetParam().in, GetParam().limit), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, ShortenTextTest, testing::ValuesIn(kShortenCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(TrimTextTest, RemovesCodesUpTo32OnBothEnds)
{
    // Leading 0x01 and trailing 0x1f are removed along with the whitespace, but the blank between
    // a and b stays.
    EXPECT_EQ(trimText("\x01 \t a b \r\n\x1f"), "a b");
    EXPECT_EQ(trimText(" \t "), "");
    EXPECT_EQ(trimText("\xa0x\xa0"), "\xa0x\xa0"); // no-break space is above 32
}

} // namespace

// Over -1000.50 to 1000.50 in steps of 7 cents, centsText must equal AmountText of cents / 100.
TEST(CentsText, WritesWhatAmountTextWritesForTheSameAmount)
{
    for (std::int64_t cents = -100'050; cents <= 100'050; cents += 7)
        ASSERT_EQ(centsText(cents), AmountText(static_cast<long double>(cents) / 100.0L)) << cents;
    EXPECT_EQ(centsText(-5), "-0.05");
    EXPECT_EQ(centsText(0), "0.00");
    EXPECT_EQ(centsText(123450), "1234.50");
    // INT64_MIN, whose magnitude does not fit in int64, is still written with all its digits.
    EXPECT_EQ(centsText(INT64_MIN), "-92233720368547758.08");
}
