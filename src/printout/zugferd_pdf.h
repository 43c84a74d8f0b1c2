#pragma once

#include <string>

#include "invoice/invoice_model.h"

// Which invoice a hybrid PDF carries: ZUGFeRD / Factur-X EN 16931 ("factur-x.xml") or XRechnung ("xrechnung.xml").
enum class ZugferdProfile
{
    En16931,
    XRechnung,
};

// The hybrid PDF (PDF/A-3b) of an invoice: its printed pages drawn from the model, the CII text embedded byte for
// byte under the profile's file name. Raises EKMError with a German message when the PDF cannot be made.
[[nodiscard]] std::string zugferdPdf(const Invoice& invoice, const std::string& ciiXml, ZugferdProfile profile);
