/*
 * Provides both functions without PDF support: each always raises EKMError with a German message
 * instead of returning output.
 */
#include "sending/hybrid_pdf.h"

#include "common/error.h"

std::string hybridPdfOf(const Invoice&, const std::string&, bool)
{
    throw EKMError("ZUGFeRD-PDFs sind in dieser Ausgabe des Programms nicht enthalten.");
}

std::string invoiceXmlOfPdf(std::string_view)
{
    throw EKMError("Rechnungen im PDF (ZUGFeRD) kann diese Ausgabe des Programms nicht lesen.");
}
