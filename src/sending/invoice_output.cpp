/*
 * Turns an invoice model, the order's UBL text or any incoming invoice into the file of the chosen
 * format. Every path ends in renderInvoice. It first refuses an invoice the format cannot take,
 * then picks the UBL or CII writer, and wraps the CII text in a hybrid PDF for the two ZUGFeRD
 * formats.
 */
#include "sending/invoice_output.h"

#include "hybrid_pdf.h"
#include "preview/invoice_reader.h"
#include "syntax/cii_writer.h"
#include "syntax/ubl_writer.h"

namespace {

// Only the first 1024 bytes are searched, so a file whose header lies later is read as XML text.
bool startsAsPdf(std::string_view bytes)
{
    // A few bytes of junk before the header are allowed by PDF readers; so by us.
    const auto header = bytes.substr(0, 1024).find("%PDF-");
    return header != std::string_view::npos;
}

} // namespace

std::string renderInvoice(const Invoice& invoice, InvoiceFormat format)
{
    // The refusal comes before any writing, so no PDF is built for an incomplete invoice.
    refuseIncompleteForFormat(invoice, format);
    switch (format) {
    case InvoiceFormat::XRechnungUbl:
        return writeUblInvoice(invoice, kXRechnungGuidelineId);
    case InvoiceFormat::XRechnungCii:
        return writeCiiInvoice(invoice, CiiGuideline::XRechnung);
    case InvoiceFormat::Zugferd:
        return hybridPdfOf(invoice, writeCiiInvoice(invoice, CiiGuideline::En16931), false);
    case InvoiceFormat::ZugferdXRechnung:
        return hybridPdfOf(invoice, writeCiiInvoice(invoice, CiiGuideline::XRechnung), true);
    }
    return {};
}

std::string invoiceFromOrderUbl(const std::string& ublText, InvoiceFormat format)
{
    if (format == InvoiceFormat::XRechnungUbl)
        return ublText;
    return renderInvoice(readInvoiceText(ublText), format);
}

InvoiceOutput invoiceOutputFor(InvoiceFormat format)
{
    InvoiceOutput output;
    output.extension = std::string(invoiceFormatExtension(format));
    if (format != InvoiceFormat::XRechnungUbl)
        output.convert = [format](const std::string& ublText) { return invoiceFromOrderUbl(ublText, format); };
    return output;
}

std::string convertInvoice(std::string_view input, InvoiceFormat format)
{
    if (startsAsPdf(input))
        return renderInvoice(readInvoiceText(invoiceXmlOfPdf(input)), format);
    return renderInvoice(readInvoiceText(input), format);
}
