#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/invoice_checks.h"
#include "invoice/invoice_model.h"

// A file that arrived as an e-invoice, whatever it is: an XRechnung in UBL or CII, or a ZUGFeRD / Factur-X PDF
// with the invoice inside. Read into the invoice model with the XML bytes it came from. Raises EKMError with a
// German message (Windows-1252) naming what is wrong: no invoice, a PDF without one, damaged, too large.

// Files larger than this are refused before they are read (a PDF; an XML file has the readers' smaller limit).
inline constexpr std::uintmax_t kReceivedMaxFileSize = 100u * 1024u * 1024u;

struct ReceivedInvoice
{
    Invoice invoice;
    std::string xml;          // the invoice's XML bytes: the file itself, or the file embedded in the PDF
    std::string syntax;       // "UBL" or "CII"
    bool pdf = false;         // the file is a hybrid PDF
    std::string embeddedName; // the invoice file's name inside the PDF (UTF-8)
    std::string notice;       // about the PDF's invoice files (German, Windows-1252), empty when nothing to say
};

[[nodiscard]] ReceivedInvoice readReceivedFile(const std::filesystem::path& file);
[[nodiscard]] ReceivedInvoice readReceivedBytes(std::string bytes);

// The bytes of a received file, refused as readReceivedFile does when it cannot be read or is too large (the
// size checked before reading).
[[nodiscard]] std::string readReceivedFileBytes(const std::filesystem::path& file);

// The invoice file embedded in a hybrid PDF, byte for byte; raises as readReceivedFile does.
struct EmbeddedInvoice
{
    std::string fileName, xml, notice;
};
[[nodiscard]] EmbeddedInvoice extractEmbeddedInvoice(std::string_view pdf);

// True when the bytes are a PDF rather than XML.
[[nodiscard]] bool isPdfBytes(std::string_view bytes);

// The receiver's checks of the invoice on today's local date (the clock of common/local_clock.h).
[[nodiscard]] std::vector<InvoiceCheck> checkReceivedToday(const Invoice& invoice);
