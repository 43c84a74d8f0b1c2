// xrechnung-cli --preview run as a process: XRechnung files and the invoice of an order to HTML and PDF, the
// refusals, and that nothing but the output is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Folder of the official XRechnung sample files. When it is missing, sampleNames yields no names,
// so the sample suite gets no cases.
const fs::path kSamples = "/work/shared/xrechnung-samples";

// Outcome of one CLI run. exitCode keeps -1 when the process did not end through a normal exit,
// for example when it was killed by a signal.
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for the POSIX shell. Inside single quotes nothing is special, so
// each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Every file below a folder with its size and time of last change.
std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(const fs::path& folder)
{
    // Keyed by path, so two snapshots are equal only when the same regular files exist with the
    // same sizes and write times. Folders themselves are ignored.
    std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

class PreviewCliTest : public testing::Test
{
protected:
    // The help text decides whether this build knows --preview at all. The example database is
    // copied into the scratch folder, so runs work on a copy and the order test can snapshot that
    // copy.
    void SetUp() override
    {
        if (run({"--help"}).out.find("--preview") == std::string::npos)
            GTEST_SKIP() << "this xrechnung-cli has no preview";
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database(), fs::copy_options::recursive);
    }

    fs::path database() const { return m_folder.path() / "db"; }
    // The test never creates the out subfolder itself, so the CLI writes into a folder that does
    // not exist yet.
    fs::path out(const std::string& name) const { return m_folder.path() / "out" / name; }

    // Output goes to files in the scratch folder, which every call overwrites. TMPDIR points there
    // too, so temporary files the CLI makes stay inside the scratch folder. Stdin comes from
    // /dev/null, so a prompt cannot wait for input.
    RunResult run(const std::vector<std::string>& arguments)
    {
        std::string command = "TMPDIR=" + quoted(m_folder.path().string()) + " " + quoted(XR_CLI_PATH);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        const fs::path outFile = m_folder.path() / "stdout.txt";
        const fs::path errFile = m_folder.path() / "stderr.txt";
        command += " > " + quoted(outFile.string()) + " 2> " + quoted(errFile.string()) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        // std::system returns a wait status. A status from a signal, or -1 when no shell could
        // run, is not a normal exit and maps to -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = fileText(outFile);
        result.err = fileText(errFile);
        return result;
    }

    ScratchFolder m_folder;
};

class PreviewCliSampleTest : public PreviewCliTest, public testing::WithParamInterface<std::string>
{
};

// The same sample is rendered twice, and the output extension picks the format. The upper-case
// .PDF also checks that the extension is matched regardless of case. On success stdout carries
// only the written path and a newline.
TEST_P(PreviewCliSampleTest, turnsTheSampleIntoHtmlAndPdf)
{
    const fs::path sample = kSamples / GetParam();
    const RunResult html = run({"--preview", sample.string(), out("rechnung.html").string()});
    ASSERT_EQ(html.exitCode, 0) << html.err;
    EXPECT_TRUE(html.err.empty()) << html.err;
    EXPECT_EQ(html.out, out("rechnung.html").string() + "\n");
    const std::string page = fileText(out("rechnung.html"));
    // rfind from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<h2>Anlagen</h2>"), std::string::npos);

    const RunResult pdf = run({"--preview", sample.string(), out("rechnung.PDF").string()});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    EXPECT_TRUE(pdf.err.empty()) << pdf.err;
    EXPECT_EQ(fileText(out("rechnung.PDF")).substr(0, 5), "%PDF-");
}

std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload keeps a missing folder from throwing while the suite is instantiated
    // at program start.
    for (const auto& entry : fs::directory_iterator(kSamples, error))
        if (entry.path().extension() == ".xml")
            names.push_back(entry.path().filename().string());
    // Sorted because directory order is unspecified, which keeps test names and their order
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(OfficialSamples, PreviewCliSampleTest, testing::ValuesIn(sampleNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Drops the four characters of ".xml" and turns every other
                             // non-alphanumeric into '_', as test names allow only letters, digits
                             // and underscores: 01.01a-INVOICE_ubl.xml becomes 01_01a_INVOICE_ubl.
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

class PreviewCliOrderTest : public PreviewCliTest, public testing::WithParamInterface<int>
{
};

TEST_P(PreviewCliOrderTest, showsTheOrdersInvoiceAndWritesNothingElse)
{
    // The parameter picks examples/orders/order-<n>.json.
    const fs::path order =
        fs::path(XR_SOURCE_DIR) / "examples" / "orders" / ("order-" + std::to_string(GetParam()) + ".json");
    // Snapshot taken before both preview runs, so any file the preview adds to or changes in the
    // database makes the comparison at the end fail.
    const auto before = snapshot(database());
    for (const char* name : {"vorschau.html", "vorschau.pdf"}) {
        // Same arguments for HTML and PDF. Only the output name differs.
        const RunResult result = run({"--db", database().string(), "--order", order.string(), "--prefix-length", "0",
                                      "--preview", out(name).string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.err.empty()) << result.err;
    }
    EXPECT_TRUE(snapshot(database()) == before);
    EXPECT_EQ(fileText(out("vorschau.pdf")).substr(0, 5), "%PDF-");
    const std::string page = fileText(out("vorschau.html"));
    // The page shows the invoice the generate step writes: its number is the order's.
    const RunResult generated = run({"--db", database().string(), "--order", order.string(), "--prefix-length", "0",
                                     "--out", out("r.xml").string()});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    const std::string xml = fileText(out("r.xml"));
    // 8 is the length of "<cbc:ID>". The text up to the next '<' is taken as the invoice number.
    const auto idStart = xml.find("<cbc:ID>") + 8;
    const std::string number = xml.substr(idStart, xml.find('<', idStart) - idStart);
    EXPECT_NE(page.find("<h1>Rechnung " + number + "</h1>"), std::string::npos) << number;
}

INSTANTIATE_TEST_SUITE_P(ExampleOrders, PreviewCliOrderTest, testing::Values(1001, 1002, 1003, 1004, 1005));

struct RefusalCase
{
    // Becomes the test name.
    const char* name;
    std::string content; // of the input file; empty: no input file at all
    // Its extension chooses the output format.
    const char* outName;
    int exitCode;
    // Substring expected in stderr.
    const char* message;
};

class PreviewCliRefusalTest : public PreviewCliTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(PreviewCliRefusalTest, refusesAndWritesNoOutput)
{
    const RefusalCase& c = GetParam();
    const fs::path input = m_folder.path() / "eingabe.xml";
    // Nothing is written for an empty content, so the MissingFile case runs on a path that does
    // not exist.
    if (!c.content.empty())
        std::ofstream(input, std::ios::binary) << c.content;
    const RunResult result = run({"--preview", input.string(), out(c.outName).string()});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Every refusal must leave no output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(out(c.outName)));
}

INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewCliRefusalTest,
    testing::Values(RefusalCase{"MissingFile", "", "a.html", 1, "eingabe.xml kann nicht gelesen werden."},
                    RefusalCase{"Zugferd1",
                                "<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"/>",
                                "a.pdf", 1, "ZUGFeRD-Rechnung der Version 1.0"},
                    RefusalCase{"Doctype", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
                                "a.html", 1, "DOCTYPE"},
                    RefusalCase{"NoXml", "Hallo", "a.html", 1, "kein XML-Dokument"},
                    RefusalCase{"UnknownFormat", "<a/>", "a.txt", 2, "--preview"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Each combination must be a usage error (exit 2) naming --preview: one or three paths with a file
// preview, a database without an order, a database and order with neither --prefix-length nor more
// than the preview path, --preview together with --out, and --host.
TEST_F(PreviewCliTest, wrongCombinationsAreUsageErrors)
{
    const fs::path order = fs::path(XR_SOURCE_DIR) / "examples" / "orders" / "order-1001.json";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--preview", "a.xml"},
          {"--preview", "a.xml", "b.html", "c.html"},
          {"--db", database().string(), "--preview", "b.html"},
          {"--db", database().string(), "--order", order.string(), "--preview", "b.html"},
          {"--db", database().string(), "--order", order.string(), "--preview", "b.html", "--out", "c.xml"},
          {"--host", "--db", database().string(), "--preview", "b.html"}}) {
        const RunResult result = run(arguments);
        // Only the argument count is printed, as a hint to which combination failed.
        EXPECT_EQ(result.exitCode, 2) << arguments.size();
        EXPECT_NE(result.err.find("--preview"), std::string::npos);
    }
}

} // namespace
