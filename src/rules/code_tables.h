#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKMJSONObject;

// Fixed tables that map Kalmora's German texts to the codes of an XRechnung. All text is Windows-1252.

// The UN/ECE Recommendation 20/21 unit code of a unit name (letter case ignored), "C62" when unknown.
[[nodiscard]] std::string unitCodeOf(std::string_view unitName);

// One row of the country table: a German name and its two-letter code.
struct TCountryRow
{
    const char* Name;
    const char* Code;
};
inline constexpr std::size_t kCountryCount = 241;
// The country table in lookup order ("Germany" included).
[[nodiscard]] const std::array<TCountryRow, kCountryCount>& Countries();

// The code of a country given by code or name: an equal code, else an equal name, else the first name
// that contains the input (letter case ignored); "DE" when nothing fits. Always two letters. The input
// is trimmed by the caller.
[[nodiscard]] std::string CountryCode(std::string_view nameOrCode);
// Whether CountryCode finds the country in the table (by code or name) rather than falling back on "DE".
[[nodiscard]] bool IsKnownCountry(std::string_view nameOrCode);
// The code of the seller's own country: an equal name, else the first name that the input contains,
// else an equal code (letter case ignored; the row "Germany" is left out); "DE" when nothing fits.
[[nodiscard]] std::string OwnCountryCode(std::string_view nameOrCode);

// The tax exemption choice of one writer run.
struct TTaxCode
{
    std::string Code = "Z";           // UNCL 5305 category of lines without tax: "Z", "AE" or "K"
    std::string Reason;               // exemption reason text, empty for "Z"
    std::uint8_t NeedsBuyerVatId = 0; // the buyer's VAT identifier is required
    std::uint8_t NeedsDelivery = 0;   // delivery data is required
    std::uint8_t Index = 0;           // row of TaxCodes() that was chosen
    std::uint8_t Active = 0;          // the invoice is tax-free and the row applies
};

inline constexpr std::size_t kTaxCodeCount = 2;
// The exemption reasons the user can choose: 0 reverse charge "AE", 1 intra-community supply "K".
[[nodiscard]] const std::array<TTaxCode, kTaxCodeCount>& TaxCodes();
// The items of the editor's selection list: Reason + " [" + Code + "]" per row of TaxCodes().
[[nodiscard]] std::vector<std::string> exemptionReasonItems();
// The choice of a run: "Z" (nothing required) when any position line has an absolute "TaxRate" above
// 0.1; otherwise the last row of TaxCodes() whose "[Code]" occurs in tax0CodeId, row 0 when none does,
// with Active set. Raises EJSONError only for an order document whose "Parts" is broken.
[[nodiscard]] TTaxCode exemptionChoice(const TKMJSONObject& order, std::string_view tax0CodeId);
