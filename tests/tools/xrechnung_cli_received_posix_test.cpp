// xrechnung-cli on received invoices, run as a process: every official sample (UBL and CII) and the hybrid PDF
// made from it with the conformance kit's make-pdf is shown by --preview, checked by --check without a finding,
// and extracted by --extract byte for byte; the refusals exit 1 with their German message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/conformance_kit.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// UBL samples lie directly in this folder, CII samples in its cii subfolder.
const fs::path kSamples = "/work/shared/xrechnung-samples";

struct RunResult
{
    // Stays -1 unless the process ended through a normal exit.
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text)
{
    // Single-quote shell quoting. Each embedded quote becomes '\'' so the string survives the
    // shell unchanged.
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string readFile(const fs::path& path)
{
    // Binary mode keeps bytes unchanged, which the byte-for-byte extract check relies on. A file
    // that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    // Binary, so no line-end translation changes the bytes written.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class ReceivedCliTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipped rather than failed when this build lacks the received-invoice commands.
        if (run({"--help"}).out.find("--extract") == std::string::npos)
            GTEST_SKIP() << "this xrechnung-cli reads no received invoices";
    }

    fs::path file(const std::string& name) const { return m_folder.path() / name; }

    RunResult run(const std::vector<std::string>& arguments)
    {
        // TMPDIR keeps the CLI's temporary files inside the scratch folder.
        std::string command = "TMPDIR=" + quoted(m_folder.path().string()) + " " + quoted(XR_CLI_PATH);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        return shell(command);
    }

    RunResult shell(std::string command)
    {
        const fs::path outFile = m_folder.path() / "stdout.txt";
        const fs::path errFile = m_folder.path() / "stderr.txt";
        command += " > " + quoted(outFile.string()) + " 2> " + quoted(errFile.string()) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(outFile);
        result.err = readFile(errFile);
        return result;
    }

    // A hybrid PDF of the invoice, made by the conformance kit's make-pdf.
    fs::path hybridPdf(const fs::path& xml, const std::string& settings = {})
    {
        // The PDF is named after the XML's stem and put in the scratch folder.
        const fs::path pdf = file(xml.stem().string() + ".pdf");
        const fs::path makePdf = conformanceKit() / "samples" / "hybrid" / "make-pdf";
        // settings is appended unquoted, so callers pass shell words with a leading blank, such as
        // " name=anhang.xml".
        const RunResult made =
            shell(quoted(makePdf.string()) + " " + quoted(xml.string()) + " " + quoted(pdf.string()) + settings);
        // EXPECT rather than ASSERT: the test carries on and the path is returned even when
        // make-pdf failed.
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return pdf;
    }

    ScratchFolder m_folder;
};

// The parameter is a full path, since samples come from two folders.
class ReceivedCliSampleTest : public ReceivedCliTest, public testing::WithParamInterface<fs::path>
{
};

TEST_P(ReceivedCliSampleTest, isShownCheckedAndExtractedFromItsPdf)
{
    const fs::path xml = GetParam();
    // Skipped before any run, so without make-pdf none of the checks below take place.
    if (!fs::exists(conformanceKit() / "samples" / "hybrid" / "make-pdf"))
        GTEST_SKIP() << "no make-pdf in " << conformanceKit();
    const RunResult checked = run({"--check", xml.string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("Keine Befunde."), std::string::npos) << checked.out;

    const fs::path pdf = hybridPdf(xml);
    // The XML pulled out of the PDF must equal the source XML byte for byte.
    const RunResult extracted = run({"--extract", pdf.string(), file("heraus.xml").string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(readFile(file("heraus.xml")), readFile(xml)) << "not byte for byte";

    const RunResult checkedPdf = run({"--check", pdf.string()});
    EXPECT_EQ(checkedPdf.exitCode, 0) << checkedPdf.out << checkedPdf.err;

    const RunResult shown = run({"--preview", pdf.string(), file("seite.html").string()});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::string page = readFile(file("seite.html"));
    const std::string xmlText = readFile(xml);
    // The invoice number stands on the page in either syntax.
    const auto idAt = xmlText.find(xml.string().find("uncefact") != std::string::npos ? "<ram:ID>" : "<cbc:ID>");
    ASSERT_NE(idAt, std::string::npos);
    const std::string number = xmlText.substr(idAt + 8, xmlText.find('<', idAt + 8) - idAt - 8);
    EXPECT_NE(page.find(number), std::string::npos) << number;
}

std::vector<fs::path> samples()
{
    std::vector<fs::path> files;
    std::error_code error;
    // A missing folder is skipped through the error_code instead of throwing during instantiation.
    for (const auto& folder : {kSamples, kSamples / "cii"})
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".xml")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

INSTANTIATE_TEST_SUITE_P(OfficialSamples, ReceivedCliSampleTest, testing::ValuesIn(samples()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             // The stem already lacks ".xml". Other non-alphanumerics become '_'
                             // to form a valid test name.
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(ReceivedCliTest, extractRefusesAFileWithoutAnInvoice)
{
    // A plain XML file is not a PDF: exit 1, the exact message with its trailing newline, and no
    // output file.
    const fs::path xml = kSamples / "01.01a-INVOICE_ubl.xml";
    const RunResult noPdf = run({"--extract", xml.string(), file("heraus.xml").string()});
    EXPECT_EQ(noPdf.exitCode, 1);
    EXPECT_EQ(noPdf.err,
              "Die Datei " + xml.string() + " ist kein PDF-Dokument und enth\xc3\xa4lt keine eingebettete Rechnung.\n");
    EXPECT_FALSE(fs::exists(file("heraus.xml")));

    if (!fs::exists(conformanceKit() / "samples" / "hybrid" / "make-pdf"))
        GTEST_SKIP() << "no make-pdf in " << conformanceKit();
    // The expected message shows the only embedded file under the name from this setting, which is
    // none of the three accepted names.
    const fs::path pdf = hybridPdf(xml, " name=anhang.xml");
    const RunResult none = run({"--extract", pdf.string(), file("heraus.xml").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "Das PDF enth\xc3\xa4lt keine elektronische Rechnung (keine eingebettete Datei factur-x.xml, "
                        "xrechnung.xml oder zugferd-invoice.xml); eingebettet ist nur: anhang.xml.\n");
    EXPECT_FALSE(fs::exists(file("heraus.xml")));
}

TEST_F(ReceivedCliTest, checkNamesTheFindingsAndExitsOne)
{
    // The due amount 336.9 is raised by one cent, so the totals no longer add up and rule BR-CO-16
    // must be reported.
    std::string xml = readFile(kSamples / "cii" / "01.01a-INVOICE_uncefact.xml");
    const std::string from = "<ram:DuePayableAmount>336.9</ram:DuePayableAmount>";
    // Fails at once if the sample no longer holds this element, instead of checking an unchanged
    // file.
    ASSERT_NE(xml.find(from), std::string::npos);
    xml.replace(xml.find(from), from.size(), "<ram:DuePayableAmount>336.91</ram:DuePayableAmount>");
    writeFile(file("kaputt.xml"), xml);
    const RunResult result = run({"--check", file("kaputt.xml").string()});
    EXPECT_EQ(result.exitCode, 1);
    // Findings go to stdout with amounts in German format, here 336,90 computed against 336,91
    // stated.
    EXPECT_NE(result.out.find("Befund (BR-CO-16): Die Summen gehen nicht auf: Gesamtbetrag mit Umsatzsteuer (BT-112) "
                              "abz\xc3\xbc"
                              "glich Vorauszahlungen (BT-113) zuz\xc3\xbc"
                              "glich Rundung (BT-114) "
                              "ergibt 336,90 EUR, in der Rechnung steht als f\xc3\xa4lliger Betrag (BT-115) 336,91 "
                              "EUR.\n"),
              std::string::npos)
        << result.out;

    // An unreadable file is reported on stderr with exit 1. --check without a file is a usage
    // error with exit 2.
    const RunResult missing = run({"--check", file("fehlt.xml").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Die Datei " + file("fehlt.xml").string() + " kann nicht gelesen werden.\n");
    EXPECT_EQ(run({"--check"}).exitCode, 2);
}

} // namespace
