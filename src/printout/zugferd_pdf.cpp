/*
 * Builds the hybrid PDF: invoicePrintout draws the pages from the model, and pdfa3WithInvoice
 * embeds the given CII text. The file name, description, conformance level and version of the
 * embedded file are chosen by the profile, and the XRechnung version is read from the CII text
 * itself.
 */
#include "printout/zugferd_pdf.h"

#include <regex>

#include "common/error.h"
#include "hybrid/pdfa3_embed.h"
#include "printout/invoice_printout.h"

namespace {

// The XRechnung version that the guideline of the CII names ("...:xrechnung_3.0" gives "3.0"); 3.0 where it
// names none. The ZUGFeRD publisher's XRECHNUNG samples give this version in fx:Version.
std::string xrechnungVersion(const std::string& ciiXml)
{
    static const std::regex guideline(R"(xrechnung_(\d+\.\d+))");
    std::smatch match;
    // Only the first 64 KiB are searched, keeping the regex off very large texts; a shorter text
    // is taken whole by substr.
    const std::string head = ciiXml.substr(0, 64 * 1024);
    if (std::regex_search(head, match, guideline))
        return match[1].str();
    return "3.0";
}

} // namespace

std::string zugferdPdf(const Invoice& invoice, const std::string& ciiXml, ZugferdProfile profile)
{
    // A text without the CII root name is refused before anything is printed.
    if (ciiXml.find("CrossIndustryInvoice") == std::string::npos)
        throw EKMError("Die ZUGFeRD-PDF-Datei kann nicht erzeugt werden: die einzubettende Rechnung ist keine "
                       "CII-Rechnung.");
    EmbeddedInvoiceFile file;
    file.xml = ciiXml;
    file.relationship = "Alternative";
    if (profile == ZugferdProfile::XRechnung) {
        file.fileName = "xrechnung.xml";
        file.description = "XRechnung (CII)";
        file.conformanceLevel = "XRECHNUNG";
        file.version = xrechnungVersion(ciiXml);
    } else {
        file.fileName = "factur-x.xml";
        file.description = "Factur-X / ZUGFeRD (EN 16931)";
        file.conformanceLevel = "EN 16931";
        file.version = "1.0";
    }
    return pdfa3WithInvoice(invoicePrintout(invoice), file);
}
