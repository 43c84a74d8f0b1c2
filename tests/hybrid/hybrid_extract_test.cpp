// Finding the invoice inside a hybrid PDF: every accepted name and both ways of naming it, the catalog's /AF
// winning over the name tree (with a notice), and every kind of bad PDF refused with its German message.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"
#include "hybrid/hybrid_extract.h"
#include "hybrid/hybrid_pdf_factory.h"
#include "support/expect_throw.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using hybridpdf::Embedded;

// Non-ASCII UTF-8 bytes, CRLF and LF line ends are all included, so any recoding or line-end
// change in the extraction breaks the byte-for-byte check. The literal is split after the escapes
// so that the "e" is not read as a hex digit.
const std::string kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rsm:CrossIndustryInvoice "
                         "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">\n"
                         "  <!-- Gr\xc3\xbc\xc3\x9f"
                         "e -->\n</rsm:CrossIndustryInvoice>\n";

struct FoundCase
{
    const char* name;
    std::vector<Embedded> files;
    std::string fileName; // of the invoice taken
    std::string notice;   // part of the notice, empty for none
};

// Per the case names, matching ignores case for the three invoice names, and other embedded files
// are passed over. When the /AF list and the name tree disagree, the /AF file is taken, with a
// notice. When two invoices are in the tree, the first is taken, with a notice that lists both.
std::vector<FoundCase> foundCases()
{
    return {
        {"FacturXInAfAndTree", {{"factur-x.xml", kXml}}, "factur-x.xml", ""},
        {"XRechnung", {{"xrechnung.xml", kXml}}, "xrechnung.xml", ""},
        {"ZugferdLowerCase", {{"zugferd-invoice.xml", kXml}}, "zugferd-invoice.xml", ""},
        {"ZugferdMixedCase", {{"ZUGFeRD-invoice.xml", kXml}}, "ZUGFeRD-invoice.xml", ""},
        {"UpperCase", {{"FACTUR-X.XML", kXml}}, "FACTUR-X.XML", ""},
        {"OnlyInAf", {{"factur-x.xml", kXml, true, false}}, "factur-x.xml", ""},
        {"OnlyInNameTree", {{"factur-x.xml", kXml, false, true}}, "factur-x.xml", ""},
        {"BesideOtherFiles",
         {{"lieferschein.pdf", "%PDF-1.4 x"}, {"xrechnung.xml", kXml}, {"preise.csv", "a;b"}},
         "xrechnung.xml",
         ""},
        {"AfWinsOverTheTree",
         {{"xrechnung.xml", "<andere/>", false, true}, {"factur-x.xml", kXml, true, false}},
         "factur-x.xml",
         "gezeigt wird factur-x.xml, die der Katalog des PDF (/AF) als Rechnung nennt."},
        {"TwoInTheTreeTakesTheFirst",
         {{"factur-x.xml", kXml, false, true}, {"xrechnung.xml", "<andere/>", false, true}},
         "factur-x.xml",
         "Das PDF enth\xe4lt 2 Rechnungsdateien (factur-x.xml, xrechnung.xml); gezeigt wird factur-x.xml, die "
         "erste im Verzeichnis der eingebetteten Dateien."},
    };
}

class HybridFoundTest : public testing::TestWithParam<FoundCase>
{
};

TEST_P(HybridFoundTest, extractsTheInvoiceByteForByte)
{
    const HybridInvoice found = extractHybridInvoice(hybridpdf::make(GetParam().files));
    EXPECT_EQ(found.fileName, GetParam().fileName);
    // The XML must equal kXml in every case, which also proves that the "<andere/>" entries are
    // never the file taken.
    EXPECT_EQ(found.xml, kXml);
    if (GetParam().notice.empty())
        EXPECT_EQ(found.notice, "");
    else
        EXPECT_NE(found.notice.find(GetParam().notice), std::string::npos) << found.notice;
}

INSTANTIATE_TEST_SUITE_P(Hybrid, HybridFoundTest, testing::ValuesIn(foundCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase
{
    const char* name;
    std::string pdf;
    const char* message; // the whole message (Windows-1252)
};

std::vector<RefusedCase> refusedCases()
{
    const std::string plain = hybridpdf::make({{"factur-x.xml", kXml}});
    // The first 9 bytes of a valid PDF, followed by 2000 filler bytes, so the file starts like a
    // PDF but cannot be parsed.
    std::string damaged = plain.substr(0, 9) + std::string(2000, '\x17');
    return {
        {"NoPdf", "<?xml version=\"1.0\"?><a/>", "Die Datei ist kein PDF-Dokument."},
        {"NoInvoice", hybridpdf::make({}),
         "Das PDF enth\xe4lt keine elektronische Rechnung (keine eingebettete Datei factur-x.xml, xrechnung.xml oder "
         "zugferd-invoice.xml)."},
        {"OnlyOtherFiles", hybridpdf::make({{"rechnung.xml", kXml}, {"anhang.txt", "x"}}),
         "Das PDF enth\xe4lt keine elektronische Rechnung (keine eingebettete Datei factur-x.xml, xrechnung.xml oder "
         "zugferd-invoice.xml); eingebettet ist nur: rechnung.xml, anhang.txt."},
        {"EncryptedWithPassword", hybridpdf::make({{"factur-x.xml", kXml}}, {"geheim", "eigner"}),
         "Das PDF ist verschl\xfcsselt (kennwortgesch\xfctzt) und wird nicht gelesen."},
        {"EncryptedWithoutPassword", hybridpdf::make({{"factur-x.xml", kXml}}, {"", "eigner"}),
         "Das PDF ist verschl\xfcsselt. Eine ZUGFeRD- oder Factur-X-Rechnung (PDF/A-3) ist nie verschl\xfcsselt; ihre "
         "Rechnungsdaten werden nicht gelesen."},
        {"Damaged", damaged,
         "Das PDF ist besch\xe4"
         "digt und kann nicht gelesen werden."},
        {"ZipBomb", hybridpdf::make({{"factur-x.xml", std::string(64u * 1024u * 1024u, ' '), true, true, false}}),
         "Die Rechnungsdatei factur-x.xml im PDF ist entpackt gr\xf6\xdf"
         "er als die Grenze von 32 MB und wird "
         "nicht gelesen."},
        {"DeclaredTooLarge", hybridpdf::make({{"factur-x.xml", std::string(33u * 1024u * 1024u, ' ')}}),
         "Die Rechnungsdatei factur-x.xml im PDF ist gr\xf6\xdf"
         "er als die Grenze von 32 MB und wird nicht "
         "gelesen."},
    };
}

class HybridRefusedTest : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(HybridRefusedTest, isRefusedWithItsMessage)
{
    // The whole message must match, Windows-1252 bytes included.
    EXPECT_THROW_MSG((void)extractHybridInvoice(GetParam().pdf), EKMError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Hybrid, HybridRefusedTest, testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HybridFiles, aPdfOfOneGigabyteIsRefusedBeforeItIsRead)
{
    ScratchFolder folder;
    const fs::path big = folder.path() / "gross.pdf";
    {
        std::ofstream out(big, std::ios::binary);
        out << hybridpdf::make({{"factur-x.xml", kXml}});
    }
    // Growing the file to 1024 * 1024 * 1024 bytes after the small PDF means the file reports a
    // size of 1 GB. The refusal must come from the size alone, naming 1024 MB against the 100 MB
    // limit.
    fs::resize_file(big, 1024u * 1024u * 1024u); // sparse: never written
    try {
        (void)extractHybridInvoiceFile(big);
        FAIL() << "not refused";
    } catch (const EKMError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("ist mit 1024 MB gr\xf6\xdf"
                            "er als die Grenze von 100 MB"),
                  std::string::npos)
            << error.what();
    }
}

TEST(HybridFiles, aFileIsReadFromDisk)
{
    ScratchFolder folder;
    const fs::path file = folder.path() / "rechnung.pdf";
    {
        std::ofstream out(file, std::ios::binary);
        out << hybridpdf::make({{"xrechnung.xml", kXml}});
    }
    EXPECT_EQ(extractHybridInvoiceFile(file).xml, kXml);
    // A missing file is refused with its full path in the message.
    EXPECT_THROW_MSG((void)extractHybridInvoiceFile(folder.path() / "fehlt.pdf"), EKMError,
                     "Die Datei " + (folder.path() / "fehlt.pdf").string() + " kann nicht gelesen werden.");
}

} // namespace
