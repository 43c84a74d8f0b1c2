// xrechnung-cli run as a process: arguments, refusals with the editor's messages, and the files it leaves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "common/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class XRechnungCliTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database(), fs::copy_options::recursive);
    }

    fs::path database() const { return m_folder.path() / "db"; }
    static fs::path sampleOrder(int id)
    {
        return fs::path(XR_SOURCE_DIR) / "examples" / "orders" / ("order-" + std::to_string(id) + ".json");
    }

    RunResult run(const std::vector<std::string>& arguments)
    {
        std::string command = quoted(XR_CLI_PATH);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        const fs::path out = m_folder.path() / "stdout.txt";
        const fs::path err = m_folder.path() / "stderr.txt";
        command += " > " + quoted(out.string()) + " 2> " + quoted(err.string()) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    fs::path writeOrder(const std::string& name, const std::string& json)
    {
        const fs::path path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary) << json;
        return path;
    }

    ScratchFolder m_folder;
};

TEST_F(XRechnungCliTest, WritesTheInvoiceAndItsCompanionsIntoTheOrderFolder)
{
    const RunResult result = run({"--db", database().string(), "--order", sampleOrder(1001).string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;

    const fs::path folder = database() / "XRE.Files" / "1001";
    const fs::path invoice = folder / "xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml";
    EXPECT_EQ(result.out, invoice.string() + "\n");
    EXPECT_EQ(readFile(invoice),
              readFile(fs::path(XR_SOURCE_DIR) / "tests" / "writer" / "data" / "golden" / "order-1001.xml"));
    EXPECT_EQ(readFile(folder / "lesen!.txt"),
              "\r\nDie Datei xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml "
              "enth\xe4lt die XRechnung.\r\n\xdc"
              "bermitteln Sie diese Datei dem Auftraggeber.\r\n\r\nBeachten Sie, das diese Daten unter die "
              "gesetzliche Aufbewahrungsfrist fallen.\r\n");

    // The order copy is formatted JSON with its twin; the order was normalized by the writer.
    const std::string source = readFile(folder / "kalmora" / "source.json");
    EXPECT_NE(source.find('\n'), std::string::npos);
    EXPECT_NE(source.find("\"PartsIsNormalized\""), std::string::npos);
    EXPECT_EQ(readFile(folder / "kalmora" / "source.~json"), source);

    // Both records are saved again, each with its twin.
    EXPECT_TRUE(fs::exists(folder / "setup" / "setup.~json"));
    EXPECT_TRUE(fs::exists(database() / "XRE.Files" / "self.setup.~json"));
    EXPECT_NE(readFile(database() / "XRE.Files" / "self.setup.json").find("\"AdressName\":\"Erika Mustermann\""),
              std::string::npos);
}

TEST_F(XRechnungCliTest, WithOutWritesOnlyTheInvoiceFile)
{
    const fs::path out = m_folder.path() / "ausgabe" / "rechnung.xml";
    const RunResult result =
        run({"--db", database().string(), "--order", sampleOrder(1003).string(), "--out", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, out.string() + "\n");
    EXPECT_EQ(readFile(out),
              readFile(fs::path(XR_SOURCE_DIR) / "tests" / "writer" / "data" / "golden" / "order-1003.xml"));
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1003" / "lesen!.txt"));
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1003" / "kalmora"));
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "self.setup.~json"));
}

TEST_F(XRechnungCliTest, ADatabaseFolderWithAnUmlautIsFound)
{
    const fs::path folder = m_folder.path() / "Datenbank M\xc3\xbcller";
    fs::rename(database(), folder);
    const RunResult result = run({"--db", folder.string(), "--order", sampleOrder(1005).string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path invoice = folder / "XRE.Files" / "1005" /
                             "xrechnung-1.-abschlagsrechnung-r2024-0105-stadtverwaltung-musterstadt--musterstadt.xml";
    EXPECT_EQ(result.out, invoice.string() + "\n");
    EXPECT_TRUE(fs::exists(invoice));
}

TEST_F(XRechnungCliTest, ABrokenOrderFileFallsBackToItsTwin)
{
    const fs::path order = writeOrder("order.json", "{kaputt");
    fs::copy_file(sampleOrder(1005), m_folder.path() / "order.~json");
    const fs::path out = m_folder.path() / "r.xml";
    const RunResult result = run({"--db", database().string(), "--order", order.string(), "--out", out.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(out));
}

struct RefusalCase
{
    const char* name;
    const char* json;
    const char* message;
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr const char* kOrderTail = R"(,"UID":"R1","Date":"2024-01-02T00:00:00.000","Adress":[{"adresssmart":"K"}],)"
                                   R"("Parts":[]}]})";

const RefusalCase kRefusals[] = {
    {"NotJson", "kein JSON", "Invalid JSON\n"},
    {"NoOrder", R"({"NettoPrices":true})", "Invalid JSON\n"},
    {"RootIsAnArray", "[1,2]", "Invalid JSON\n"},
    {"OrderWithoutId", R"({"NettoPrices":true,"Order":[{"PrintUID":"7")",
     "Speichern Sie erst in Kalmora den Auftrag\n"},
    {"IdZero", R"({"NettoPrices":true,"Order":[{"ID":0,"PrintUID":"7")", "Speichern Sie erst in Kalmora den Auftrag\n"},
    {"NeverSaved", R"({"NettoPrices":true,"Order":[{"ID":"12","PrintUID":"-1")",
     "Speichern Sie vorher den Auftrag in Kalmora.\n"},
    {"GrossPrices", R"({"NettoPrices":false,"Order":[{"ID":12,"PrintUID":"7")",
     "Es werden nur Auftr\xc3\xa4ge in Netto unterst\xc3\xbctzt.\n"},
};

class CliRefusalTest : public XRechnungCliTest, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(CliRefusalTest, PrintsTheMessageInUtf8AndExitsWithOne)
{
    std::string json = GetParam().json;
    if (json.rfind("{\"NettoPrices\"", 0) == 0 && json.find("\"Order\"") != std::string::npos)
        json += kOrderTail;
    const fs::path order = writeOrder("order.json", json);
    const fs::path out = m_folder.path() / "r.xml";
    const RunResult result = run({"--db", database().string(), "--order", order.string(), "--out", out.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(fs::exists(out));
}

INSTANTIATE_TEST_SUITE_P(All, CliRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XRechnungCliTest, AFieldErrorNamesItsSlot)
{
    // Order 1002's record without Leitweg-ID.
    const fs::path setup = database() / "XRE.Files" / "1002" / "setup" / "setup.json";
    std::string record = readFile(setup);
    const std::string leitweg = "\"BuyerReference\":\"991-33333TEST-33\"";
    ASSERT_NE(record.find(leitweg), std::string::npos);
    record.replace(record.find(leitweg), leitweg.size(), "\"BuyerReference\":\"\"");
    std::ofstream(setup, std::ios::binary) << record;

    const RunResult result = run({"--db", database().string(), "--order", sampleOrder(1002).string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Leitweg-ID ist falsch. Beispiel f\xc3\xbcr eine korrekte Leitweg-ID: "
                          "04011000-1234512345-06 . [Feld 5]\n");
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1002" / "lesen!.txt"));
}

TEST_F(XRechnungCliTest, AMissingOrderFileIsInvalid)
{
    const RunResult result = run({"--db", database().string(), "--order", (m_folder.path() / "fehlt.json").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Invalid JSON\n");
}

struct UsageCase
{
    const char* name;
    std::vector<std::string> arguments;
};
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

const UsageCase kUsageCases[] = {
    {"None", {}},
    {"OnlyDatabase", {"--db", "x"}},
    {"OnlyOrder", {"--order", "x"}},
    {"MissingValue", {"--db", "x", "--order"}},
    {"EmptyValue", {"--db", "", "--order", "x"}},
    {"UnknownOption", {"--db", "x", "--order", "y", "--mail", "z"}},
    {"Repeated", {"--db", "x", "--db", "y", "--order", "z"}},
    {"StrayArgument", {"order.json"}},
};

class CliUsageTest : public XRechnungCliTest, public testing::WithParamInterface<UsageCase>
{
};

TEST_P(CliUsageTest, PrintsTheUsageAndExitsWithTwo)
{
    const RunResult result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err.rfind("Usage: xrechnung-cli --db <database folder> --order <order file> [--out <file>]", 0),
              0u)
        << result.err;
    EXPECT_TRUE(result.out.empty());
}

INSTANTIATE_TEST_SUITE_P(All, CliUsageTest, testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XRechnungCliTest, HelpGoesToStandardOutput)
{
    const RunResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind("Usage: xrechnung-cli", 0), 0u);
}

} // namespace
