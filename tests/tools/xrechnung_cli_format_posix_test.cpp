// xrechnung-cli's formats as a process: --format for the order's invoice and --convert for any e-invoice file,
// the refusals in German, and an existing output replaced only by a complete file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one process run: exitCode stays -1 when the process did not end normally, and out and
// err hold the captured standard output and standard error.
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Quotes text for the POSIX shell. Each embedded single quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and paths with spaces or quotes reach the CLI as one
// argument.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Reads the file in binary, so bytes and line ends come back exactly; a missing file gives an
// empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The official samples lie one level above the source directory, in shared/xrechnung-samples.
const fs::path kSamples = fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples";

class CliFormatTest : public testing::Test
{
protected:
    // Each test works on a fresh recursive copy of the example database in its own scratch folder,
    // so runs that write into XRE.Files never touch the sources.
    void SetUp() override
    {
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database(), fs::copy_options::recursive);
    }

    fs::path database() const { return m_folder.path() / "db"; }
    fs::path file(const std::string& name) const { return m_folder.path() / name; }
    static fs::path sampleOrder(int id)
    {
        return fs::path(XR_SOURCE_DIR) / "examples" / "orders" / ("order-" + std::to_string(id) + ".json");
    }
    // Arguments for a run on one sample order with the copied database and prefix length 0;
    // callers append --out, --format or both.
    std::vector<std::string> dbRoad(int id) const
    {
        return {"--db", database().string(), "--order", sampleOrder(id).string(), "--prefix-length", "0"};
    }

    RunResult run(std::vector<std::string> arguments)
    {
        // QT_QPA_PLATFORM=offscreen lets the Qt-based CLI start without a display.
        std::string command = "QT_QPA_PLATFORM=offscreen " + quoted(XR_CLI_PATH);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        // Both streams go to fixed files in the scratch folder, overwritten on each run. Standard
        // input is /dev/null, so the CLI cannot wait for input.
        command +=
            " > " + quoted(file("stdout.txt").string()) + " 2> " + quoted(file("stderr.txt").string()) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        // WIFEXITED is false when a signal ended the process; -1 then keeps that case apart from
        // any real exit status.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(file("stdout.txt"));
        result.err = readFile(file("stderr.txt"));
        return result;
    }

    ScratchFolder m_folder;
};

TEST_F(CliFormatTest, FormatXRechnungUblIsTodaysFileByteForByte)
{
    auto plain = dbRoad(1002);
    plain.insert(plain.end(), {"--out", file("plain.xml").string()});
    auto chosen = dbRoad(1002);
    chosen.insert(chosen.end(), {"--out", file("chosen.xml").string(), "--format", "xrechnung-ubl"});
    // The plain run has no --format; it must succeed first so that its file can serve as the
    // reference.
    ASSERT_EQ(run(plain).exitCode, 0);
    const RunResult result = run(chosen);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Equal bytes with and without --format xrechnung-ubl show that UBL is the format used when
    // none is given.
    EXPECT_EQ(readFile(file("chosen.xml")), readFile(file("plain.xml")));
}

TEST_F(CliFormatTest, FormatXRechnungCiiWritesTheOrdersInvoiceInCii)
{
    auto arguments = dbRoad(1003);
    arguments.insert(arguments.end(), {"--out", file("cii.xml").string(), "--format", "xrechnung-cii"});
    const RunResult result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string cii = readFile(file("cii.xml"));
    // Only the CII root element and the customization identifier are looked for; the rest of the
    // file is not compared.
    EXPECT_NE(cii.find("<rsm:CrossIndustryInvoice"), std::string::npos);
    EXPECT_NE(cii.find("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"), std::string::npos);
}

TEST_F(CliFormatTest, FormatWithTheGenerateStepNamesTheFileByItsFormat)
{
    auto arguments = dbRoad(1001);
    arguments.insert(arguments.end(), {"--format", "xrechnung-cii"});
    const RunResult result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Without --out the invoice goes into the order's folder in the copied database; with CII the
    // file name still ends in .xml.
    const fs::path invoice = database() / "XRE.Files" / "1001" /
                             "xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml";
    // Standard output carries only the written path and a newline.
    EXPECT_EQ(result.out, invoice.string() + "\n");
    EXPECT_NE(readFile(invoice).find("<rsm:CrossIndustryInvoice"), std::string::npos);
}

TEST_F(CliFormatTest, ConvertsEveryDirection)
{
    const fs::path ubl = kSamples / "01.01a-INVOICE_ubl.xml";
    // The first run goes from UBL to CII, and the second converts that CII back to UBL, so both
    // directions run in one test.
    ASSERT_EQ(run({"--convert", ubl.string(), file("cii.xml").string(), "--to", "xrechnung-cii"}).exitCode, 0);
    ASSERT_EQ(run({"--convert", file("cii.xml").string(), file("ubl.xml").string(), "--to", "xrechnung-ubl"}).exitCode,
              0);
    EXPECT_NE(readFile(file("cii.xml")).find("<rsm:CrossIndustryInvoice"), std::string::npos);
    // The UBL check expects the UBL Invoice namespace as the root element's default namespace.
    EXPECT_NE(
        readFile(file("ubl.xml")).find("<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""),
        std::string::npos);
}

// One rejected conversion: the input file's text, the target format, the exact exit code and the
// expected start of standard error.
struct RefusalCase
{
    const char* name;
    std::string content; // of the input file
    std::string format;
    // In the table, 1 marks an input that cannot be converted and 2 marks a bad argument such as
    // an unknown format.
    int exitCode;
    std::string message; // stderr, UTF-8
};

// The noLeitwegId input is a UBL invoice holding only an ID, so the CII writer lists every term it
// misses; the whole list must appear in this order.
const RefusalCase kRefusals[] = {
    {"notXml", "Hallo", "xrechnung-cii", 1, "Die Datei ist kein XML-Dokument und damit keine XRechnung.\n"},
    {"unknownFormat", "<x/>", "pdf", 2,
     "Unbekanntes Format pdf. M\xc3\xb6gliche Formate: xrechnung-ubl, xrechnung-cii, zugferd, zugferd-xrechnung.\n"},
    {"noLeitwegId",
     "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
     "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"><cbc:ID>1</cbc:ID>"
     "</Invoice>",
     "xrechnung-cii", 1,
     "Die Rechnung kann nicht als XRechnung (CII) geschrieben werden; es fehlt: Rechnungsdatum (BT-2), "
     "Rechnungsart (BT-3), W\xc3\xa4hrung (BT-5), Name des Verk\xc3\xa4ufers (BT-27), Land des Verk\xc3\xa4ufers "
     "(BT-40), "
     "Name des K\xc3\xa4ufers (BT-44), Land des K\xc3\xa4ufers (BT-55), Rechnungspositionen (BG-25), Leitweg-ID "
     "(BT-10), "
     "elektronische Adresse des Verk\xc3\xa4ufers (BT-34), elektronische Adresse des K\xc3\xa4ufers (BT-49), Kontakt "
     "des Verk\xc3\xa4ufers (BT-41), Telefon des Verk\xc3\xa4ufers (BT-42), E-Mail des Verk\xc3\xa4ufers (BT-43), Ort "
     "des Verk\xc3\xa4ufers (BT-37), Postleitzahl des Verk\xc3\xa4ufers (BT-38), Ort des K\xc3\xa4ufers (BT-52), "
     "Postleitzahl des K\xc3\xa4ufers (BT-53), Zahlungsanweisungen (BG-16).\n"},
};

class CliConvertRefusalTest : public CliFormatTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(CliConvertRefusalTest, RefusesInGermanAndLeavesTheExistingOutputAsItWas)
{
    std::ofstream(file("in.xml"), std::ios::binary) << GetParam().content;
    // The earlier output "bisher" must survive the refusal unchanged.
    std::ofstream(file("out.xml"), std::ios::binary) << "bisher";
    const RunResult result =
        run({"--convert", file("in.xml").string(), file("out.xml").string(), "--to", GetParam().format});
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    // Only the start of standard error is compared, so text after the message does not fail the
    // case.
    EXPECT_EQ(result.err.substr(0, GetParam().message.size()), GetParam().message);
    EXPECT_EQ(readFile(file("out.xml")), "bisher");
    // Five entries are expected: db, in.xml, out.xml, stdout.txt and stderr.txt. A temporary file
    // left beside the output would make six.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.path()), fs::directory_iterator()), 5)
        << "no temporary file is left beside the output";
}

INSTANTIATE_TEST_SUITE_P(All, CliConvertRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFormatTest, ConvertReplacesAnExistingOutputWithTheCompleteFile)
{
    std::ofstream(file("out.xml"), std::ios::binary) << "bisher";
    // The existing file holds "bisher", so a partial write or an append would not end with the CII
    // closing tag.
    const RunResult result = run({"--convert", (kSamples / "01.05a-INVOICE_ubl.xml").string(), file("out.xml").string(),
                                  "--to", "xrechnung-cii"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string written = readFile(file("out.xml"));
    // Ending with the closing root tag and a newline shows that the old content is gone and the
    // new file is complete.
    EXPECT_TRUE(written.ends_with("</rsm:CrossIndustryInvoice>\n"));
}

TEST_F(CliFormatTest, ConvertRefusesTheInputAsOutput)
{
    const fs::path in = file("in.xml");
    fs::copy_file(kSamples / "01.05a-INVOICE_ubl.xml", in);
    // The same path is given as both input and output.
    const RunResult result = run({"--convert", in.string(), in.string(), "--to", "xrechnung-cii"});
    EXPECT_EQ(result.exitCode, 2);
    // Unlike the refusal table, the whole of standard error is compared here, so nothing may
    // follow the message.
    EXPECT_EQ(result.err,
              "Die Ausgabedatei " + in.string() + " ist die Eingabedatei. Geben Sie eine andere Datei an.\n");
}

} // namespace
