/*
 * Identifies an XML e-invoice by its root element and routes it: a CrossIndustryInvoice root goes
 * to readCiiText, the ZUGFeRD 1.0 root is refused with its own message, and any other root goes to
 * readPreviewText. invoiceSyntax uses the same root probe only to classify, and turns any EKMError
 * into an empty answer.
 */
#include "preview/invoice_reader.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <fstream>
#include <system_error>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "preview/cii_reader.h"
#include "preview/preview_reader.h"
#include "preview/xml_input.h"

namespace {

constexpr std::string_view kCiiNs = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";

struct Root
{
    std::string name, ns;
};

// The root element's local name and namespace; stops at the first element, so a large file costs nothing.
Root rootOf(std::string_view xml)
{
    QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // A declaration appears before the root element, so it is refused here even though the
        // scan stops at the first element.
        if (token == QXmlStreamReader::DTD)
            failDoctype();
        if (token == QXmlStreamReader::StartElement)
            return {reader.name().toString().toStdString(), reader.namespaceUri().toString().toStdString()};
    }
    // Reached when the reader ends or fails before any element starts.
    failNotWellFormed(reader);
}

} // namespace

std::string invoiceSyntax(std::string_view xml)
{
    try {
        const Root root = rootOf(xml);
        if (root.name == "CrossIndustryInvoice" && root.ns == kCiiNs)
            return "CII";
        // A starts-with test: Invoice or CreditNote under any OASIS UBL schema namespace is UBL,
        // while the same names under another namespace give empty.
        if (root.name == "Invoice" || root.name == "CreditNote")
            return root.ns.rfind("urn:oasis:names:specification:ubl:schema:xsd:", 0) == 0 ? "UBL" : "";
    } catch (const EKMError&) {
    }
    return {};
}

Invoice readInvoiceText(std::string_view xml)
{
    refuseNonXmlInvoice(xml);
    const Root root = rootOf(xml);
    if (root.name == "CrossIndustryInvoice")
        return readCiiText(xml);
    if (root.name == "CrossIndustryDocument")
        throw EKMError("Die Datei ist eine ZUGFeRD-Rechnung der Version 1.0 (CrossIndustryDocument). Diese Version "
                       "wird nicht gelesen; gelesen werden XRechnungen in UBL und CII sowie ZUGFeRD ab Version 2.0 "
                       "und Factur-X.");
    return readPreviewText(xml);
}

Invoice readInvoiceFile(const std::filesystem::path& file)
{
    return readInvoiceText(readInvoiceBytes(file));
}

std::string readInvoiceBytes(const std::filesystem::path& file)
{
    std::error_code error;
    // This overload reports a missing file through error instead of throwing; the name is
    // converted first so every refusal below can show it.
    const auto size = std::filesystem::file_size(file, error);
    const std::string name = cp1252FromPath(file);
    if (error)
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    if (size > kInvoiceMaxFileSize)
        throw EKMError(oversizeMessage(name, size));
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Reading exactly size bytes fails if the file shrank after it was measured, and that is
    // reported as unreadable too.
    if (!stream || !stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    return bytes;
}
