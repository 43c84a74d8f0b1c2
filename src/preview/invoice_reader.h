#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "invoice/invoice_model.h"

// Files larger than this are refused before they are read. The largest XRechnung the portals of the
// public buyers accept is far smaller; the limit leaves room for embedded attachments.
inline constexpr std::uintmax_t kInvoiceMaxFileSize = 32u * 1024u * 1024u;

// Reads an e-invoice in either XML syntax into the invoice model, chosen by its root element: a UBL 2.1 Invoice
// or CreditNote, or a CII D16B CrossIndustryInvoice. Both readers refuse a document type declaration and input
// above kInvoiceMaxFileSize before reading. Raises EKMError with a German message (Windows-1252) naming what the
// input is instead: no XML, a ZUGFeRD 1.0 invoice, another XML document.
[[nodiscard]] Invoice readInvoiceText(std::string_view xml);
[[nodiscard]] Invoice readInvoiceFile(const std::filesystem::path& file);

// The syntax of an XML e-invoice by its root element: "UBL", "CII", or empty for anything else.
[[nodiscard]] std::string invoiceSyntax(std::string_view xml);

// The bytes of a file, refused (EKMError naming the file) when it cannot be read or is above the size limit;
// the size is checked before anything is read.
[[nodiscard]] std::string readInvoiceBytes(const std::filesystem::path& file);
