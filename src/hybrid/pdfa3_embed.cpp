/*
 * Turns a PDF/A-1 printout held in memory into a PDF/A-3 that carries an e-invoice, using qpdf.
 * pdfa3WithInvoice reads the PDF and takes the creation date from the document information. It
 * rewrites the XMP packet through facturXMetadata, which sets pdfaid:part to 3 and appends the
 * Factur-X descriptions that facturXDescriptions builds from the invoice. It then adds the
 * embedded file stream and its file spec, registers the spec in the name tree and the catalog's
 * /AF, and serialises the result. Any non-EKMError exception along the way becomes an EKMError
 * with a German prefix.
 */
#include "hybrid/pdfa3_embed.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <exception>
#include <memory>
#include <regex>

#include "common/error.h"

namespace {

// Serves both as the namespaceURI the extension schema declares and as the xmlns:fx of the values,
// so the two always agree.
constexpr const char* kFacturXNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

// Replaces the four markup characters so file name, version and level stay literal text inside
// their elements; "A&B" becomes "A&amp;B", and every other byte, including UTF-8 sequences, is
// copied unchanged.
std::string xmlEscaped(const std::string& text)
{
    std::string result;
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// One pdfaProperty entry of the extension schema, always of value type Text and category external;
// the arguments are inserted without escaping, so they must be plain literals.
std::string extensionProperty(const char* name, const char* description)
{
    return std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + name +
           "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
           "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
           description + "</pdfaProperty:description></rdf:li>\n";
}

// The extension schema that PDF/A requires for the fx properties, in the words of the Factur-X standard, and
// the properties themselves.
std::string facturXDescriptions(const EmbeddedInvoiceFile& invoice)
{
    // Two rdf:Description blocks: the first declares the schema with its four properties, the
    // second holds the values. Only the values come from the invoice and are escaped.
    return std::string("<rdf:Description rdf:about=\"\" "
                       "xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
                       "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
                       "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
                       "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n"
                       "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n"
                       "<pdfaSchema:namespaceURI>") +
           kFacturXNamespace +
           "</pdfaSchema:namespaceURI>\n"
           "<pdfaSchema:prefix>fx</pdfaSchema:prefix>\n"
           "<pdfaSchema:property><rdf:Seq>\n" +
           extensionProperty("DocumentFileName", "The name of the embedded XML document") +
           extensionProperty("DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE") +
           extensionProperty("Version", "The actual version of the standard applying to the embedded XML document") +
           extensionProperty("ConformanceLevel", "The conformance level of the embedded XML document") +
           "</rdf:Seq></pdfaSchema:property>\n"
           "</rdf:li></rdf:Bag></pdfaExtension:schemas>\n"
           "</rdf:Description>\n"
           "<rdf:Description rdf:about=\"\" xmlns:fx=\"" +
           kFacturXNamespace +
           "\">\n"
           "<fx:DocumentType>INVOICE</fx:DocumentType>\n"
           "<fx:DocumentFileName>" +
           xmlEscaped(invoice.fileName) +
           "</fx:DocumentFileName>\n"
           "<fx:Version>" +
           xmlEscaped(invoice.version) +
           "</fx:Version>\n"
           "<fx:ConformanceLevel>" +
           xmlEscaped(invoice.conformanceLevel) +
           "</fx:ConformanceLevel>\n"
           "</rdf:Description>\n";
}

// A date of the document information ("D:20260331120000Z"), or now where it has none.
std::string documentDate(QPDFObjectHandle info, const char* key)
{
    // The stored string is returned as it is, without checking its format; the fallback is the
    // current time in PDF date form from qpdf.
    if (info.isDictionary() && info.getKey(key).isString())
        return info.getKey(key).getUTF8Value();
    return QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
}

} // namespace

// The pdfaid:part number is rewritten in place; the Factur-X blocks go just before the last
// closing rdf:RDF, so they stay inside the packet's RDF element.
std::string facturXMetadata(const std::string& xmp, const EmbeddedInvoiceFile& invoice)
{
    // Qt writes the identification as attributes; other writers as elements. Either form is taken.
    static const std::regex attribute(R"(pdfaid:part\s*=\s*(["'])\s*\d+\s*\1)");
    // The attribute pattern needs the same quote character on both sides through the
    // backreference; both patterns allow spaces around the number.
    static const std::regex element(R"(<pdfaid:part>\s*\d+\s*</pdfaid:part>)");
    std::string result;
    // The attribute form is tried first, and every match of the chosen form is replaced; a packet
    // with both forms keeps its element form unchanged.
    if (std::regex_search(xmp, attribute))
        result = std::regex_replace(xmp, attribute, "pdfaid:part=\"3\"");
    else if (std::regex_search(xmp, element))
        result = std::regex_replace(xmp, element, "<pdfaid:part>3</pdfaid:part>");
    else
        throw EKMError("Die Metadaten der PDF-Datei nennen keinen PDF/A-Teil.");
    const std::size_t end = result.rfind("</rdf:RDF>");
    if (end == std::string::npos)
        throw EKMError("Die Metadaten der PDF-Datei sind kein RDF.");
    result.insert(end, facturXDescriptions(invoice));
    return result;
}

std::string pdfa3WithInvoice(const std::string& pdfa1, const EmbeddedInvoiceFile& invoice)
{
    // EKMError passes through unchanged, while qpdf's own exceptions are rewrapped with a German
    // prefix and their what() text.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // The name only labels this input in qpdf's messages; warnings are suppressed, so only
        // errors that stop processing reach the catch blocks.
        pdf.processMemoryFile("printout.pdf", pdfa1.data(), pdfa1.size());
        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle metadata = root.getKey("/Metadata");
        if (!metadata.isStream())
            throw EKMError("Die PDF-Datei hat keine XMP-Metadaten.");

        // One date for the document and its embedded file: the document's creation, as Qt wrote it.
        QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
        const std::string created = documentDate(info, "/CreationDate");
        // An existing /ModDate is kept, and a missing one is set to the creation date; with no
        // /Info dictionary, nothing is added.
        if (info.isDictionary() && !info.hasKey("/ModDate"))
            info.replaceKey("/ModDate", QPDFObjectHandle::newString(created));

        // qpdf_dl_all decodes every filter, so the regexes see plain XML; the null filter and
        // parameters passed next store the new packet unfiltered.
        const std::shared_ptr<Buffer> xmpData = metadata.getStreamData(qpdf_dl_all);
        const std::string xmp(reinterpret_cast<const char*>(xmpData->getBuffer()), xmpData->getSize());
        metadata.replaceStreamData(facturXMetadata(xmp, invoice), QPDFObjectHandle::newNull(),
                                   QPDFObjectHandle::newNull());

        QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, invoice.xml);
        // The MIME type becomes the name /text#2Fxml in the file; the stream's date is the
        // document's creation date, so repeated runs on one printout match.
        stream.setSubtype("text/xml").setModDate(created);
        QPDFFileSpecObjectHelper spec = QPDFFileSpecObjectHelper::createFileSpec(pdf, invoice.fileName, stream);
        spec.setDescription(invoice.description);
        QPDFObjectHandle specObject = spec.getObjectHandle();
        specObject.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/" + invoice.relationship));
        // Registers the spec in the /EmbeddedFiles name tree under the invoice's file name,
        // replacing an entry of the same name.
        QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(invoice.fileName, spec);
        // /AF is replaced by an array with only this spec, so any associated files the input
        // listed there are dropped.
        root.replaceKey("/AF", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{specObject}));

        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.forcePDFVersion("1.7");
        // PDF/A-1 checkers read cross-reference tables only; PDF/A-3 allows both.
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.setNewlineBeforeEndstream(true);
        // The same printout and invoice give the same file.
        writer.setDeterministicID(true);
        writer.write();
        // The writer's buffer is copied into the returned string, because the buffer belongs to
        // the writer.
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
    } catch (const EKMError&) {
        throw;
    } catch (const std::exception& error) {
        throw EKMError(std::string("Die PDF/A-3-Datei kann nicht erzeugt werden: ") + error.what());
    }
}
