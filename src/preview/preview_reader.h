#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "invoice/invoice_model.h"
#include "preview/invoice_reader.h"

// Reads an XRechnung in the UBL syntax (an Invoice or a CreditNote of UBL 2.1) into the preview model, with
// Qt's stream reader. A document type declaration is refused before anything of it is used, so neither
// internal entities (billion laughs) nor external ones are ever expanded or fetched. Raises EKMError with a
// German message (Windows-1252) that names what the input is: no XML, a CII invoice, another XML document,
// a file above the size limit.

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kPreviewMaxFileSize = kInvoiceMaxFileSize;

[[nodiscard]] Invoice readPreviewFile(const std::filesystem::path& file);
[[nodiscard]] Invoice readPreviewText(std::string_view xml);
