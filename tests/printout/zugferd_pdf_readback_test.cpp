// The hybrid PDF read back with qpdf in the same process, so that it runs wherever the product runs (under Wine
// too): the invoice inside byte for byte under the profile's name, in the catalog's /AF, the XMP of PDF/A-3 with
// the Factur-X fields. Under Wine the PDFs are handed to the conformance kit afterwards (XR_CONFORMANCE_QUEUE).

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "preview/preview_reader.h"
#include "preview/ubl_factory.h"
#include "printout/zugferd_pdf.h"
#include "support/conformance_kit.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A missing file yields an empty string, which the test rejects with ASSERT_FALSE.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// qpdf_dl_all decodes every stream filter, so the result is the plain bytes and can be compared
// with the CII text.
std::string streamText(QPDFObjectHandle stream)
{
    const auto data = stream.getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

struct ReadbackCase
{
    const char* name;
    const char* ubl;
    // This path is relative to the samples' parent, so it can also reach the conformance kit's
    // samples.
    const char* cii; // below the samples' parent folder
    ZugferdProfile profile;
    const char* fileName;
    const char* level;
};

const ReadbackCase kCases[] = {
    {"xrechnung", "01.01a-INVOICE_ubl.xml", "xrechnung-samples/cii/01.01a-INVOICE_uncefact.xml",
     ZugferdProfile::XRechnung, "xrechnung.xml", "<fx:ConformanceLevel>XRECHNUNG</fx:ConformanceLevel>"},
    {"en16931", "01.01a-INVOICE_ubl.xml", "conformance/samples/valid/CII_example1_en16931.xml", ZugferdProfile::En16931,
     "factur-x.xml", "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>"},
};

class ZugferdPdfReadback : public testing::TestWithParam<ReadbackCase>
{
};

TEST_P(ZugferdPdfReadback, invoiceInsideAndPdfaThreeMetadata)
{
    const ReadbackCase& c = GetParam();
    const fs::path samples = fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples";
    const std::string cii = contents(samples.parent_path() / c.cii);
    ASSERT_FALSE(cii.empty()) << c.cii;
    const std::string bytes = zugferdPdf(readPreviewFile(samples / c.ubl), cii, c.profile);

    QPDF pdf;
    // The PDF is parsed from memory, so no external tool is needed.
    pdf.processMemoryFile("hybrid.pdf", bytes.data(), bytes.size());
    EXPECT_EQ(pdf.getPDFVersion(), "1.7");
    QPDFEmbeddedFileDocumentHelper files(pdf);
    ASSERT_EQ(files.getEmbeddedFiles().size(), 1u);
    const auto spec = files.getEmbeddedFile(c.fileName);
    ASSERT_TRUE(spec) << c.fileName;
    // The texts are compared with == so a mismatch prints a short message instead of both whole
    // invoices.
    EXPECT_TRUE(streamText(spec->getEmbeddedFileStream()) == cii) << "the embedded invoice differs";
    EXPECT_EQ(spec->getObjectHandle().getKey("/AFRelationship").getName(), "/Alternative");
    QPDFObjectHandle af = pdf.getRoot().getKey("/AF");
    ASSERT_TRUE(af.isArray());
    // The first /AF entry must be the very file spec object, compared by object and generation
    // number.
    EXPECT_EQ(af.getArrayItem(0).getObjGen(), spec->getObjectHandle().getObjGen());
    EXPECT_TRUE(pdf.getRoot().getKey("/OutputIntents").isArray());
    const std::string xmp = streamText(pdf.getRoot().getKey("/Metadata"));
    for (const std::string& text :
         {std::string("pdfaid:part=\"3\""), std::string("pdfaid:conformance=\"B\""),
          std::string("<fx:DocumentFileName>") + c.fileName + "</fx:DocumentFileName>", std::string(c.level)})
        EXPECT_NE(xmp.find(text), std::string::npos) << text;
    // Every font of the first page is embedded.
    QPDFObjectHandle page = pdf.getAllPages().front();
    const auto fonts = page.getKey("/Resources").getKey("/Font").getDictAsMap();
    EXPECT_GE(fonts.size(), 2u);
    for (auto [name, font] : fonts) {
        // Each font is expected as a composite font whose first descendant's descriptor holds a
        // /FontFile2 stream, that is, an embedded TrueType program.
        QPDFObjectHandle descendant = font.getKey("/DescendantFonts").getArrayItem(0);
        EXPECT_TRUE(descendant.getKey("/FontDescriptor").getKey("/FontFile2").isStream()) << name;
    }

    ScratchFolder folder;
    const fs::path file = folder.path() / (std::string("hybrid-") + c.name + ".pdf");
    // The PDF is written and queued for the conformance kit; the queue's result is ignored, so
    // this test never fails on it.
    std::ofstream(file, std::ios::binary) << bytes;
    (void)queuedForConformanceKit(file, file.filename().string());
}

INSTANTIATE_TEST_SUITE_P(Official, ZugferdPdfReadback, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
