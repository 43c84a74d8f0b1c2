/*
 * Provides exact decimal arithmetic for invoice quantities and prices on TDecimal, a signed
 * 128-bit count of units scaled by a power of ten. decimalOf turns a long double into such a
 * decimal by way of its 15-significant-digit scientific text, and roundedDecimal, decimalProduct
 * and decimalDifference return results with trailing zeros dropped. decimalText gives the written
 * form. Products, differences and alignments that do not fit raise EKMError through raiseTooLarge,
 * and no state is kept between calls.
 */
#include "writer/decimal_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/cp1252_literal.h"
#include "common/error.h"

namespace {

using Int128 = __int128;

// 10^38 is the largest power of ten an Int128 holds.
constexpr int kMaxPower = 38;

// Every value of an invoice fits into 64 bits; the 128-bit operations (library calls for division) are kept
// for the rare values that do not.
constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};
// The last index of kPowersOfTen; 10^19 is the largest power of ten an unsigned 64-bit value
// holds.
constexpr int kMaxPower64 = 19;

// Every caller here keeps exponent at most kMaxPower, so the loop's product never overflows; a
// negative exponent gives 1.
Int128 powerOfTen(int exponent)
{
    if (exponent >= 0 && exponent <= kMaxPower64)
        return kPowersOfTen[exponent];
    Int128 result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

Int128 magnitudeOf(Int128 units)
{
    return units < 0 ? -units : units;
}

bool fitsIn64(Int128 units)
{
    return units >= std::numeric_limits<std::int64_t>::min() && units <= std::numeric_limits<std::int64_t>::max();
}

[[noreturn]] void raiseTooLarge()
{
    throw EKMError("Betrag zu groß für eine XRechnung."_cp1252);
}

// Strips in 64 bits first because that division is cheaper, then finishes in 128 bits for values
// too wide for it; {12300, 4} becomes {123, 2}, that is 1.23.
TDecimal withoutTrailingZeros(TDecimal value)
{
    if (fitsIn64(value.Units)) {
        auto units = static_cast<std::int64_t>(value.Units);
        while (value.Decimals > 0 && units % 10 == 0) {
            units /= 10;
            --value.Decimals;
        }
        value.Units = units;
    }
    while (value.Decimals > 0 && value.Units % 10 == 0) {
        value.Units /= 10;
        --value.Decimals;
    }
    if (value.Units == 0)
        value.Decimals = 0;
    return value;
}

// Both values with the larger of their decimal counts.
void align(TDecimal& a, TDecimal& b)
{
    // Only the operand with fewer decimals is scaled up; 0.5 {5, 1} against 0.125 {125, 3} becomes
    // {500, 3}.
    TDecimal& fewer = a.Decimals < b.Decimals ? a : b;
    const int shift = std::abs(a.Decimals - b.Decimals);
    if (shift == 0)
        return;
    Int128 scaled = 0;
    if (shift > kMaxPower || __builtin_mul_overflow(fewer.Units, powerOfTen(shift), &scaled))
        raiseTooLarge();
    fewer.Units = scaled;
    fewer.Decimals += shift;
}

} // namespace

std::optional<TDecimal> decimalOf(long double value)
{
    // Not-a-number fails the comparison; extended values beyond the range of a double count as infinite.
    if (!(std::fabs(value) <= static_cast<long double>(std::numeric_limits<double>::max())))
        return std::nullopt;
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude == 0)
        return TDecimal{};
    // Fifteen significant digits recover the decimal that Kalmora wrote (0.333, not 0.33300000000000002).
    char buffer[64];
    // Precision 14 after the point gives 15 significant digits; one byte of the buffer is kept
    // back for the terminator.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific, 14);
    *written.ptr = '\0';
    // buffer: "d.dddddddddddddde+XX"
    Int128 units = buffer[0] - '0';
    const char* p = buffer + 2;
    while (*p >= '0' && *p <= '9')
        units = units * 10 + (*p++ - '0');
    const int exponent = std::atoi(p + 1); // skips 'e'
    // A magnitude with exponent e has e + 1 integer digits.
    if (exponent + 1 > kMaxIntegerDigits)
        return std::nullopt;
    TDecimal result{units, 14 - exponent};
    // An exponent above 14 leaves negative decimals; 1e15 gives {1000000000000000, 0}.
    if (result.Decimals < 0) {
        result.Units *= powerOfTen(-result.Decimals);
        result.Decimals = 0;
    }
    // Very small values fall away here: 1e-20 has 34 decimals and rounds to zero.
    result = roundedDecimal(result, kMaxDecimals);
    if (value < 0)
        result.Units = -result.Units;
    return result;
}

TDecimal roundedDecimal(TDecimal value, int decimals)
{
    if (value.Decimals <= decimals)
        return withoutTrailingZeros(value);
    const int drop = value.Decimals - decimals;
    // An Int128 stays below half of 10^39, so dropping more than 38 digits always rounds to zero.
    if (drop > kMaxPower)
        return TDecimal{};
    const Int128 divisor = powerOfTen(drop);
    const Int128 magnitude = magnitudeOf(value.Units);
    Int128 kept = 0;
    // Restricting the magnitude to half the 64-bit range keeps the doubled remainder from
    // overflowing.
    if (drop <= kMaxPower64 && magnitude <= std::numeric_limits<std::uint64_t>::max() / 2) {
        const auto small = static_cast<std::uint64_t>(magnitude);
        const std::uint64_t smallDivisor = kPowersOfTen[drop];
        // A remainder of at least half the divisor rounds the magnitude up, which is half away
        // from zero: -6.9125 to 3 decimals keeps 6912 and remainder 5, 10 >= 10, so -6.913.
        kept = small / smallDivisor + ((small % smallDivisor) * 2 >= smallDivisor ? 1 : 0);
    } else {
        kept = magnitude / divisor;
        if ((magnitude % divisor) * 2 >= divisor)
            ++kept;
    }
    return withoutTrailingZeros({value.Units < 0 ? -kept : kept, decimals});
}

TDecimal decimalProduct(TDecimal a, TDecimal b)
{
    TDecimal result;
    if (__builtin_mul_overflow(a.Units, b.Units, &result.Units))
        raiseTooLarge();
    // 1.5 × 0.25 is {15, 1} × {25, 2} = {375, 3}.
    result.Decimals = a.Decimals + b.Decimals;
    return withoutTrailingZeros(result);
}

TDecimal decimalDifference(TDecimal a, TDecimal b)
{
    align(a, b);
    TDecimal result;
    if (__builtin_sub_overflow(a.Units, b.Units, &result.Units))
        raiseTooLarge();
    result.Decimals = a.Decimals;
    return withoutTrailingZeros(result);
}

int integerDigitsOf(TDecimal value)
{
    // Beyond 38 decimals the whole part of any Int128 is zero.
    if (value.Decimals > kMaxPower)
        return 0;
    Int128 whole = magnitudeOf(value.Units) / powerOfTen(value.Decimals);
    int digits = 0;
    while (whole != 0) {
        whole /= 10;
        ++digits;
    }
    return digits;
}

std::string decimalText(TDecimal value)
{
    value = withoutTrailingZeros(value);
    std::string digits;
    const Int128 magnitude = magnitudeOf(value.Units);
    if (magnitude <= std::numeric_limits<std::uint64_t>::max()) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
        // Zero leaves the digits empty, so the padding below produces "0.00".
        if (magnitude != 0)
            digits.assign(buffer, end);
    } else {
        for (Int128 rest = magnitude; rest != 0; rest /= 10)
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    }
    const auto decimals = static_cast<std::size_t>(value.Decimals);
    // Pads to one more digit than decimals so a digit always stands before the point: {5, 3} gives
    // "0005", written "0.005".
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string text = value.Units < 0 ? "-" : "";
    text.append(digits, 0, digits.size() - decimals);
    text += '.';
    text.append(digits, digits.size() - decimals, decimals);
    // Values with fewer than two decimals are filled to cents, so {2, 0} is written "2.00".
    if (decimals < 2)
        text.append(2 - decimals, '0');
    return text;
}
