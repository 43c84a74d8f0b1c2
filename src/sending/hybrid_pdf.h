#pragma once

#include <string>
#include <string_view>

#include "invoice/invoice_model.h"

// The hybrid PDF of this build: written and read where the build has qpdf and the printed invoice, otherwise
// refused with a German message.

// The ZUGFeRD PDF of the invoice with the CII text embedded; xrechnung chooses the profile XRECHNUNG
// ("xrechnung.xml") over EN 16931 ("factur-x.xml"). Raises EKMError.
[[nodiscard]] std::string hybridPdfOf(const Invoice& invoice, const std::string& ciiXml, bool xrechnung);
// The invoice XML inside a hybrid PDF, byte for byte. Raises EKMError when the PDF carries none.
[[nodiscard]] std::string invoiceXmlOfPdf(std::string_view pdf);
