/*
 * Table-driven tests fix how wholeNumber and decimalNumber read text. The whole string must be the
 * number, with no blanks, no trailing characters and no other notations. A leading plus is read
 * only when PlusSign::Taken is passed. Out-of-range values give std::nullopt rather than a clamped
 * result. Each row's name becomes its test's name through the INSTANTIATE lambda, so a failure is
 * reported by row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/number_parse.h"

namespace {

// One row: the text, whether a plus sign is allowed, and the expected result, where std::nullopt
// means the text must be refused.
struct WholeCase
{
    const char* name;
    std::string in;
    PlusSign plus;
    std::optional<std::int32_t> out;
};
// The int32 limits are tested at both ends, and one past each end must be refused; the smallest is
// written -2147483647 - 1 because the literal 2147483648 does not fit an int before negation.
const WholeCase kWholeCases[] = {
    {"Digits", "42", PlusSign::Refused, 42},
    {"Negative", "-7", PlusSign::Refused, -7},
    {"LeadingZeros", "007", PlusSign::Refused, 7},
    {"Empty", "", PlusSign::Refused, std::nullopt},
    {"PlusRefused", "+5", PlusSign::Refused, std::nullopt},
    {"PlusTaken", "+5", PlusSign::Taken, 5},
    {"PlusAlone", "+", PlusSign::Taken, std::nullopt},
    {"TwoPlus", "++5", PlusSign::Taken, std::nullopt},
    {"LeadingBlank", " 5", PlusSign::Taken, std::nullopt},
    {"TrailingBlank", "5 ", PlusSign::Refused, std::nullopt},
    {"TrailingLetter", "12a", PlusSign::Refused, std::nullopt},
    {"Decimal", "1.0", PlusSign::Refused, std::nullopt},
    {"Hexadecimal", "0x10", PlusSign::Refused, std::nullopt},
    {"Largest", "2147483647", PlusSign::Refused, 2147483647},
    {"Smallest", "-2147483648", PlusSign::Refused, -2147483647 - 1},
    {"Overflow", "2147483648", PlusSign::Refused, std::nullopt},
    {"Underflow", "-2147483649", PlusSign::Refused, std::nullopt},
};
class WholeNumberTest : public testing::TestWithParam<WholeCase>
{
};
TEST_P(WholeNumberTest, ReadsTheWholeText)
{
    // The optional is compared as a whole, so a refused text must give nullopt and an accepted one
    // exactly the value in the row.
    EXPECT_EQ(wholeNumber<std::int32_t>(GetParam().in, GetParam().plus), GetParam().out);
}
// gtest needs test names that are unique and made of letters, digits and underscores, which every
// row name here is.
INSTANTIATE_TEST_SUITE_P(All, WholeNumberTest, testing::ValuesIn(kWholeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeNumberTest, UnsignedRefusesMinus)
{
    // These calls rely on a default for the plus argument; "-1" must be refused rather than
    // wrapping, while 4294967295 is the largest accepted value.
    EXPECT_EQ(wholeNumber<unsigned>("-1"), std::nullopt);
    EXPECT_EQ(wholeNumber<unsigned>("4294967295"), 4294967295u);
}

struct DecimalCase
{
    const char* name;
    std::string in;
    PlusSign plus;
    std::optional<double> out;
};
// Exponent notation is read, but a comma separator, inf, nan and a value beyond the range of
// double such as 1e400 are refused.
const DecimalCase kDecimalCases[] = {
    {"Whole", "12", PlusSign::Refused, 12.0},
    {"Fraction", "-1.5", PlusSign::Refused, -1.5},
    {"Exponent", "2e3", PlusSign::Refused, 2000.0},
    {"PlusTaken", "+0.25", PlusSign::Taken, 0.25},
    {"PlusRefused", "+0.25", PlusSign::Refused, std::nullopt},
    {"Comma", "1,5", PlusSign::Refused, std::nullopt},
    {"Empty", "", PlusSign::Taken, std::nullopt},
    {"Infinity", "inf", PlusSign::Refused, std::nullopt},
    {"NotANumber", "nan", PlusSign::Refused, std::nullopt},
    {"OutOfRange", "1e400", PlusSign::Refused, std::nullopt},
    {"TrailingBlank", "1.5 ", PlusSign::Refused, std::nullopt},
};
class DecimalNumberTest : public testing::TestWithParam<DecimalCase>
{
};
TEST_P(DecimalNumberTest, ReadsTheWholeText)
{
    EXPECT_EQ(decimalNumber(GetParam().in, GetParam().plus), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(All, DecimalNumberTest, testing::ValuesIn(kDecimalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
