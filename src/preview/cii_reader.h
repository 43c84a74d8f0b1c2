#pragma once

#include <string_view>

#include "invoice/invoice_model.h"

// Reads an e-invoice in the CII syntax (UN/CEFACT CrossIndustryInvoice D16B) of any profile (MINIMUM, BASIC WL,
// BASIC, EN 16931, EXTENDED, XRECHNUNG) into the invoice model, with Qt's stream reader. Dates of format 102
// become yyyy-mm-dd, as the UBL reader gives them; terms the model does not hold (most of EXTENDED) are skipped.
// A document type declaration and input above kInvoiceMaxFileSize are refused before anything is used. Raises
// EKMError with a German message (Windows-1252): no XML, not well-formed, another root element.
[[nodiscard]] Invoice readCiiText(std::string_view xml);
