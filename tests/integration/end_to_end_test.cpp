// The road of one order without the editor window: the Kalmora stand-in starts `xrechnung-cli --host`, which
// finds its Kalmora, loads the order with its billing references and writes the XRechnung file; the official
// rules of the conformance kit judge the file.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "sim_process.h"
#include "support/conformance_kit.h"
#include "support/file_text.h"

namespace fs = std::filesystem;

namespace {

// Overlapping matches count too, because each search restarts one past the last hit: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each test gets its own temporary folder and a fresh simulated database in its db subfolder;
// SetUp fails the test if the folder cannot be prepared.
class EndToEndTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(initSimDatabaseFolder(m_database)); }

    // The stand-in with the order open starts the generator; returns the path the generator printed.
    fs::path generateThroughTheStandIn(long long order)
    {
        SimProcess sim(m_database, "KMR-E2E", order, {XRECHNUNG_CLI_PATH, "--host"});
        EXPECT_TRUE(sim.ready());
        const std::string output = sim.readAll();
        EXPECT_EQ(sim.wait(), 0) << output;
        EXPECT_TRUE(ReadDiscoveryFile().empty());
        // The generator prints only the invoice path, so trailing CR and LF are cut to leave a
        // usable path.
        std::string path = output;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        return path;
    }

    // Runs the conformance kit on the file; skipped (or failed under CI) when the kit is not there.
    void expectValid(const fs::path& invoice)
    {
        // The report goes into the test's private folder and disappears with it.
        const KitRun run = runConformanceKit({invoice}, m_temp.path() / "report.txt");
        SKIP_WITHOUT_CONFORMANCE_KIT(run);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(invoice.string() + ": valid"), std::string::npos) << run.output;
    }

    // Only files the generator may leave behind are counted. A name that starts with
    // kDiscoveryFileName belongs to the running instances; rfind(…, 0) is 0 only for such a
    // prefix.
    [[nodiscard]] std::size_t filesInTempFolder() const
    {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(programTempFolder()))
            if (entry.is_regular_file() && entry.path().filename().string().rfind(kDiscoveryFileName, 0) != 0)
                ++count;
        return count;
    }

    PrivateTempFolder m_temp;
    // m_temp is declared before m_database, and members are built in declaration order, so
    // m_temp.path() exists when this path is formed.
    fs::path m_database = m_temp.path() / "db";
};

// This exact text is expected in the invoice: CR LF line ends, the given indentation, a blank line
// between the two references, and the earlier invoices in ascending order.
constexpr const char* kBillingReferences = "<cac:BillingReference>\r\n"
                                           "      <cac:InvoiceDocumentReference>\r\n"
                                           "         <cbc:ID>2024-0017</cbc:ID>\r\n"
                                           "         <cbc:IssueDate>2024-02-01</cbc:IssueDate>\r\n"
                                           "      </cac:InvoiceDocumentReference>\r\n"
                                           "   </cac:BillingReference>\r\n"
                                           "\r\n"
                                           "<cac:BillingReference>\r\n"
                                           "      <cac:InvoiceDocumentReference>\r\n"
                                           "         <cbc:ID>2024-0023</cbc:ID>\r\n"
                                           "         <cbc:IssueDate>2024-04-03</cbc:IssueDate>\r\n"
                                           "      </cac:InvoiceDocumentReference>\r\n"
                                           "   </cac:BillingReference>\r\n";

// The allowance reason names both earlier invoices, each with its issue date in day-first form in
// brackets.
constexpr const char* kAllowanceReason = "<cbc:AllowanceChargeReason>Vorausgegangene Rechnungen 2024-0017 "
                                         "[01.02.2024] 2024-0023 [03.04.2024]</cbc:AllowanceChargeReason>";

// The final invoice 42 carries its info lines as a component stream, 44 as comma-separated rows; both
// point to the advance invoices 17 and 23 (and to a delivery note and a draft, which the query leaves out).
class FinalInvoiceTest : public EndToEndTest, public testing::WithParamInterface<long long>
{
};

TEST_P(FinalInvoiceTest, GeneratedFromTheStandInWithBillingReferencesAndPassesTheOfficialRules)
{
    const fs::path invoice = generateThroughTheStandIn(GetParam());
    ASSERT_TRUE(fs::is_regular_file(invoice)) << invoice;
    EXPECT_EQ(invoice.parent_path(), fs::canonical(m_database) / "XRE.Files" / std::to_string(GetParam()));

    const std::string text = fileText(invoice);
    // The expected ID is a fixed prefix ending in "00" plus the order number, so order 42 gives an
    // ID ending in "0042"; this works only for two-digit orders.
    EXPECT_NE(text.find(std::string("<cbc:ID>2024-00") + std::to_string(GetParam()) + "</cbc:ID>"),
              std::string::npos); // the invoice number without Kalmora's prefix "SR-"
    // Type code 877 marks the final invoice; the plain invoice test expects 380.
    EXPECT_NE(text.find("<cbc:InvoiceTypeCode>877</cbc:InvoiceTypeCode>"), std::string::npos);
    EXPECT_NE(text.find(kBillingReferences), std::string::npos) << text;
    // Exactly two references, so neither the delivery note nor the draft gains one.
    EXPECT_EQ(occurrences(text, "<cac:BillingReference>"), 2u);
    EXPECT_NE(text.find(kAllowanceReason), std::string::npos) << text;
    // The payable amount is the one left after the allowance for the earlier invoices.
    EXPECT_NE(text.find("<cbc:PayableAmount currencyID=\"EUR\">595.00</cbc:PayableAmount>"), std::string::npos);
    // The order file that Kalmora wrote for the generator is gone; so are the query results.
    EXPECT_EQ(filesInTempFolder(), 0u);

    // The kit runs last, so every file check above still runs when the kit is missing and the rest
    // is skipped.
    expectValid(invoice);
}

INSTANTIATE_TEST_SUITE_P(Orders, FinalInvoiceTest, testing::Values(42LL, 44LL),
                         [](const auto& info) { return "order_" + std::to_string(info.param); });

TEST_F(EndToEndTest, PlainInvoiceAfterChangingTheOpenOrderHasNoBillingReferences)
{
    SimProcess sim(m_database, "KMR-E2E");
    ASSERT_TRUE(sim.ready());
    TIPCResult result;
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-E2E", "43", result), "OK");

    // Started from here (not by the stand-in), the generator falls back on the only running instance.
    ChildProcess cli({XRECHNUNG_CLI_PATH, "--host"}, true);
    std::string output = cli.readAll();
    ASSERT_EQ(cli.wait(), 0) << output;
    // Only LF is cut here, unlike generateThroughTheStandIn, which also cuts CR.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    const fs::path invoice = output;
    EXPECT_EQ(invoice.parent_path().filename(), "43");
    const std::string text = fileText(invoice);
    // No billing reference and no allowance: an AllowanceCharge element opening straight onto a
    // false ChargeIndicator would be a deduction.
    EXPECT_EQ(text.find("BillingReference"), std::string::npos);
    EXPECT_EQ(text.find("AllowanceCharge>\r\n<cbc:ChargeIndicator>false"), std::string::npos);
    EXPECT_NE(text.find("<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"), std::string::npos);
    EXPECT_NE(text.find("<cbc:ID>2024-0043</cbc:ID>"), std::string::npos);

    expectValid(invoice);
}

TEST_F(EndToEndTest, BillingErrorIsReportedWithKalmorasText)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_database / "kalmora.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE Auftraege", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    SimProcess sim(m_database, "KMR-E2E");
    ASSERT_TRUE(sim.ready());

    ChildProcess cli({XRECHNUNG_CLI_PATH, "--host"}, true);
    EXPECT_EQ(cli.readAll(), "Error: no such table: Auftraege\n");
    EXPECT_EQ(cli.wait(), 1);
    // A failed run must not leave lesen!.txt in the folder of order 42.
    EXPECT_FALSE(fs::exists(m_database / "XRE.Files" / "42" / "lesen!.txt"));
    EXPECT_EQ(filesInTempFolder(), 0u); // order file and query results deleted also after the failure
}

// Without Kalmora the command line writes the invoice that the road through Kalmora writes, given Kalmora's
// prefix length; a final invoice whose earlier invoices only Kalmora knows is refused with the way to get it.
TEST_F(EndToEndTest, BothRoadsWriteTheSameInvoice)
{
    SimProcess sim(m_database, "KMR-E2E");
    ASSERT_TRUE(sim.ready());
    TIPCResult result;
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-E2E", "43", result), "OK");
    const fs::path throughKalmora = m_temp.path() / "kalmora.xml";
    // With --out the host road writes to the given file instead of the order folder.
    ChildProcess host({XRECHNUNG_CLI_PATH, "--host", "--out", throughKalmora.string()}, true);
    const std::string hostOutput = host.readAll();
    ASSERT_EQ(host.wait(), 0) << hostOutput;

    const fs::path withoutKalmora = m_temp.path() / "ohne.xml";
    // The file road reads the database and the order JSON directly. --prefix-length 3 is the
    // length of Kalmora's "SR-" prefix, which is cut from the invoice number.
    ChildProcess files({XRECHNUNG_CLI_PATH, "--db", m_database.string(), "--order",
                        (m_database / "orders" / "43.json").string(), "--prefix-length", "3", "--out",
                        withoutKalmora.string()},
                       true);
    const std::string filesOutput = files.readAll();
    ASSERT_EQ(files.wait(), 0) << filesOutput;
    // Both roads must produce byte-identical files.
    EXPECT_EQ(fileText(withoutKalmora), fileText(throughKalmora));
    EXPECT_NE(fileText(withoutKalmora).find("<cbc:ID>2024-0043</cbc:ID>"), std::string::npos);

    ChildProcess finalInvoice({XRECHNUNG_CLI_PATH, "--db", m_database.string(), "--order",
                               (m_database / "orders" / "42.json").string(), "--prefix-length", "3"},
                              true);
    // The info lines name orders 17, 23, 31 and 35, but only Kalmora knows which of them count as
    // earlier invoices, so the file road refuses and points to --host.
    EXPECT_EQ(finalInvoice.readAll(),
              "Der Auftrag verweist in seinen Info-Zeilen auf die Auftr\xc3\xa4ge 17,23,31,35; welche davon als "
              "fr\xc3\xbchere Rechnungen abgezogen werden, wei\xc3\x9f nur Kalmora. Erzeugen Sie diese Rechnung mit "
              "--host aus Kalmora heraus.\n");
    EXPECT_EQ(finalInvoice.wait(), 1);
    EXPECT_FALSE(fs::exists(m_database / "XRE.Files" / "42" / "lesen!.txt"));
}

// A Leitweg-ID that only the order carries reaches the file through the auto sources, as in the editor, also
// when the file goes elsewhere (--out), which saves no record.
class HostAutoSourceTest : public EndToEndTest, public testing::WithParamInterface<bool>
{
};

TEST_P(HostAutoSourceTest, HostModeAppliesTheAutoSources)
{
    // The Leitweg-ID moves from the setup file into the order's empty Info2 field; the ASSERTs
    // make sure the replaced texts exist, so each edit really happens.
    const fs::path orderFile = m_database / "orders" / "43.json";
    std::string order = fileText(orderFile);
    const std::string emptyInfo = "\"Info2\":\"\"";
    ASSERT_NE(order.find(emptyInfo), std::string::npos);
    order.replace(order.find(emptyInfo), emptyInfo.size(), "\"Info2\":\"04011000-1234512345-06\"");
    std::ofstream(orderFile, std::ios::binary) << order;
    const fs::path setupFile = m_database / "XRE.Files" / "43" / "setup" / "setup.json";
    std::string setup = fileText(setupFile);
    const std::string leitweg = "\"BuyerReference\":\"04011000-1234512345-06\"";
    ASSERT_NE(setup.find(leitweg), std::string::npos);
    setup.replace(setup.find(leitweg), leitweg.size(), "\"BuyerReference\":\"\"");
    std::ofstream(setupFile, std::ios::binary) << setup;
    // auto.json maps BuyerReference to the order field Info2, the only place the ID is now found.
    std::ofstream(m_database / "XRE.Files" / "auto.json", std::ios::binary) << R"({"BuyerReference":"Info2"})";

    const bool withOut = GetParam();
    std::vector<std::string> launch = {XRECHNUNG_CLI_PATH, "--host"};
    if (withOut)
        launch.insert(launch.end(), {"--out", (m_temp.path() / "r.xml").string()});
    SimProcess sim(m_database, "KMR-E2E", 43, launch);
    ASSERT_TRUE(sim.ready());
    std::string output = sim.readAll();
    ASSERT_EQ(sim.wait(), 0) << output;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    const fs::path invoice = output;
    EXPECT_NE(fileText(invoice).find("<cbc:BuyerReference>04011000-1234512345-06</cbc:BuyerReference>"),
              std::string::npos);
    // Only a run into the order folder saves the setup record with the auto-filled BuyerReference;
    // with --out the setup keeps its emptied value.
    EXPECT_EQ(fileText(setupFile).find(leitweg) != std::string::npos, !withOut);
    expectValid(invoice);
}

INSTANTIATE_TEST_SUITE_P(All, HostAutoSourceTest, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithOut" : "IntoTheOrderFolder"); });

struct RefusedOrderCase
{
    const char* name;
    const char* orderJson;
    const char* message;
};
// PrintTo makes gtest print a failing case by its name instead of by its bytes.
void PrintTo(const RefusedOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// ID 0 stands for an order that was never saved, and PrintUID "-1" for one without a number; each
// draws its own message from the editor.
const RefusedOrderCase kRefusedOrders[] = {
    {"never_saved", R"({"NettoPrices":true,"Order":[{"ID":0,"PrintUID":"7","Adress":[{}],"Parts":[]}]})",
     "Speichern Sie erst in Kalmora den Auftrag\n"},
    {"without_number", R"({"NettoPrices":true,"Order":[{"ID":50,"PrintUID":"-1","Adress":[{}],"Parts":[]}]})",
     "Speichern Sie vorher den Auftrag in Kalmora.\n"},
};

class RefusedOrderTest : public EndToEndTest, public testing::WithParamInterface<RefusedOrderCase>
{
};

TEST_P(RefusedOrderTest, LoadStopsWithTheEditorsMessage)
{
    std::ofstream(m_database / "orders" / "50.json", std::ios::binary) << GetParam().orderJson;
    SimProcess sim(m_database, "KMR-E2E");
    ASSERT_TRUE(sim.ready());
    TIPCResult result;
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-E2E", "50", result), "OK");

    ChildProcess cli({XRECHNUNG_CLI_PATH, "--host"}, true);
    EXPECT_EQ(cli.readAll(), GetParam().message);
    EXPECT_EQ(cli.wait(), 1);
    EXPECT_EQ(filesInTempFolder(), 0u);
}

INSTANTIATE_TEST_SUITE_P(All, RefusedOrderTest, testing::ValuesIn(kRefusedOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostModeWithoutKalmoraTest, ReportsThatKalmoraIsNotReachable)
{
    PrivateTempFolder temp;
    ChildProcess cli({XRECHNUNG_CLI_PATH, "--host"}, true);
    EXPECT_EQ(cli.readAll(), "Kalmora nicht erreichbar!\n");
    EXPECT_EQ(cli.wait(), 1);
}

// A stand-in that cannot make its sockets says why, not only an error number.
TEST(StandInTest, AnUnusableTemporaryFolderIsNamedWithItsReason)
{
    PrivateTempFolder temp;
    std::ofstream(temp.path() / ("KMTempDir-" + std::to_string(::geteuid()))) << "kein Ordner";
    const fs::path database = temp.path() / "db";
    ASSERT_TRUE(initSimDatabaseFolder(database));
    ChildProcess sim({KALMORA_SIM_PATH, "serve", "--db", database.string(), "--pipe", "KMR-E2E"}, true);
    const std::string output = sim.readAll();
    // Exit code 2 is the same one a refused pipe name gives in the discovery tests.
    EXPECT_EQ(sim.wait(), 2);
    EXPECT_NE(output.find("kalmora-sim: pipe KMR-E2E cannot be offered (error "), std::string::npos) << output;
    EXPECT_NE(output.find("ist kein Ordner."), std::string::npos) << output;
}

TEST(HostModeWithoutKalmoraTest, UnknownArgumentIsAUsageError)
{
    PrivateTempFolder temp;
    // --db cannot be combined with --host; the usage error names --host and exits with 2.
    ChildProcess cli({XRECHNUNG_CLI_PATH, "--host", "--db", "x"}, true);
    EXPECT_NE(cli.readAll().find("--host"), std::string::npos);
    EXPECT_EQ(cli.wait(), 2);
}

} // namespace
