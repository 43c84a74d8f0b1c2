/*
 * Integration tests for the host protocol, run against a SimProcess. They cover commands sent over
 * its pipe, HostRequest calls, and SQL through RunQuery, whose results come back as dataset files
 * in the program temp folder. The fixture starts one SimProcess per test on a fresh sample
 * database and sets it as the current host pipe, so HostRequest and RunQuery reach it without
 * naming it; TearDown clears that pipe before releasing the process. The tests check answers and
 * error texts, that result files are read and deleted, that refused statements or result paths
 * change nothing, that descriptors do not accumulate, and that stopping removes discovery entry
 * and pipe.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "hostlink/query_client.h"
#include "model/kmjson_object.h"
#include "sim_process.h"

namespace fs = std::filesystem;

namespace {

// Picks the issued advance invoices, those with pot=1 and status 2 or 4, among four IDs; two rows
// of the sample data match.
constexpr const char* kBillingStatement =
    "SELECT ID,ID_ORDER,Date,Status,POT,WW_NETTO,WW_BRUTTO,steuer_high_set  FROM Auftraege where ID in "
    "(17,23,31,35) and pot=1 and ( STATUS=2 OR  STATUS=4   )";

// One stand-in on a fresh sample database, with the companion's side talking to it as its host.
class SimExchangeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initSimDatabaseFolder(m_database));
        // Pipe name KMR-TEST-A; SetUp stops the test if the process does not become ready.
        m_sim = std::make_unique<SimProcess>(m_database, "KMR-TEST-A");
        ASSERT_TRUE(m_sim->ready());
        setCurrentHostPipe(m_sim->pipe());
    }
    void TearDown() override
    {
        // The pipe is cleared first, so nothing can address the process that reset destroys next.
        setCurrentHostPipe("");
        m_sim.reset();
    }
    // Sends one command straight to this test's pipe and records a failure when no answer came,
    // returning the answer text either way.
    std::string send(const std::string& command, const std::string& parameters = {})
    {
        TIPCResult result;
        std::string answer = SendCommandOnce(command, m_sim->pipe(), parameters, result);
        EXPECT_TRUE(result.answered) << command << ": " << result.errorText;
        return answer;
    }
    // Files in the program temporary folder besides the discovery file and its lock.
    [[nodiscard]] static std::size_t filesInTempFolder()
    {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(programTempFolder())) {
            const std::string name = entry.path().filename().string();
            // rfind at position 0 is a prefix test, so the discovery file and its lock are
            // skipped.
            if (entry.is_regular_file() && name.rfind(kDiscoveryFileName, 0) != 0)
                ++count;
        }
        return count;
    }

    PrivateTempFolder m_temp;
    fs::path m_database = m_temp.path() / "db";
    std::unique_ptr<SimProcess> m_sim;
};

TEST_F(SimExchangeTest, ServerProcessNamesPipeAndProcessId)
{
    // The answer is the pipe name and the process ID joined by \x08; with pid 1234 it would read
    // KMR-TEST-A, then \x08, then 1234.
    EXPECT_EQ(send("SERVERPROCESS"), "KMR-TEST-A\x08" + std::to_string(m_sim->pid()));
}

TEST_F(SimExchangeTest, DatabasePathIsTheServedFolder)
{
    // With its trailing separator, as the editor keeps and compares it.
    EXPECT_EQ(HostRequest("DBPATH"), fs::canonical(m_database).string() + "/");
}

TEST_F(SimExchangeTest, GetJsonWritesAFreshOrderFileForEveryRequest)
{
    // Two requests give two different file paths, both inside the program temp folder.
    const std::string first = HostRequest("GETJSON");
    const std::string second = HostRequest("GETJSON");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::equivalent(fs::path(first).parent_path(), programTempFolder()));

    TKMJSONObject order;
    order.Load(first, true);
    ASSERT_TRUE(order.IsValid());
    // A freshly started SimProcess has order 42 open, a final invoice.
    EXPECT_EQ((*order.Order())["ID"].asInteger(), 42);
    EXPECT_EQ((*order.Order())["PrintName"].asText(), "Schlussrechnung");
}

TEST_F(SimExchangeTest, SimOpenChangesTheOpenOrder)
{
    // SIMOPEN answers OK and makes 43 the open order for later GETJSON calls.
    EXPECT_EQ(send("SIMOPEN", "43"), "OK");
    TKMJSONObject order;
    order.Load(HostRequest("GETJSON"), true);
    ASSERT_TRUE(order.IsValid());
    EXPECT_EQ((*order.Order())["ID"].asInteger(), 43);

    // An unknown ID and a non-numeric one each get an error text, and order 43 stays open.
    EXPECT_EQ(send("SIMOPEN", "999"), "Auftrag nicht gefunden: 999");
    EXPECT_EQ(send("SIMOPEN", "4x"), "Ung\xfcltige Auftragsnummer: 4x");
    order.Load(HostRequest("GETJSON"), true);
    EXPECT_EQ((*order.Order())["ID"].asInteger(), 43);
}

TEST_F(SimExchangeTest, UnknownCommandIsAnsweredWithItsName)
{
    EXPECT_EQ(send("NOSUCH"), "Unbekannter Befehl: NOSUCH");
}

TEST_F(SimExchangeTest, SetupQueryGivesThePrefixLength)
{
    // Setup ident 15004 holds the prefix length as the string 3; the lookup of ident in lower case
    // shows that field names match regardless of case.
    const TQueryResult result = RunQuery("SELECT * from Setup where Ident=15004", m_database.string());
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.table->recordCount(), 1u);
    EXPECT_EQ(result.table->FieldByName("StringItem").asString(), "3");
    EXPECT_EQ(result.table->FieldByName("ident").asInteger(), 15004);
}

TEST_F(SimExchangeTest, BillingStatementReturnsOnlyIssuedAdvanceInvoices)
{
    const TQueryResult result = RunQuery(kBillingStatement, m_database.string());
    ASSERT_EQ(result.error, "");
    TVirtualDataSet& table = *result.table;
    ASSERT_EQ(table.recordCount(), 2u);
    // The type codes survive the dataset file: 3 for ID and 11 for Date.
    EXPECT_EQ(table.FieldByName("ID").typeCode(), 3);
    EXPECT_EQ(table.FieldByName("Date").typeCode(), 11);
    EXPECT_EQ(table.FieldByName("ID_ORDER").asString(), "AR-2024-0017");
    EXPECT_EQ(table.FieldByName("Date").asDateTime(), encodeDateTime(2024, 2, 1));
    // The first row is AR-2024-0017 from 1 February 2024, with WW_BRUTTO 1190.
    EXPECT_DOUBLE_EQ(table.FieldByName("WW_BRUTTO").asFloat(), 1190);
    // Next moves to the second row, ID 23 with status 4.
    table.Next();
    EXPECT_EQ(table.FieldByName("id").asInteger(), 23);
    EXPECT_EQ(table.FieldByName("Status").asInteger(), 4);
    EXPECT_EQ(table.FieldByName("Date").asDateTime(), encodeDateTime(2024, 4, 3));
    EXPECT_EQ(filesInTempFolder(), 0u); // the result file was read and deleted
}

TEST_F(SimExchangeTest, ValuesOfEveryKindSurviveTheDatasetFile)
{
    // One row mixing an integer beyond 32 bits, a NULL, a float, a Windows-1252 text and two table
    // columns.
    const TQueryResult result = RunQuery("SELECT 5000000000 AS Big, NULL AS Leer, 1.5 AS F, 'Gr\xfc\xdf"
                                         "e' AS T,"
                                         " WW_NETTO, Date FROM Auftraege WHERE ID=23",
                                         m_database.string());
    ASSERT_EQ(result.error, "");
    TVirtualDataSet& table = *result.table;
    ASSERT_EQ(table.recordCount(), 1u);
    EXPECT_EQ(table.FieldByName("Big").asLargeInt(), 5000000000LL);
    EXPECT_TRUE(table.FieldByName("Leer").isNull());
    EXPECT_DOUBLE_EQ(table.FieldByName("F").asFloat(), 1.5);
    EXPECT_EQ(table.FieldByName("T").asString(), "Gr\xfc\xdf"
                                                 "e");
    // WW_NETTO of order 23 reads as 5000000 currency units.
    EXPECT_EQ(table.FieldByName("WW_NETTO").asCurrencyUnits(), 5000000);
    EXPECT_EQ(table.FieldByName("Date").asDateTime(), encodeDateTime(2024, 4, 3));
}

TEST_F(SimExchangeTest, EmptyResultIsAnOpenTableWithoutRows)
{
    // ID -1 matches nothing, yet the table is active, at eof, and has both columns.
    const TQueryResult result = RunQuery("SELECT ID, ID_ORDER FROM Auftraege where ID = -1", m_database.string());
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.table->active());
    EXPECT_EQ(result.table->recordCount(), 0u);
    EXPECT_TRUE(result.table->eof());
    EXPECT_EQ(result.table->fieldCount(), 2u);
}

// One refused statement: the case name, the SQL, and the text its error must begin with.
struct RefusedCase
{
    const char* name;
    const char* sql;
    const char* errorStart;
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

const RefusedCase kRefusedCases[] = {
    {"syntax_error", "SELEKT * FROM Setup", "Error: near \"SELEKT\": syntax error"},
    {"unknown_table", "SELECT * FROM Kunden", "Error: no such table: Kunden"},
    {"delete", "DELETE FROM Auftraege", "Error: Nur lesende SQL-Anweisungen erlaubt"},
    {"update", "UPDATE Setup SET StringItem='9' WHERE Ident=15004", "Error: Nur lesende SQL-Anweisungen erlaubt"},
    {"second_statement", "SELECT 1; DROP TABLE Setup", "Error: Nur eine SQL-Anweisung erlaubt"},
    {"attach", "ATTACH DATABASE 'other.db' AS x", "Error: Nur lesende SQL-Anweisungen erlaubt"},
    {"pragma", "PRAGMA journal_mode=DELETE", "Error: Nur lesende SQL-Anweisungen erlaubt"},
};

// Reuses the fixture, so each case runs against its own fresh database.
class SimRefusedQueryTest : public SimExchangeTest, public testing::WithParamInterface<RefusedCase>
{
};

TEST_P(SimRefusedQueryTest, ErrorTextAndNoResultFileAndDatabaseUnchanged)
{
    const TQueryResult result = RunQuery(GetParam().sql, m_database.string());
    // rfind at position 0 checks that the error begins with the expected text.
    EXPECT_EQ(result.error.rfind(GetParam().errorStart, 0), 0u) << result.error;
    EXPECT_EQ(result.table->fieldCount(), 0u);
    EXPECT_EQ(filesInTempFolder(), 0u);

    // The database must be untouched: still 7 orders, and the Setup value still 3.
    const TQueryResult check = RunQuery("SELECT COUNT(*) AS N FROM Auftraege", m_database.string());
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.table->FieldByName("N").asInteger(), 7);
    const TQueryResult setup = RunQuery("SELECT StringItem FROM Setup where Ident=15004", m_database.string());
    EXPECT_EQ(setup.table->FieldByName("StringItem").asString(), "3");
}

// Each instance is named after the name field of its case.
INSTANTIATE_TEST_SUITE_P(All, SimRefusedQueryTest, testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimExchangeTest, ResultFileOutsideTheProgramTemporaryFolderIsRefused)
{
    const fs::path outside = m_temp.path() / "elsewhere.vds";
    // ANYQUERY takes the database, the SQL, the format and the result path, joined by \x08.
    const std::string parameters =
        m_database.string() + "\x08" + "SELECT * FROM Setup" + "\x08" + "vds" + "\x08" + outside.string();
    const std::string answer = send("ANYQUERY", parameters);
    EXPECT_EQ(answer.rfind("Ergebnisdatei au\xdf"
                           "erhalb",
                           0),
              0u)
        << answer;
    EXPECT_FALSE(fs::exists(outside));

    // A path that starts inside the temp folder but climbs out with .. is refused just the same.
    const fs::path sneaky = programTempFolder() / ".." / "sneaky.vds";
    const std::string answer2 = send("ANYQUERY", m_database.string() + "\x08" + "SELECT * FROM Setup" + "\x08" + "vds" +
                                                     "\x08" + sneaky.string());
    EXPECT_EQ(answer2.rfind("Ergebnisdatei au\xdf"
                            "erhalb",
                            0),
              0u)
        << answer2;
    EXPECT_FALSE(fs::exists(m_temp.path() / "sneaky.vds"));
}

TEST_F(SimExchangeTest, ResultFileThatIsALinkIsRefused)
{
    const fs::path target = m_temp.path() / "target.txt";
    // A symlink inside the temp folder that points outside it; the target file must not come into
    // existence.
    const fs::path link = programTempFolder() / "12345";
    fs::create_symlink(target, link);
    const std::string answer = send("ANYQUERY", m_database.string() + "\x08" + "SELECT * FROM Setup" + "\x08" + "vds" +
                                                    "\x08" + link.string());
    EXPECT_EQ(answer.rfind("Ergebnisdatei au\xdf"
                           "erhalb",
                           0),
              0u)
        << answer;
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(SimExchangeTest, QueryOnAnotherDatabaseFolderIsRefused)
{
    // The host only answers queries for the database folder it serves.
    const TQueryResult result = RunQuery("SELECT * FROM Setup", (m_temp.path() / "other").string());
    EXPECT_EQ(result.error.rfind("Error: Diese Datenbank ist nicht ge\xf6"
                                 "ffnet",
                                 0),
              0u)
        << result.error;
}

TEST_F(SimExchangeTest, ServesManyClientsOneAfterAnotherWithoutLeakingDescriptors)
{
    // Counts the entries of /proc/<pid>/fd, the descriptors the SimProcess holds, which works on
    // Linux only.
    const auto openDescriptors = [this] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(m_sim->pid()) + "/fd"))
            ++count;
        return count;
    };
    // One request goes out before the baseline is taken, so descriptors the server opens only once
    // are already counted.
    ASSERT_EQ(send("DBPATH"), fs::canonical(m_database).string() + "/");
    const std::size_t before = openDescriptors();
    // 200 rounds of one command and one query each, so a leak would add hundreds of descriptors.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(send("SERVERPROCESS").substr(0, 10), "KMR-TEST-A");
        const TQueryResult result = RunQuery("SELECT ID FROM Auftraege", m_database.string());
        ASSERT_EQ(result.error, "");
    }
    // The server may still be closing the last client's end when the count is taken; a leak shows as
    // one descriptor per client.
    EXPECT_LE(openDescriptors(), before + 1);
}

TEST_F(SimExchangeTest, StopRemovesTheDiscoveryLineAndThePipe)
{
    // While running, the discovery file lists exactly this pipe name.
    EXPECT_EQ(ReadDiscoveryFile(), std::vector<std::string>{"KMR-TEST-A"});
    EXPECT_EQ(m_sim->terminate(), 0);
    // After stopping, the discovery file is empty and the pipe entry under pipes is gone.
    EXPECT_TRUE(ReadDiscoveryFile().empty());
    EXPECT_FALSE(fs::exists(programTempFolder() / "pipes" / "KMR-TEST-A"));
    TIPCResult result;
    (void)SendCommandOnce("DBPATH", "KMR-TEST-A", {}, result);
    // A command sent to the old pipe gets no answer.
    EXPECT_FALSE(result.answered);
}

} // namespace
