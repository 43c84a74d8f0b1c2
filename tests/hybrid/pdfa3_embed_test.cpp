/*
 * Tests the PDF/A-3 embedding of an invoice XML. facturXMetadata must rewrite a PDF/A XMP packet
 * to part 3 and add the Factur-X fields and their extension schema inside the RDF, or refuse with
 * a set message. pdfa3WithInvoice must turn a PDF that carries XMP into a PDF 1.7 file that holds
 * the invoice as an embedded file, listed both by name and in the catalog's /AF. minimalPdf builds
 * the input PDFs by hand, and xrechnungFile supplies the one invoice every case uses. The output
 * is read back with qpdf so that each key can be checked on its own.
 */
#include "hybrid/pdfa3_embed.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <regex>

#include "common/error.h"
#include "support/expect_throw.h"

namespace {

// The asserts below show how the fields are read: "xrechnung.xml" is the embedded name and
// fx:DocumentFileName, "XRechnung (CII)" the description, "Alternative" the /AFRelationship,
// "XRECHNUNG" the fx:ConformanceLevel and "3.0" the fx:Version.
EmbeddedInvoiceFile xrechnungFile()
{
    // The XML holds bytes above 0x7F and a CR LF pair, so the byte-for-byte comparison after
    // embedding would catch any recoding or line-end change.
    return EmbeddedInvoiceFile{"xrechnung.xml",   "<rsm:CrossIndustryInvoice>\xc3\xa4\r\n</rsm:CrossIndustryInvoice>",
                               "XRechnung (CII)", "Alternative",
                               "XRECHNUNG",       "3.0"};
}

// A one-page PDF as a writer of PDF/A-1 leaves it, reduced to what the embedding reads: a catalog with XMP.
std::string minimalPdf(const std::string& xmp)
{
    // " /Metadata 4 0 R" is added only for a non-empty XMP, so minimalPdf("") yields a catalog
    // without metadata, which is the case refused with "keine XMP-Metadaten".
    std::string pdf = "%PDF-1.4\n"
                      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R" +
                      std::string(xmp.empty() ? "" : " /Metadata 4 0 R") +
                      " >>\nendobj\n"
                      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>\nendobj\n";
    // /Length is the XMP's byte count; the newline written before endstream lies outside the
    // counted data.
    if (!xmp.empty())
        pdf += "4 0 obj\n<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" +
               xmp + "\nendstream\nendobj\n";
    // Object 5 is the /Info dictionary, and /Size 6 covers object numbers 0 to 5. Its
    // /CreationDate value is the one the embedding test expects as the embedded stream's /ModDate
    // and as the Info /ModDate.
    pdf += "5 0 obj\n<< /Title (Rechnung) /CreationDate (D:20260331120000Z) >>\nendobj\n"
           "trailer\n<< /Root 1 0 R /Info 5 0 R /Size 6 >>\n%%EOF\n";
    return pdf;
}

// pdfaid:part and pdfaid:conformance appear as double-quoted attributes of rdf:Description; the
// case table derives its quoting variant from this packet.
const std::string kQtXmp =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" rdf:about=\"\" pdfaid:part=\"1\" "
    "pdfaid:conformance=\"B\"/>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";

struct XmpCase
{
    const char* name;
    std::string xmp;
    std::string part; // what the result says of the part; empty: refused with message
    // The exact EKMError text expected when part is empty; it is ignored otherwise.
    std::string message;
};

// Three forms are rewritten: double-quoted attributes, single-quoted attributes and child
// elements, the last starting from part 2. Two are refused: an RDF without any pdfaid part, and a
// part outside any rdf:RDF. regex_replace makes the single-quote case differ from kQtXmp only in
// its quoting.
const XmpCase kXmpCases[] = {
    {"qtAttributes", kQtXmp, "pdfaid:part=\"3\"", ""},
    {"singleQuotes", std::regex_replace(kQtXmp, std::regex("part=\"1\""), "part='1'"), "pdfaid:part=\"3\"", ""},
    {"elements",
     "<x:xmpmeta><rdf:RDF><rdf:Description><pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
     "</rdf:Description></rdf:RDF></x:xmpmeta>",
     "<pdfaid:part>3</pdfaid:part>", ""},
    {"noPart", "<x:xmpmeta><rdf:RDF></rdf:RDF></x:xmpmeta>", "",
     "Die Metadaten der PDF-Datei nennen keinen PDF/A-Teil."},
    {"noRdf", "<x:xmpmeta pdfaid:part=\"1\"></x:xmpmeta>", "", "Die Metadaten der PDF-Datei sind kein RDF."},
};

class FacturXMetadataTest : public testing::TestWithParam<XmpCase>
{
};

TEST_P(FacturXMetadataTest, partThreeAndFacturXFieldsInsideTheRdf)
{
    const XmpCase& c = GetParam();
    if (c.part.empty()) {
        EXPECT_THROW_MSG((void)facturXMetadata(c.xmp, xrechnungFile()), EKMError, c.message);
        return;
    }
    const std::string xmp = facturXMetadata(c.xmp, xrechnungFile());
    EXPECT_NE(xmp.find(c.part), std::string::npos) << xmp;
    // No double-quoted part="1" may survive, so the part has been replaced in place rather than a
    // second one added beside it.
    EXPECT_EQ(xmp.find("part=\"1\""), std::string::npos);
    // The Factur-X fields must lie inside the RDF and after the pdfaExtension schemas that declare
    // the fx prefix.
    const std::size_t fields = xmp.find("<fx:DocumentType>INVOICE</fx:DocumentType>");
    ASSERT_NE(fields, std::string::npos);
    EXPECT_LT(fields, xmp.find("</rdf:RDF>"));
    EXPECT_LT(xmp.find("<pdfaExtension:schemas>"), fields);
    // The file name, version and conformance level come from xrechnungFile; the namespace URI and
    // prefix are fixed by the extension schema.
    for (const char* text : {"<fx:DocumentFileName>xrechnung.xml</fx:DocumentFileName>", "<fx:Version>3.0</fx:Version>",
                             "<fx:ConformanceLevel>XRECHNUNG</fx:ConformanceLevel>",
                             "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"
                             "</pdfaSchema:namespaceURI>",
                             "<pdfaSchema:prefix>fx</pdfaSchema:prefix>"})
        EXPECT_NE(xmp.find(text), std::string::npos) << text;
}

// Each test instance is named after the case's name field.
INSTANTIATE_TEST_SUITE_P(All, FacturXMetadataTest, testing::ValuesIn(kXmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pdfa3WithInvoice, embedsTheBytesUnderTheNameAndInTheCatalogAF)
{
    const EmbeddedInvoiceFile file = xrechnungFile();
    const std::string out = pdfa3WithInvoice(minimalPdf(kQtXmp), file);
    // The output header is version 1.7 although the input declared 1.4.
    EXPECT_EQ(out.substr(0, 9), "%PDF-1.7\n");
    QPDF pdf;
    pdf.processMemoryFile("out.pdf", out.data(), out.size());
    QPDFEmbeddedFileDocumentHelper files(pdf);
    const auto spec = files.getEmbeddedFile("xrechnung.xml");
    ASSERT_TRUE(spec);
    QPDFEFStreamObjectHelper stream(spec->getEmbeddedFileStream());
    // qpdf_dl_all removes any stream filter, so the comparison runs on the original XML bytes.
    const auto data = stream.getObjectHandle().getStreamData(qpdf_dl_all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), file.xml);
    EXPECT_EQ(stream.getSubtype(), "text/xml");
    EXPECT_EQ(stream.getModDate(), "D:20260331120000Z");
    EXPECT_EQ(spec->getDescription(), "XRechnung (CII)");
    EXPECT_EQ(spec->getObjectHandle().getKey("/AFRelationship").getName(), "/Alternative");
    auto af = pdf.getRoot().getKey("/AF");
    ASSERT_TRUE(af.isArray());
    ASSERT_EQ(af.getArrayNItems(), 1);
    // The same object number and generation means /AF refers to the very file specification that
    // the name tree holds.
    EXPECT_EQ(af.getArrayItem(0).getObjGen(), spec->getObjectHandle().getObjGen());
    auto info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/ModDate").getUTF8Value(), "D:20260331120000Z");
}

TEST(Pdfa3WithInvoice, refusesWhatItCannotMakeAPdfaOf)
{
    EXPECT_THROW_MSG((void)pdfa3WithInvoice(minimalPdf(""), xrechnungFile()), EKMError,
                     "Die PDF-Datei hat keine XMP-Metadaten.");
    // The message for input that is no PDF is a fixed prefix followed by the library's text, so
    // only the prefix is compared; rfind(prefix, 0) returns 0 only on a match at the start.
    try {
        (void)pdfa3WithInvoice("kein PDF", xrechnungFile());
        ADD_FAILURE() << "no exception";
    } catch (const EKMError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Die PDF/A-3-Datei kann nicht erzeugt werden: ", 0), 0u)
            << error.what();
    }
}

} // namespace
