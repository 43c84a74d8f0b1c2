#pragma once

#include <string>

#include "invoice/invoice_model.h"

// The printed invoice as a PDF/A-1b (the bytes of the file), drawn from the model: A4 in the manner of DIN 5008
// with the seller at the top, the buyer's address block, the invoice's dates and references, the positions as one
// table whose header repeats on every page, allowances and charges, the VAT breakdown and the totals, payment,
// notes, the seller's tax numbers and contact in the footer and "Seite n von m". Fonts embedded, an sRGB output
// intent, XMP metadata. Needs a QGuiApplication (the offscreen platform serves). Raises EKMError when the PDF
// cannot be made.
[[nodiscard]] std::string invoicePrintout(const Invoice& invoice);

// The title of the printed invoice, UTF-8: "Rechnung RE-1" or "Gutschrift RE-1".
[[nodiscard]] std::string printoutTitle(const Invoice& invoice);
