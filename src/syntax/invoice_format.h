#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/invoice_model.h"

// The formats an invoice is sent in: XRechnung in UBL (the order's own file) or CII, a ZUGFeRD / Factur-X PDF of
// the profile EN 16931, or a ZUGFeRD PDF that carries an XRechnung.
enum class InvoiceFormat
{
    XRechnungUbl,
    XRechnungCii,
    Zugferd,
    ZugferdXRechnung,
};

inline constexpr InvoiceFormat kInvoiceFormats[] = {InvoiceFormat::XRechnungUbl, InvoiceFormat::XRechnungCii,
                                                    InvoiceFormat::Zugferd, InvoiceFormat::ZugferdXRechnung};

// The name on the command line and in the settings file: "xrechnung-ubl", "xrechnung-cii", "zugferd",
// "zugferd-xrechnung".
[[nodiscard]] std::string_view invoiceFormatName(InvoiceFormat format);
// The format of a name; nullopt for any other text.
[[nodiscard]] std::optional<InvoiceFormat> invoiceFormatNamed(std::string_view name);
// The caption the editor shows (UTF-8): "XRechnung (UBL)", "XRechnung (CII)", "ZUGFeRD-PDF", "ZUGFeRD-PDF mit
// XRechnung".
[[nodiscard]] std::string_view invoiceFormatCaption(InvoiceFormat format);
// The extension of the file: ".xml" or ".pdf".
[[nodiscard]] std::string_view invoiceFormatExtension(InvoiceFormat format);
// True for the formats whose invoice follows the XRechnung rules.
[[nodiscard]] bool isXRechnungFormat(InvoiceFormat format);

// The terms the format's rules require that the invoice lacks, each named in German with its BT/BG number
// (Windows-1252); empty when nothing is missing.
[[nodiscard]] std::vector<std::string> missingForFormat(const Invoice& invoice, InvoiceFormat format);
// Raises EKMError naming the missing terms when the invoice cannot be sent in the format.
void refuseIncompleteForFormat(const Invoice& invoice, InvoiceFormat format);
