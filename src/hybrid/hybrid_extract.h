#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Finds the e-invoice inside a hybrid PDF (ZUGFeRD 2.x / Factur-X / XRechnung in PDF/A-3): the embedded file
// named factur-x.xml, xrechnung.xml, zugferd-invoice.xml or ZUGFeRD-invoice.xml (letter case ignored), through
// the catalog's /AF array or the /EmbeddedFiles name tree, read with qpdf. Raises EKMError with a German message
// (Windows-1252) for a file that is no PDF, above kHybridMaxPdfSize (checked before reading), encrypted or
// damaged, without an invoice, or whose invoice file is above kHybridMaxInvoiceSize once decompressed.

// PDFs larger than this are refused before they are read; a hybrid invoice is a few pages.
inline constexpr std::uintmax_t kHybridMaxPdfSize = 100u * 1024u * 1024u;
// An embedded invoice larger than this (decompressed) is refused: the limit of the XML readers.
inline constexpr std::uintmax_t kHybridMaxInvoiceSize = 32u * 1024u * 1024u;

struct HybridInvoice
{
    std::string fileName; // the invoice file's name in the PDF (UTF-8)
    std::string xml;      // its bytes exactly as embedded
    std::string notice;   // which of several invoice files was taken (German, Windows-1252); empty for one
};

[[nodiscard]] HybridInvoice extractHybridInvoice(std::string_view pdf);
[[nodiscard]] HybridInvoice extractHybridInvoiceFile(const std::filesystem::path& pdf);

// True when the bytes begin as a PDF does ("%PDF-", perhaps after a few bytes of junk the readers allow).
[[nodiscard]] bool looksLikePdf(std::string_view bytes);
