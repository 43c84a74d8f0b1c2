/*
 * Tests the exact decimal helpers. decimalOf turns a long double into a TDecimal or refuses it,
 * and decimalText prints the result with at least two decimals and at most fifteen significant
 * digits. roundedDecimal rounds half away from zero. decimalProduct and decimalDifference compute
 * exactly and throw EKMError when the result no longer fits.
 */
#include "writer/decimal_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "common/error.h"
#include "support/expect_throw.h"

namespace {

// One table row: the value handed to decimalOf and the exact text decimalText must give for it.
struct TextCase
{
    const char* name;
    long double value;
    std::string text;
};

// Lets googletest show a failing case by its name instead of a byte dump.
void PrintTo(const TextCase& value, std::ostream* out)
{
    *out << value.name;
}

// 1/3 keeps fifteen threes and 0.1+0.2 drops its binary noise to 0.30. The sixteen-digit integer
// is rounded to fifteen significant digits, and 1.6e-15 rounds up in the fifteenth decimal.
// Negative zero and -1e-300 print without a sign.
const TextCase kTextCases[] = {
    {"Zero", 0, "0.00"},
    {"NegativeZero", -0.0L, "0.00"},
    {"Whole", 19, "19.00"},
    {"OneDecimal", -5.5L, "-5.50"},
    {"Third", 0.333, "0.333"},
    {"FourDecimals", 6.9125, "6.9125"},
    {"FifteenSignificantDigits", 1.0 / 3, "0.333333333333333"},
    {"BinaryNoise", 0.1 + 0.2, "0.30"},
    {"SixteenIntegerDigitsToFifteenSignificant", 1234567890123456.0L, "1234567890123460.00"},
    {"TinyRoundsToZero", -1e-300L, "0.00"},
    {"TinyKeepsFifteenDecimals", 0.0000000000000016L, "0.000000000000002"},
};

class DecimalTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(DecimalTextTest, OfAKalmoraNumber)
{
    const auto decimal = decimalOf(GetParam().value);
    // ASSERT stops the test before the empty optional would be dereferenced.
    ASSERT_TRUE(decimal.has_value());
    EXPECT_EQ(decimalText(*decimal), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(All, DecimalTextTest, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecimalOf, RefusesWhatNoInvoiceCanHold)
{
    // 1e16 has seventeen integer digits and is refused, while the sixteen-digit table case is
    // accepted.
    EXPECT_FALSE(decimalOf(1e16L).has_value());
    EXPECT_FALSE(decimalOf(-1e22L).has_value());
    EXPECT_FALSE(decimalOf(std::numeric_limits<long double>::infinity()).has_value());
    EXPECT_FALSE(decimalOf(std::nanl("")).has_value());
}

TEST(RoundedDecimal, HalvesAwayFromZero)
{
    // TDecimal{125, 3} is 0.125, the unscaled value with its count of decimals, so it rounds to
    // 0.13 and its negative to -0.13. 5e-60 rounds to 0.00.
    EXPECT_EQ(decimalText(roundedDecimal(TDecimal{125, 3}, 2)), "0.13");
    EXPECT_EQ(decimalText(roundedDecimal(TDecimal{-125, 3}, 2)), "-0.13");
    EXPECT_EQ(decimalText(roundedDecimal(TDecimal{124, 3}, 2)), "0.12");
    EXPECT_EQ(decimalText(roundedDecimal(TDecimal{5, 60}, 2)), "0.00");
}

TEST(DecimalArithmetic, ExactAndRefusesOverflow)
{
    const TDecimal price{790, 2};
    const TDecimal factor{875, 3};
    // 7.90 times 0.875 is exactly 6.9125, and 7.90 - 6.9125 is 0.9875.
    EXPECT_EQ(decimalText(decimalProduct(price, factor)), "6.9125");
    EXPECT_EQ(decimalText(decimalDifference(price, decimalProduct(price, factor))), "0.9875");
    EXPECT_EQ(integerDigitsOf(TDecimal{123456, 2}), 4);
    EXPECT_EQ(integerDigitsOf(TDecimal{99, 2}), 0);
    // 2^100 squared needs 200 bits and overflows __int128. The difference overflows too, because
    // scaling 2^100 to thirty decimals multiplies it by 10^30.
    const TDecimal huge{static_cast<__int128>(1) << 100, 0};
    EXPECT_THROW_MSG((void)decimalProduct(huge, huge), EKMError, "Betrag zu gro\xDF f\xFCr eine XRechnung.");
    EXPECT_THROW_MSG((void)decimalDifference(huge, TDecimal{1, 30}), EKMError,
                     "Betrag zu gro\xDF f\xFCr eine XRechnung.");
}

} // namespace
