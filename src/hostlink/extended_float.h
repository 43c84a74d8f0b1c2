#pragma once

#include <cstdint>

// Decodes an x87 80-bit extended float (10 bytes, little-endian) into the nearest double (infinities and NaN as
// such; values beyond the double range become infinities).
[[nodiscard]] double extendedToDouble(const unsigned char bytes[10]);
// Encodes a double as an x87 80-bit extended float (exact: every double is representable).
void doubleToExtended(double value, unsigned char bytes[10]);
// Rounds an 80-bit extended float exactly to the nearest 64-bit integer (halves to even); false when out of range,
// infinite or NaN.
[[nodiscard]] bool extendedToInt64(const unsigned char bytes[10], std::int64_t& out);
