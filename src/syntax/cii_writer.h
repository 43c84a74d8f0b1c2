#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invoice/invoice_model.h"

// Which rules a CII invoice claims to follow (BT-24): XRechnung 3.0, or ZUGFeRD / Factur-X EN 16931.
enum class CiiGuideline
{
    XRechnung,
    En16931,
};

inline constexpr std::string_view kXRechnungGuidelineId =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr std::string_view kEn16931GuidelineId = "urn:cen.eu:en16931:2017";

// The terms of the invoice that the CII syntax cannot hold, each named in German with its BT/BG number
// (Windows-1252); empty when every term has its place.
[[nodiscard]] std::vector<std::string> ciiRefusals(const Invoice& invoice);

// The invoice as a UN/CEFACT Cross Industry Invoice (D16B, UTF-8), with the guideline's identifier as BT-24.
// Every term of the model is written; raises EKMError naming the terms when the CII cannot hold one of them.
[[nodiscard]] std::string writeCiiInvoice(const Invoice& invoice, CiiGuideline guideline);
