// The hybrid PDF of the official cases (the UBL sample printed, the CII of the same case embedded): the invoice
// inside byte for byte, the file spec dictionary and the catalog, the XMP fields by table, the PDF's syntax, and
// the verdicts of qpdf --check, the conformance kit and its pdfa-check.

#include <gtest/gtest.h>

#include <regex>

#include "common/error.h"
#include "hybrid/pdfa3_embed.h"
#include "preview/preview_reader.h"
#include "printout/pdf_tools.h"
#include "printout/zugferd_pdf.h"
#include "support/conformance_kit.h"
#include "support/expect_throw.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

struct HybridCase
{
    // One official case: ubl is printed, cii is embedded under fileName, and level and version are
    // the values expected in the XMP.
    const char* name;
    const char* ubl; // below the official samples
    const char* cii; // below the official samples' parent folder
    ZugferdProfile profile;
    const char* fileName;
    const char* level;
    const char* version;
};

// Five XRechnung cases cover typical, comprehensive and minimal samples; one EN 16931 case embeds
// a CII from the conformance kit.
const HybridCase kCases[] = {
    {"xrechnung_01_01a", "01.01a-INVOICE_ubl.xml", "xrechnung-samples/cii/01.01a-INVOICE_uncefact.xml",
     ZugferdProfile::XRechnung, "xrechnung.xml", "XRECHNUNG", "3.0"},
    {"xrechnung_comprehensive", "01.01_comprehensive_test_ubl.xml",
     "xrechnung-samples/cii/01.01_comprehensive_test_uncefact.xml", ZugferdProfile::XRechnung, "xrechnung.xml",
     "XRECHNUNG", "3.0"},
    {"xrechnung_minimal", "01.05_minimal_test_ubl.xml", "xrechnung-samples/cii/01.05_minimal_test_uncefact.xml",
     ZugferdProfile::XRechnung, "xrechnung.xml", "XRECHNUNG", "3.0"},
    {"xrechnung_02_01a", "02.01a-INVOICE_ubl.xml", "xrechnung-samples/cii/02.01a-INVOICE_uncefact.xml",
     ZugferdProfile::XRechnung, "xrechnung.xml", "XRECHNUNG", "3.0"},
    {"xrechnung_03_01a", "03.01a-INVOICE_ubl.xml", "xrechnung-samples/cii/03.01a-INVOICE_uncefact.xml",
     ZugferdProfile::XRechnung, "xrechnung.xml", "XRECHNUNG", "3.0"},
    {"en16931_cen_example", "01.01a-INVOICE_ubl.xml", "conformance/samples/valid/CII_example1_en16931.xml",
     ZugferdProfile::En16931, "factur-x.xml", "EN 16931", "1.0"},
};

// The value of an XMP property, in either of its forms (element or attribute).
std::string xmpValue(const std::string& xmp, const std::string& name)
{
    std::smatch match;
    // The element form is tried before the attribute form. "(missing)" makes a failed EXPECT_EQ
    // name what was absent.
    if (std::regex_search(xmp, match, std::regex("<" + name + ">([^<]*)</" + name + ">")))
        return match[1].str();
    if (std::regex_search(xmp, match, std::regex(name + "=[\"']([^\"']*)[\"']")))
        return match[1].str();
    return "(missing)";
}

class ZugferdPdfTest : public testing::TestWithParam<HybridCase>
{
protected:
    // Each parameter builds its PDF once in SetUp; m_cii is kept so tests can compare the embedded
    // bytes with it.
    void SetUp() override
    {
        int status = 0;
        (void)runTool("command -v pdfdetach && command -v pdfinfo && command -v qpdf", status);
        ASSERT_EQ(status, 0) << "poppler-utils or qpdf are missing (scripts/setup.sh installs them)";
        m_cii = readFile(officialSamples().parent_path() / GetParam().cii);
        ASSERT_FALSE(m_cii.empty());
        m_pdf = m_folder.path() / (std::string(GetParam().name) + ".pdf");
        writeFile(m_pdf, zugferdPdf(readPreviewFile(officialSamples() / GetParam().ubl), m_cii, GetParam().profile));
    }

    // Stderr is merged into the output, and a nonzero exit is recorded without stopping the test,
    // so later checks can still show what the tool printed.
    std::string tool(const std::string& command)
    {
        int status = 0;
        std::string out = runTool(command + " 2>&1", status);
        EXPECT_EQ(status, 0) << command << "\n" << out;
        return out;
    }

    ScratchFolder m_folder;
    std::string m_cii;
    fs::path m_pdf;
};

TEST_P(ZugferdPdfTest, embeddedInvoiceByteForByte)
{
    const std::string list = tool("pdfdetach -list " + shellQuoted(m_pdf));
    EXPECT_NE(list.find("1 embedded files"), std::string::npos) << list;
    // pdfdetach numbers the files from 1, so the only file must be listed as "1: " followed by the
    // profile's file name.
    EXPECT_NE(list.find(std::string("1: ") + GetParam().fileName), std::string::npos) << list;
    const fs::path out = m_folder.path() / "detached.xml";
    (void)tool("pdfdetach -savefile " + std::string(GetParam().fileName) + " -o " + shellQuoted(out) + " " +
               shellQuoted(m_pdf));
    EXPECT_TRUE(readFile(out) == m_cii) << "the embedded invoice differs from the CII given";
}

TEST_P(ZugferdPdfTest, fileSpecInNameTreeAndCatalogAF)
{
    // The test follows the references from the trailer's /Root to the catalog, from its first /AF
    // entry to the file spec, and from the spec's /EF /F to the stream, each read with qpdf
    // --show-object.
    const std::string root = tool("qpdf --show-object=trailer " + shellQuoted(m_pdf));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(root, match, std::regex(R"(/Root (\d+) 0 R)"))) << root;
    const std::string catalog = tool("qpdf --show-object=" + match[1].str() + " " + shellQuoted(m_pdf));
    ASSERT_TRUE(std::regex_search(catalog, match, std::regex(R"(/AF \[ (\d+) 0 R \])"))) << catalog;
    const std::string specNumber = match[1].str();
    EXPECT_NE(catalog.find("/EmbeddedFiles"), std::string::npos);
    EXPECT_NE(catalog.find("/OutputIntents"), std::string::npos);
    const std::string spec = tool("qpdf --show-object=" + specNumber + " " + shellQuoted(m_pdf));
    const std::string name = GetParam().fileName;
    for (const std::string& entry : {std::string("/AFRelationship /Alternative"), "/F (" + name + ")",
                                     "/UF (" + name + ")", std::string("/Desc ("), std::string("/Type /Filespec")})
        EXPECT_NE(spec.find(entry), std::string::npos) << entry << " in " << spec;
    ASSERT_TRUE(std::regex_search(spec, match, std::regex(R"(/EF << /F (\d+) 0 R)"))) << spec;
    const std::string stream = tool("qpdf --show-object=" + match[1].str() + " " + shellQuoted(m_pdf));
    // In PDF names, #2F stands for "/", so this is text/xml; qpdf may write the hex digit in
    // either case.
    EXPECT_TRUE(std::regex_search(stream, std::regex(R"(/Subtype /text#2[fF]xml)"))) << stream;
    // ModDate must start with D: and 14 digits, year through seconds.
    EXPECT_TRUE(std::regex_search(stream, std::regex(R"(/Params << .*/ModDate \(D:\d{14})"))) << stream;
    // /Size must equal the CII's length in bytes.
    EXPECT_NE(stream.find("/Size " + std::to_string(m_cii.size())), std::string::npos) << stream;
    EXPECT_NE(stream.find("/Type /EmbeddedFile"), std::string::npos) << stream;
    EXPECT_NE(tool("qpdf --show-object=" + match[1].str() + " " + shellQuoted(m_pdf)).find("/Params"),
              std::string::npos);
}

TEST_P(ZugferdPdfTest, xmpFieldsByTable)
{
    const std::string xmp = tool("pdfinfo -meta " + shellQuoted(m_pdf));
    const std::pair<const char*, std::string> fields[] = {
        {"pdfaid:part", "3"},
        {"pdfaid:conformance", "B"},
        {"fx:DocumentType", "INVOICE"},
        {"fx:DocumentFileName", GetParam().fileName},
        {"fx:Version", GetParam().version},
        {"fx:ConformanceLevel", GetParam().level},
        {"pdfaSchema:namespaceURI", "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#"},
        {"pdfaSchema:prefix", "fx"},
    };
    for (const auto& [name, value] : fields)
        EXPECT_EQ(xmpValue(xmp, name), value) << name;
    EXPECT_NE(xmp.find("xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\""), std::string::npos);
    EXPECT_NE(xmp.find("<pdfaExtension:schemas>"), std::string::npos);
    // The PDF/A extension schema must declare each of the four fx properties by name.
    for (const char* property : {"DocumentFileName", "DocumentType", "Version", "ConformanceLevel"})
        EXPECT_NE(xmp.find(std::string("<pdfaProperty:name>") + property + "</pdfaProperty:name>"), std::string::npos)
            << property;
    // Qt's own entries are kept.
    EXPECT_NE(xmp.find("xmp:CreateDate"), std::string::npos);
    EXPECT_NE(xmp.find("dc:title"), std::string::npos);
}

// The document information says what the XMP says: title, creator tool, producer, dates.
TEST_P(ZugferdPdfTest, documentInformationAgreesWithXmp)
{
    const std::string xmp = tool("pdfinfo -meta " + shellQuoted(m_pdf));
    const std::string info = tool("pdfinfo -isodates " + shellQuoted(m_pdf));
    std::smatch match;
    // The first x-default language alternative in the XMP is taken as the title.
    ASSERT_TRUE(std::regex_search(xmp, match, std::regex(R"(<rdf:li xml:lang="x-default">([^<]*)</rdf:li>)")));
    EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+" + match[1].str() + "\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Creator:\\s+" + xmpValue(xmp, "xmp:CreatorTool") + "\n")));
    EXPECT_TRUE(std::regex_search(info, std::regex("Producer:\\s+" + xmpValue(xmp, "pdf:Producer") + "\n")));
    const std::string created = xmpValue(xmp, "xmp:CreateDate");
    // Creation and modification dates are equal, and pdfinfo -isodates must show the same value
    // for both.
    EXPECT_EQ(xmpValue(xmp, "xmp:ModifyDate"), created);
    EXPECT_TRUE(std::regex_search(info, std::regex("\nCreationDate:\\s+" + created + "\n"))) << info << created;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nModDate:\\s+" + created + "\n"))) << info << created;
}

// PDF 1.7, a cross-reference table, a newline before every endstream, neither JavaScript nor encryption, and
// qpdf finds nothing wrong.
TEST_P(ZugferdPdfTest, syntaxAsPdfaWantsIt)
{
    const std::string bytes = readFile(m_pdf);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.7\n");
    ASSERT_GT(bytes.size(), 15u);
    // The header "%PDF-1.7\n" has nine bytes and the next line starts with "%" at index 9, so
    // indices 10 to 13 are that comment's bytes, each expected to be 128 or higher.
    for (std::size_t i = 10; i < 14; ++i)
        EXPECT_GE(static_cast<unsigned char>(bytes[i]), 128u) << "the binary comment of the second line";
    int streams = 0;
    // Each "endstream" must follow an end-of-line byte; more than three streams shows the page
    // content was scanned too.
    for (std::size_t at = bytes.find("endstream"); at != std::string::npos; at = bytes.find("endstream", at + 1)) {
        ++streams;
        EXPECT_TRUE(bytes[at - 1] == '\n' || bytes[at - 1] == '\r') << "at " << at;
    }
    EXPECT_GT(streams, 3);
    // Without /ObjStm and /XRef the file holds no object or cross-reference streams and must use
    // the plain "xref" table checked next.
    for (const char* forbidden : {"/JavaScript", "/JS ", "/Encrypt", "/ObjStm", "/XRef"})
        EXPECT_EQ(bytes.find(forbidden), std::string::npos) << forbidden;
    EXPECT_NE(bytes.find("\nxref\n"), std::string::npos);
    const std::string check = tool("qpdf --check " + shellQuoted(m_pdf));
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
}

INSTANTIATE_TEST_SUITE_P(Official, ZugferdPdfTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every case through the conformance kit (container and embedded invoice, one run) and its pdfa-check: valid
// without warnings, PDF/A-1b with only the allowances of PDF/A-3.
TEST(ZugferdPdfKit, everyCasePassesValidateAndPdfaCheck)
{
    ScratchFolder folder;
    std::vector<fs::path> files;
    // All cases go to a single kit run, which checks both the container and the embedded invoice.
    for (const HybridCase& c : kCases) {
        const fs::path pdf = folder.path() / (std::string(c.name) + ".pdf");
        writeFile(pdf, zugferdPdf(readPreviewFile(officialSamples() / c.ubl),
                                  readFile(officialSamples().parent_path() / c.cii), c.profile));
        files.push_back(pdf);
    }
    const KitRun run = runConformanceKit(files, folder.path() / "report.txt");
    SKIP_WITHOUT_CONFORMANCE_KIT(run);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // filesWithFindings returns the files that have findings, so an empty string means none of
    // them has any.
    EXPECT_EQ(filesWithFindings(run, files), "") << run.output;
    for (const fs::path& file : files)
        EXPECT_NE(run.output.find("agrees with the embedded file and its profile"), std::string::npos)
            << file.filename();

    std::string command = shellQuoted(conformanceKit() / "pdfa-check");
    for (const fs::path& file : files)
        command += " " + shellQuoted(file);
    int status = 0;
    const std::string verdicts = runTool(command + " 2>&1", status);
    // pdfa-check status 2 skips the test locally, but under CI it fails.
    if (status == 2 && !underCI())
        GTEST_SKIP() << verdicts;
    EXPECT_EQ(status, 0) << verdicts;
    for (const fs::path& file : files)
        EXPECT_NE(verdicts.find(file.string() + ": passes (PDF/A-1b rules, PDF/A-3 allowances: part 3)"),
                  std::string::npos)
            << verdicts;
}

TEST(ZugferdPdfInput, refusesTextThatIsNoCii)
{
    const Invoice invoice = readPreviewFile(officialSamples() / "01.01a-INVOICE_ubl.xml");
    const std::string message = "Die ZUGFeRD-PDF-Datei kann nicht erzeugt werden: die einzubettende Rechnung ist "
                                "keine CII-Rechnung.";
    // Both an empty text and a UBL invoice are refused with the same message.
    EXPECT_THROW_MSG((void)zugferdPdf(invoice, "", ZugferdProfile::En16931), EKMError, message);
    EXPECT_THROW_MSG(
        (void)zugferdPdf(invoice, readFile(officialSamples() / "01.01a-INVOICE_ubl.xml"), ZugferdProfile::XRechnung),
        EKMError, message);
}

// The XRechnung version in fx:Version follows the guideline of the embedded invoice.
TEST(ZugferdPdfInput, xrechnungVersionFromGuideline)
{
    ScratchFolder folder;
    std::string cii = readFile(officialSamples() / "cii" / "01.01a-INVOICE_uncefact.xml");
    const std::size_t at = cii.find("xrechnung_3.0");
    ASSERT_NE(at, std::string::npos);
    // 13 is the length of "xrechnung_3.0", so only the guideline's version changes. fx:Version
    // must then read "3.1".
    cii.replace(at, 13, "xrechnung_3.1");
    const fs::path pdf = folder.path() / "x.pdf";
    writeFile(
        pdf, zugferdPdf(readPreviewFile(officialSamples() / "01.01a-INVOICE_ubl.xml"), cii, ZugferdProfile::XRechnung));
    int status = 0;
    EXPECT_EQ(xmpValue(runTool("pdfinfo -meta " + shellQuoted(pdf), status), "fx:Version"), "3.1");
}

} // namespace
