/*
 * Converts between x87 extended floats, ten little-endian bytes, and double or int64.
 * splitExtended unpacks the bytes for both readers. The integer conversion rounds half to even and
 * returns false when the value does not fit.
 */
#include "hostlink/extended_float.h"

#include <cmath>
#include <cstring>
#include <limits>

// x87 extended precision: 64-bit significand with an explicit integer bit, 15-bit exponent (bias 16383), sign bit.

namespace {

struct ExtendedParts
{
    bool negative;
    int exponent; // biased
    std::uint64_t significand;
};

// Bytes 0 to 7 are the significand, least significant first; bytes 8 and 9 hold the biased
// exponent in the low 15 bits and the sign in the top bit.
ExtendedParts splitExtended(const unsigned char bytes[10])
{
    ExtendedParts parts{};
    for (int i = 7; i >= 0; --i)
        parts.significand = (parts.significand << 8) | bytes[i];
    const unsigned top = static_cast<unsigned>(bytes[8]) | (static_cast<unsigned>(bytes[9]) << 8);
    parts.negative = (top & 0x8000u) != 0;
    parts.exponent = static_cast<int>(top & 0x7FFFu);
    return parts;
}

} // namespace

double extendedToDouble(const unsigned char bytes[10])
{
    const ExtendedParts parts = splitExtended(bytes);
    double magnitude;
    if (parts.exponent == 0x7FFF) {
        // With the maximum exponent, fraction bits below the integer bit make a NaN; without them
        // the value is infinite.
        const bool nan = (parts.significand & 0x7FFFFFFFFFFFFFFFull) != 0;
        magnitude = nan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    } else {
        // Denormals have the exponent of 1 and no integer bit; ldexp handles both alike.
        const int exponent = parts.exponent == 0 ? 1 : parts.exponent;
        // The binary point sits after the significand's top bit, hence the extra 63: 1.0 has
        // exponent 16383 and significand 2^63, so 2^63 · 2^-63 = 1. The cast keeps 53 of the 64
        // bits.
        magnitude = std::ldexp(static_cast<double>(parts.significand), exponent - 16383 - 63);
    }
    return parts.negative ? -magnitude : magnitude;
}

void doubleToExtended(double value, unsigned char bytes[10])
{
    std::uint64_t significand = 0;
    unsigned top = std::signbit(value) ? 0x8000u : 0u;
    const double magnitude = std::fabs(value);
    if (std::isnan(value)) {
        top |= 0x7FFFu;
        significand = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        top |= 0x7FFFu;
        significand = 0x8000000000000000ull;
    } else if (magnitude != 0.0) {
        int exponent = 0;
        const double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent, 0.5 <= f < 1
        significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64)); // exact: 53 bits fit
        // The fraction from frexp lies in 0.5 to 1, so the stored exponent is one less: 1.0 gives
        // fraction 0.5 and exponent 1, so 16383 is stored.
        top |= static_cast<unsigned>(exponent - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(significand >> (8 * i));
    bytes[8] = static_cast<unsigned char>(top & 0xFF);
    bytes[9] = static_cast<unsigned char>(top >> 8);
}

bool extendedToInt64(const unsigned char bytes[10], std::int64_t& out)
{
    const ExtendedParts parts = splitExtended(bytes);
    if (parts.exponent == 0x7FFF)
        return false;
    const int shift = (parts.exponent == 0 ? 1 : parts.exponent) - 16383 - 63; // value = significand * 2^shift
    std::uint64_t magnitude = 0;
    if (parts.significand == 0) {
        magnitude = 0;
    } else if (shift >= 0) {
        // If a left shift would push set bits past bit 63, the value cannot fit in 64 bits.
        if (shift >= 64 || (shift > 0 && (parts.significand >> (64 - shift)) != 0))
            return false;
        magnitude = parts.significand << shift;
    } else if (-shift > 64) {
        magnitude = 0; // below one half
    } else if (-shift == 64) {
        magnitude = parts.significand > 0x8000000000000000ull ? 1 : 0; // exactly one half rounds to even 0
    } else {
        const int right = -shift;
        const std::uint64_t quotient = parts.significand >> right;
        const std::uint64_t remainder = parts.significand & ((std::uint64_t{1} << right) - 1);
        const std::uint64_t half = std::uint64_t{1} << (right - 1);
        // Rounds half to even. For example, significand 3·2^61 with right 62 is 1.5: quotient 1,
        // remainder equals half, and the quotient is odd, so the result is 2.
        magnitude = quotient + ((remainder > half || (remainder == half && (quotient & 1) != 0)) ? 1 : 0);
    }
    if (parts.negative) {
        // A negative magnitude may reach 2^63, the int64 minimum; a positive one may reach only
        // 2^63 − 1.
        if (magnitude > 0x8000000000000000ull)
            return false;
        out = static_cast<std::int64_t>(0 - magnitude);
    } else {
        if (magnitude > 0x7FFFFFFFFFFFFFFFull)
            return false;
        out = static_cast<std::int64_t>(magnitude);
    }
    return true;
}
