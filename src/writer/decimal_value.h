#pragma once

#include <optional>
#include <string>

// Quantities and prices of the invoice lines are computed and written as exact decimals, so that the
// invoice shows the value Kalmora holds instead of one cut to cents.

// A decimal number held exactly: Units / 10^Decimals, with Decimals >= 0.
struct TDecimal
{
    __int128 Units = 0;
    int Decimals = 0;
};

// The most integer digits a quantity or price may have, as for amounts (they are held in cents in 64 bits).
constexpr int kMaxIntegerDigits = 16;
// The most decimals a quantity or price is written with.
constexpr int kMaxDecimals = 15;

// The decimal a Kalmora number stands for: its shortest form of at most 15 significant digits (what
// the number holds), rounded to at most kMaxDecimals decimals, trailing zeros dropped. std::nullopt for
// a value that is not finite or has more than kMaxIntegerDigits integer digits.
[[nodiscard]] std::optional<TDecimal> decimalOf(long double value);
// The value rounded half away from zero to at most decimals decimals, trailing zeros dropped.
[[nodiscard]] TDecimal roundedDecimal(TDecimal value, int decimals);
// Exact product and difference. Raise EKMError "Betrag zu groß für eine XRechnung: ..." when the
// result does not fit.
[[nodiscard]] TDecimal decimalProduct(TDecimal a, TDecimal b);
[[nodiscard]] TDecimal decimalDifference(TDecimal a, TDecimal b);
// The number of integer digits of the magnitude (0 below 1).
[[nodiscard]] int integerDigitsOf(TDecimal value);
// At least two decimals and as many more as the value has, a point as separator, a leading minus sign
// for a negative value that is not zero ("2.00", "0.333", "-6.9125").
[[nodiscard]] std::string decimalText(TDecimal value);
