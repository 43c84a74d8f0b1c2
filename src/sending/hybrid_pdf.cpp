/*
 * Hands hybrid PDF writing to the ZUGFeRD printout and reading to the hybrid extractor, returning
 * only the extracted XML.
 */
#include "sending/hybrid_pdf.h"

#include "hybrid/hybrid_extract.h"
#include "printout/zugferd_pdf.h"

std::string hybridPdfOf(const Invoice& invoice, const std::string& ciiXml, bool xrechnung)
{
    return zugferdPdf(invoice, ciiXml, xrechnung ? ZugferdProfile::XRechnung : ZugferdProfile::En16931);
}

std::string invoiceXmlOfPdf(std::string_view pdf)
{
    return extractHybridInvoice(pdf).xml;
}
