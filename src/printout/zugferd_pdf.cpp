#include "printout/zugferd_pdf.h"

#include "common/error.h"

std::string zugferdPdf(const Invoice&, const std::string&, ZugferdProfile)
{
    throw EKMError("ZUGFeRD-PDFs kann diese Version noch nicht schreiben.");
}
