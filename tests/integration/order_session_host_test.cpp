// The order session against a real Kalmora stand-in: the editor's load, and the re-activation that a second
// start asks for, for the same order and for another one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/folder_end.h"
#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "session/order_session.h"
#include "sim_process.h"
#include "support/file_text.h"
#include "writer/billing_block.h"

namespace fs = std::filesystem;

namespace {

// Changes Kalmora's order ID in the stand-in's database: every occurrence of from becomes to.
void changeOrder(const fs::path& database, int id, const std::string& from, const std::string& to)
{
    // Each order is one JSON file under orders in the database folder, named by its ID.
    const fs::path file = database / "orders" / (std::to_string(id) + ".json");
    std::string text = fileText(file);
    // Fails the test when from is absent, so a typo cannot silently leave the file unchanged.
    ASSERT_NE(text.find(from), std::string::npos) << from;
    // The search resumes after the inserted text, so a to that contains from is not replaced
    // again; for example, RE-2024-0043 to RE-2024-0050 replaces each occurrence exactly once.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    // Truncating rewrite, so the file shrinks when to is shorter than from, as with dropLuid's
    // empty replacement.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The order as an older Kalmora database writes it: without "LUID".
void dropLuid(const fs::path& database, int id)
{
    // The exact text including its leading comma, so removing it leaves valid JSON; for id 42 the
    // value is {6F1D2C1E-5A47-4B7B-9C1E-2A0B42000042}, the same LUID InstanceNameFromTheOpenOrder
    // expects.
    const std::string luid =
        std::string(",\"LUID\":\"{6F1D2C1E-5A47-4B7B-9C1E-2A0B420000") + std::to_string(id) + "}\"";
    changeOrder(database, id, luid, "");
}

class OrderSessionHostTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing the current host pipe means no session reuses a pipe left by an earlier test.
        ASSERT_TRUE(initSimDatabaseFolder(m_database));
        setCurrentHostPipe("");
    }
    // Cleared again so that no later test finds the pipe of a SimProcess that is gone.
    void TearDown() override { setCurrentHostPipe(""); }

    // Files that Kalmora answered with and that nobody deleted (the discovery file aside).
    [[nodiscard]] static std::size_t answerFilesLeft()
    {
        // rfind at position 0 is a prefix test, so every file whose name starts with
        // kDiscoveryFileName is left out of the count.
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(programTempFolder()))
            if (entry.is_regular_file() && entry.path().filename().string().rfind(kDiscoveryFileName, 0) != 0)
                ++count;
        return count;
    }

    // Declared first because m_database is built from its path.
    PrivateTempFolder m_temp;
    fs::path m_database = m_temp.path() / "db";
};

TEST_F(OrderSessionHostTest, LoadsTheOpenOrderWithItsBillingReferences)
{
    // The third argument is the order the SimProcess has open at start, here 42.
    SimProcess sim(m_database, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    OrderSession session;
    session.loadFromHost();

    // The database folder keeps its trailing separator, and the caption is built from that same
    // string.
    EXPECT_EQ(session.databaseFolder(), m_database.string() + "/");
    EXPECT_EQ(session.caption(), "XRechnung Datenbank: " + m_database.string() + "/");
    // Files for order 42 go to XRE.Files/42 inside the database folder.
    EXPECT_EQ(session.orderFolder(), m_database / "XRE.Files" / "42");
    EXPECT_EQ(session.form().slots[kSlotOrderReference], "B-2024-17");
    // The billing query yields two earlier invoices for order 42.
    EXPECT_EQ(billingTable().size(), 2u);
    EXPECT_TRUE(fs::exists(session.orderFile())); // kept while the window lives
    const GenerateOutcome outcome = session.generate();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    // The generated invoice lands in the order folder.
    EXPECT_EQ(outcome.invoiceFile.parent_path(), m_database / "XRE.Files" / "42");
}

TEST_F(OrderSessionHostTest, ReloadsTheSameOrderAndIgnoresAnother)
{
    SimProcess sim(m_database, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    OrderSession session;
    session.loadFromHost();
    // Remembered so the test can show that a start for another order does not replace the loaded
    // one.
    const std::string luid = (*session.order().Order())["LUID"].asText();
    // Typed into a slot before reloading, to check that reloading the same order keeps what the
    // user entered.
    session.form().slots[kSlotOrderReference] = "getippt";

    EXPECT_EQ(session.reload(), ReloadOutcome::SameOrderReloaded);
    EXPECT_EQ(session.form().slots[kSlotOrderReference], "getippt"); // typed text survives
    EXPECT_EQ(billingTable().size(), 2u);

    TIPCResult result;
    // SIMOPEN switches the SimProcess to order 43, the way a second start for another order would.
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-SES", "43", result), "OK");
    EXPECT_EQ(session.reload(), ReloadOutcome::OtherOrder);
    // After OtherOrder the session still holds its original order.
    EXPECT_EQ((*session.order().Order())["LUID"].asText(), luid);
    // Order 43 has no earlier invoices; this window's final invoice keeps its own.
    EXPECT_EQ(billingTable().size(), 2u);
    EXPECT_EQ(answerFilesLeft(), 1u); // only the session's own order file
}

TEST_F(OrderSessionHostTest, ReloadOfARenumberedOrderNamesTheFilesAfterTheNewNumber)
{
    // Order 43 has invoice number RE-2024-0043, and the invoice file name carries it in lower
    // case.
    SimProcess sim(m_database, "KMR-SES", 43);
    ASSERT_TRUE(sim.ready());
    OrderSession session;
    session.loadFromHost();
    const fs::path oldFile = session.invoiceFile();
    ASSERT_NE(oldFile.filename().string().find("re-2024-0043"), std::string::npos);

    // Kalmora renumbers the open order; the same "LUID" and "ID", so it is still this window's order.
    changeOrder(m_database, 43, "RE-2024-0043", "RE-2024-0050");
    EXPECT_EQ(session.reload(), ReloadOutcome::SameOrderReloaded);
    // The renamed invoice stays in the same folder, since the order ID did not change.
    EXPECT_EQ(session.invoiceFile().parent_path(), oldFile.parent_path());
    EXPECT_NE(session.invoiceFile().filename().string().find("re-2024-0050"), std::string::npos)
        << session.invoiceFile();
    // The hint label must show the new number and must no longer show the old one.
    EXPECT_NE(session.hintLabel().find("RE-2024-0050"), std::string::npos) << session.hintLabel();
    EXPECT_EQ(session.hintLabel().find("RE-2024-0043"), std::string::npos) << session.hintLabel();

    const GenerateOutcome outcome = session.generate();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.invoiceFile, session.invoiceFile());
    // The XML ID drops the first three characters of RE-2024-0050, matching the prefix length 3
    // that the Setup table holds under ident 15004.
    EXPECT_NE(fileText(outcome.invoiceFile).find("<cbc:ID>2024-0050</cbc:ID>"), std::string::npos);
    // The read-me file in the order folder must name the invoice file that was actually written.
    const std::string readMe = fileText(session.orderFolder() / "lesen!.txt");
    EXPECT_NE(readMe.find(outcome.invoiceFile.filename().string()), std::string::npos) << readMe;
}

TEST_F(OrderSessionHostTest, OrdersWithoutLuidAreKeptApartByTheirId)
{
    // Both orders lose their LUID before the SimProcess starts, so it serves them without one.
    dropLuid(m_database, 42);
    dropLuid(m_database, 43);
    SimProcess sim(m_database, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    // Probes the instance name of the order open at that moment, first 42 and then 43.
    const std::string name42 = probeInstanceName();
    TIPCResult result;
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-SES", "43", result), "OK");
    const std::string name43 = probeInstanceName();
    // Without a LUID the name comes from the ID and the database, so different IDs give different
    // names.
    EXPECT_NE(name42, name43);
    EXPECT_TRUE(name42.starts_with("ID42-") && name42.ends_with("XRECHNUNG")) << name42;
    EXPECT_TRUE(name43.starts_with("ID43-") && name43.ends_with("XRECHNUNG")) << name43;
    // Probing leaves no answer files behind.
    EXPECT_EQ(answerFilesLeft(), 0u);

    // An editor of order 42 asked by a start for order 43 keeps its order, folder and file name.
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-SES", "42", result), "OK");
    OrderSession session;
    session.loadFromHost();
    const fs::path invoiceFile = session.invoiceFile();
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-SES", "43", result), "OK");
    // A start for order 43 does not take over this session; it keeps the ID and invoice file of
    // order 42.
    EXPECT_EQ(session.reload(), ReloadOutcome::OtherOrder);
    EXPECT_EQ((*session.order().Order())["ID"].asInteger(), 42);
    EXPECT_EQ(session.invoiceFile(), invoiceFile);
    // refillAutoFields also checks the order and refuses to refill from order 43.
    EXPECT_EQ(session.refillAutoFields(), RefillOutcome::OtherOrder);
    EXPECT_EQ((*session.order().Order())["ID"].asInteger(), 42);
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-SES", "42", result), "OK");
    // Back on order 42, the session recognizes its order by its ID alone.
    EXPECT_EQ(session.reload(), ReloadOutcome::SameOrderReloaded);
}

TEST_F(OrderSessionHostTest, RefillOverwritesFromKalmoraOnlyForTheSameOrder)
{
    // The auto-fill settings map ContractDocumentReference to Info1, which for order 42 yields
    // B-2024-17.
    std::ofstream(m_database / "XRE.Files" / "auto.json") << R"({"ContractDocumentReference":"Info1"})";
    SimProcess sim(m_database, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    OrderSession session;
    session.loadFromHost();
    EXPECT_EQ(session.form().slots[kSlotContractReference], "B-2024-17"); // empty, so filled on load
    session.form().slots[kSlotContractReference] = "getippt";

    // Refill overwrites the typed text even though OverwriteFilled stays false, because the host
    // still has the same order open.
    EXPECT_EQ(session.refillAutoFields(), RefillOutcome::Refilled);
    EXPECT_EQ(session.form().slots[kSlotContractReference], "B-2024-17");
    EXPECT_FALSE(session.autoFill().OverwriteFilled);

    session.form().slots[kSlotContractReference] = "getippt";
    TIPCResult result;
    ASSERT_EQ(SendCommandOnce("SIMOPEN", "KMR-SES", "43", result), "OK");
    // Once the host has switched to 43, the refill is refused and the typed value remains.
    EXPECT_EQ(session.refillAutoFields(), RefillOutcome::OtherOrder);
    EXPECT_EQ(session.form().slots[kSlotContractReference], "getippt");
    EXPECT_EQ(answerFilesLeft(), 1u);
}

TEST_F(OrderSessionHostTest, RefillWithoutKalmoraFailsAndChangesNothing)
{
    std::ofstream(m_database / "XRE.Files" / "auto.json") << R"({"ContractDocumentReference":"Info1"})";
    OrderSession session;
    {
        // The SimProcess lives only inside this block, so afterwards the host is gone while the
        // session stays loaded.
        SimProcess sim(m_database, "KMR-SES", 42);
        ASSERT_TRUE(sim.ready());
        session.loadFromHost();
    }
    session.form().slots[kSlotContractReference] = "getippt";
    // Without a host the refill fails, the typed slot is kept, and the loaded order is still
    // valid.
    EXPECT_EQ(session.refillAutoFields(), RefillOutcome::Failed);
    EXPECT_EQ(session.form().slots[kSlotContractReference], "getippt");
    EXPECT_TRUE(session.order().IsValid());
}

TEST_F(OrderSessionHostTest, ReloadWithoutKalmoraChangesNothing)
{
    OrderSession session;
    {
        SimProcess sim(m_database, "KMR-SES", 42);
        ASSERT_TRUE(sim.ready());
        session.loadFromHost();
    }
    // A failed reload keeps both the billing rows and the order.
    EXPECT_EQ(session.reload(), ReloadOutcome::Failed);
    EXPECT_EQ(billingTable().size(), 2u);
    EXPECT_TRUE(session.order().IsValid());
}

TEST_F(OrderSessionHostTest, TheOrderFileGoesWithTheSession)
{
    SimProcess sim(m_database, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    fs::path orderFile;
    {
        OrderSession session;
        session.loadFromHost();
        orderFile = session.orderFile();
        ASSERT_TRUE(fs::exists(orderFile));
    }
    // Destroying the session deleted its order file, and no answer files remain.
    EXPECT_FALSE(fs::exists(orderFile));
    EXPECT_EQ(answerFilesLeft(), 0u);
}

TEST_F(OrderSessionHostTest, InstanceNameComesFromTheOpenOrder)
{
    SimProcess sim(m_database, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    // With a LUID, the name is that LUID followed by XRECHNUNG.
    EXPECT_EQ(probeInstanceName(), "{6F1D2C1E-5A47-4B7B-9C1E-2A0B42000042}XRECHNUNG");
    EXPECT_EQ(answerFilesLeft(), 0u);
}

// Kalmora reports its database folder in UTF-16; a name that Windows-1252 cannot hold arrives with '?' and
// would name a folder that does not exist. The load says so instead of failing at a query.
TEST_F(OrderSessionHostTest, ADatabaseFolderNameOutsideWindows1252IsRefusedWithTheReason)
{
    const fs::path omega = m_temp.path() / "\xce\xa9mega";
    // After the rename, the SimProcess serves the renamed folder.
    fs::rename(m_database, omega);
    SimProcess sim(omega, "KMR-SES", 42);
    ASSERT_TRUE(sim.ready());
    OrderSession session;
    try {
        session.loadFromHost();
        FAIL() << "no error";
    } catch (const EKMError& error) {
        // The message shows the folder the way the host reported it, with ? in place of the
        // character and a trailing separator.
        EXPECT_EQ(std::string(error.what()),
                  "Der Datenbankordner " + m_temp.path().string() +
                      "/?mega/ kann nicht benutzt werden: sein Name enth\xe4lt Zeichen au\xdf"
                      "erhalb von Windows-1252 (hier als ? gezeigt). Benennen Sie den Ordner um.");
    }
    // A refused load leaves the session unloaded.
    EXPECT_FALSE(session.isLoaded());
}

TEST(OrderSessionWithoutKalmoraTest, LoadSaysKalmoraIsNotReachableAndTheNameIsFixed)
{
    PrivateTempFolder temp;
    // With no pipe set and no SimProcess running, the load finds no host.
    setCurrentHostPipe("");
    OrderSession session;
    try {
        session.loadFromHost();
        FAIL() << "no error";
    } catch (const EKMError& error) {
        EXPECT_STREQ(error.what(), "Kalmora nicht erreichbar!");
    }
    // Without a reachable host, the instance name falls back to a fixed value.
    EXPECT_EQ(probeInstanceName(), "F5765BA7-BE6E-4B20-83FB-5A11EB8404CA");
}

TEST(InstanceNameTest, BackslashesAreRemoved)
{
    PrivateTempFolder temp;
    const fs::path file = temp.path() / "o.json";
    // In JSON, a\\b\\\\c is a, b and c separated by one and then two backslashes, and every
    // backslash is dropped from the name.
    std::ofstream(file) << R"({"Order":[{"ID":1,"LUID":"a\\b\\\\c","Adress":[{}],"Parts":[]}]})";
    TKMJSONObject order;
    order.Load(file, false);
    ASSERT_TRUE(order.IsValid());
    EXPECT_EQ(InstanceName(order), "abcXRECHNUNG");
}

// The instance name of an order with these fields in a database folder.
std::string nameOf(const fs::path& folder, const std::string& orderFields, const std::string& database)
{
    const fs::path file = folder / "o.json";
    // Wraps the given fields in a minimal order with one empty address and no parts, truncating
    // the file on each call.
    std::ofstream(file, std::ios::trunc) << R"({"Order":[{)" << orderFields << R"(,"Adress":[{}],"Parts":[]}]})";
    TKMJSONObject order;
    order.Load(file, false);
    EXPECT_TRUE(order.IsValid());
    // The database argument only matters when the order has no usable LUID, as the checks below
    // show.
    return InstanceName(order, database);
}

TEST(InstanceNameTest, AnOrderWithoutLuidIsNamedByItsIdAndDatabase)
{
    PrivateTempFolder temp;
    const std::string database = "C:\\Kalmora\\Datenbanken\\Firma mit einem sehr langen Namen\\DB";
    const std::string name = nameOf(temp.path(), R"("ID":42)", database);
    // The long database path is reduced so that the name stays under 40 characters and holds no
    // backslash.
    EXPECT_TRUE(name.starts_with("ID42-") && name.ends_with("XRECHNUNG")) << name;
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_LT(name.size(), 40u); // a mutex name, however long the database folder
    // An empty LUID counts as none, and a trailing separator on the folder leaves the name
    // unchanged.
    EXPECT_EQ(nameOf(temp.path(), R"("ID":42,"LUID":"")", withFolderEnd(database)), name);
    EXPECT_NE(nameOf(temp.path(), R"("ID":43)", database), name);
    // The same ID in another database gives another name.
    EXPECT_NE(nameOf(temp.path(), R"("ID":42)", database + "2"), name);
    // An order with "LUID" keeps its name, wherever its database is.
    EXPECT_EQ(nameOf(temp.path(), R"("ID":42,"LUID":"{A}")", database), "{A}XRECHNUNG");
}

} // namespace
