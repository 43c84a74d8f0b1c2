/*
 * Exercises the order session against a copy of the sample database in a scratch folder: loading
 * an order and the refusals a load raises, generating an invoice with its side files, writing to
 * one given path only, the lines added to the notes afterwards, copy and paste of a record, and
 * which answered files may be deleted. The fixture makes the scratch folder TMPDIR and installs a
 * fixed clock before each test, then restores both. A session is used in order: load, then edit
 * the form, then generate or generateTo, then finishGenerate.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "common/date_value.h"
#include "common/file_routines.h"
#include "common/local_clock.h"
#include "common/temp_folder.h"
#include "model/setup_paths.h"
#include "session/answered_file.h"
#include "session/order_session.h"
#include "support/file_text.h"
#include "support/order_file.h"
#include "support/scratch_folder.h"
#include "writer/billing_block.h"
#include "writer/header_block.h"
#include "writer/invoice_number.h"

namespace fs = std::filesystem;

namespace {

// Every test here runs with this clock, so the timestamped note lines expected below come out the
// same on each run.
TDateTime fixedNow()
{
    return encodeDateTime(2026, 12, 13, 18, 5, 9);
}

// The sample database and orders of examples/, copied into a scratch folder that is also TMPDIR.
class OrderSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saves any TMPDIR the process had before setenv overwrites it, so TearDown can restore
        // it, or unset it when there was none.
        if (const char* previous = std::getenv("TMPDIR"))
            m_previousTmp = previous;
        ::setenv("TMPDIR", m_folder.path().c_str(), 1);
        // Each test works on a fresh recursive copy of the sample database, so generated files and
        // saved records never reach the examples folder.
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database(), fs::copy_options::recursive);
        setClockForTesting(fixedNow);
    }
    void TearDown() override
    {
        // Undone in reverse order to SetUp: the clock hook first, then TMPDIR.
        setClockForTesting(nullptr);
        if (m_previousTmp)
            ::setenv("TMPDIR", m_previousTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Has no trailing slash, while the session reports its database folder with one appended;
    // databaseText is the string form that loadFromFiles takes.
    [[nodiscard]] fs::path database() const { return m_folder.path() / "database"; }
    [[nodiscard]] std::string databaseText() const { return database().string(); }
    [[nodiscard]] static fs::path sampleOrder(int id)
    {
        return fs::path(XR_SOURCE_DIR) / "examples" / "orders" / ("order-" + std::to_string(id) + ".json");
    }
    // Writes the JSON to order0.json, order1.json and so on, numbered by m_counter, so a test that
    // builds several orders gets a separate file for each.
    fs::path orderFile(const std::string& json)
    {
        const fs::path path = m_folder.path() / ("order" + std::to_string(m_counter++) + ".json");
        writeFile(path, json);
        return path;
    }

    ScratchFolder m_folder;
    std::optional<std::string> m_previousTmp;
    int m_counter = 0;
};

// After a load, every folder comes from the database folder and the order's ID. The order folder
// is XRE.Files/1001, attachments sit below it, and the caption and file label embed the database
// folder with its added slash. The form's slots start from the customer and seller records.
TEST_F(OrderSessionTest, LoadSetsPathsLabelsAndFields)
{
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1001));

    const fs::path orderFolder = database() / "XRE.Files" / "1001";
    EXPECT_TRUE(session.isLoaded());
    EXPECT_EQ(session.databaseFolder(), databaseText() + "/");
    EXPECT_EQ(session.workFolder(), database() / "XRE.Files");
    EXPECT_EQ(session.orderFolder(), orderFolder);
    EXPECT_EQ(session.attachmentsFolder(), (orderFolder / "attachments").string() + "/");
    EXPECT_EQ(session.invoiceFile(),
              orderFolder / "xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml");
    EXPECT_EQ(session.caption(), "XRechnung Datenbank: " + databaseText() + "/");
    EXPECT_EQ(session.fileLabel(), "Die XRechnung liegt <b>nach</b> Erzeugen hier: <A href=\"x\">" +
                                       orderFolder.string() +
                                       "/</A> , und in der Zwischenablage. <A href=\"z\">Hinweise</A>");
    EXPECT_NE(session.hintLabel().find(" </b>| Felder mit Fehlern sind"), std::string::npos);
    EXPECT_EQ(session.form().slots[kSlotBuyerReference], session.customer().BuyerReference);
    EXPECT_FALSE(session.form().slots[kSlotBuyerReference].empty());
    EXPECT_EQ(session.form().slots[kSlotIBAN], session.seller().IBAN);
    EXPECT_FALSE(session.form().attachments.empty());
}

// The file name is built lowercased from print name, print number and address. Here the escaped
// umlaut becomes one dash, and the comma and space become two, giving m-ller-gmbh--berlin.
TEST_F(OrderSessionTest, InvoiceFileNameTurnsUmlautAndCommaIntoDashes)
{
    const fs::path order = orderFile(orderJson(R"("NettoPrices":true)",
                                               R"("ID":77,"LUID":"L77","PrintName":"Rechnung","PrintUID":"2024-0001")",
                                               R"("adresssmart":"M\u00fcller GmbH, Berlin")", {}));
    OrderSession session;
    session.loadFromFiles(databaseText(), order);
    EXPECT_EQ(session.invoiceFile().filename(), "xrechnung-rechnung-2024-0001-m-ller-gmbh--berlin.xml");
}

// One load that must fail: the text written as the order file and the exact message expected,
// where {order} stands for the order file's path.
struct RefusalCase
{
    const char* name;
    std::string json; // empty: the order file does not exist
    std::string message;
};
// gtest calls this to print a parameter; it shows only the case name.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}
// The cases run from the file level down: a missing file, text that is not JSON, JSON without an
// order, an order of the wrong shape, an order with ID 0 or below, and an order whose print number
// is -1. The last two get a different message.
const RefusalCase kRefusals[] = {
    {"missing_file", "", "Die Auftragsdatei {order} fehlt."},
    {"no_json", "kein JSON", "Die Auftragsdatei {order} enth\xe4lt keinen lesbaren Auftrag von Kalmora."},
    {"no_order", R"({"NettoPrices":true})",
     "Die Auftragsdatei {order} enth\xe4lt keinen lesbaren Auftrag von Kalmora."},
    {"order_is_an_object", R"({"NettoPrices":true,"Order":{"ID":1}})",
     "Die Auftragsdatei {order} enth\xe4lt keinen lesbaren Auftrag von Kalmora."},
    {"never_saved", orderJson("", R"("ID":0,"PrintUID":"7")", "", {}), "Speichern Sie erst in Kalmora den Auftrag"},
    {"negative_id", orderJson("", R"("ID":-3)", "", {}), "Speichern Sie erst in Kalmora den Auftrag"},
    {"without_number", orderJson("", R"("ID":50,"PrintUID":"-1")", "", {}),
     "Speichern Sie vorher den Auftrag in Kalmora."},
};
class LoadRefusalTest : public OrderSessionTest, public testing::WithParamInterface<RefusalCase>
{
};
TEST_P(LoadRefusalTest, StopsWithTheEditorsMessage)
{
    // An empty json means the file is never written, so the path named in the message does not
    // exist.
    const fs::path order = GetParam().json.empty() ? m_folder.path() / "fehlt.json" : orderFile(GetParam().json);
    OrderSession session;
    try {
        session.loadFromFiles(databaseText(), order);
        FAIL() << "no error";
    } catch (const EKMError& error) {
        std::string message = GetParam().message;
        // 7 is the length of {order}. The placeholder is replaced by the full order path before
        // the byte-for-byte comparison.
        if (const auto at = message.find("{order}"); at != std::string::npos)
            message.replace(at, 7, order.string());
        EXPECT_EQ(std::string(error.what()), message);
    }
    // A refused load leaves the session unloaded. For the case whose order has ID 50, it also
    // leaves no order folder behind.
    EXPECT_FALSE(session.isLoaded());
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "50"));
}
INSTANTIATE_TEST_SUITE_P(All, LoadRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& i) { return std::string(i.param.name); });

// A missing database folder is refused with its path as given, without the slash that a successful
// load appends.
TEST_F(OrderSessionTest, AMissingDatabaseFolderIsNamed)
{
    OrderSession session;
    const std::string missing = (m_folder.path() / "gibt-es-nicht").string();
    try {
        session.loadFromFiles(missing, sampleOrder(1001));
        FAIL() << "no error";
    } catch (const EKMError& error) {
        EXPECT_EQ(std::string(error.what()), "Der Datenbankordner " + missing + " fehlt.");
    }
}

TEST_F(OrderSessionTest, AutoSourcesFillOnlyEmptyFieldsOnLoad)
{
    // auto.json maps record fields to order fields: BuyerReference comes from Info1 and
    // ContractDocumentReference from Info2. Such a value fills only a slot that the order's own
    // setup.json leaves empty. So the stored eigen beats K-9, while the buyer reference takes
    // 04011000-1234512345-06.
    writeFile(database() / "XRE.Files" / "auto.json",
              R"({"BuyerReference":"Info1","ContractDocumentReference":"Info2"})");
    const fs::path order = orderFile(
        orderJson(R"("NettoPrices":true)", R"("ID":78,"Info1":"04011000-1234512345-06","Info2":"K-9")", "", {}));
    writeFile(database() / "XRE.Files" / "78" / "setup" / "setup.json", R"({"ContractDocumentReference":"eigen"})");
    OrderSession session;
    session.loadFromFiles(databaseText(), order);
    EXPECT_EQ(session.form().slots[kSlotBuyerReference], "04011000-1234512345-06");
    EXPECT_EQ(session.form().slots[kSlotContractReference], "eigen");
}

TEST_F(OrderSessionTest, GenerateWritesEveryFileAndTheNotes)
{
    // The stored notes end with CRLF. The load drops the final line break, as the next check
    // shows.
    writeFile(database() / "XRE.Files" / "1001" / "setup" / "note.txt", "alte Notiz\r\nzweite Zeile\r\n");
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1001));
    EXPECT_EQ(session.form().notes, "alte Notiz\r\nzweite Zeile");
    session.form().slots[kSlotProjectReference] = "P-neu";
    // Emptied on purpose: generate puts DE back into the slot and into the seller's
    // self.setup.json.
    session.form().slots[kSlotOwnCountryCode] = "";

    const GenerateOutcome outcome = session.generate();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const fs::path orderFolder = database() / "XRE.Files" / "1001";
    EXPECT_EQ(outcome.invoiceFile, session.invoiceFile());
    // Besides the invoice, generate writes a copy xre.xml under XRE in the program's temporary
    // folder, the readme lesen!.txt, the order source in formatted form with a byte-identical
    // .~json twin, and setup.json with the typed project reference.
    const std::string invoice = fileText(outcome.invoiceFile);
    EXPECT_EQ(invoice.rfind("<?xml", 0), 0u);
    EXPECT_NE(invoice.find("<cbc:ID>P-neu</cbc:ID>"), std::string::npos);
    EXPECT_EQ(fileText(programTempFolder() / "XRE" / "xre.xml"), invoice);
    EXPECT_EQ(fileText(orderFolder / "lesen!.txt"),
              "\r\nDie Datei " + outcome.invoiceFile.filename().string() +
                  " enth\xe4lt die XRechnung.\r\n\xdc"
                  "bermitteln Sie diese Datei dem Auftraggeber.\r\n\r\n"
                  "Beachten Sie, das diese Daten unter die gesetzliche Aufbewahrungsfrist fallen.\r\n");
    const std::string source = fileText(orderFolder / "kalmora" / "source.json");
    EXPECT_NE(source.find("R2024-0101"), std::string::npos);
    EXPECT_NE(source.find('\n'), std::string::npos); // formatted
    EXPECT_EQ(fileText(orderFolder / "kalmora" / "source.~json"), source);
    EXPECT_NE(fileText(orderFolder / "setup" / "setup.json").find("\"ProjectReference\":\"P-neu\""), std::string::npos);
    EXPECT_EQ(session.form().slots[kSlotOwnCountryCode], "DE");
    EXPECT_NE(fileText(database() / "XRE.Files" / "self.setup.json").find("\"AdressIdentificationCode\":\"DE\""),
              std::string::npos);

    // Without a mail file, finishGenerate puts one line stamped with the fixed clock above the old
    // notes. It then saves them to note.txt, adding a final CRLF again.
    session.finishGenerate(std::nullopt);
    const std::string expectedNotes =
        "Zuletzt erzeugt: Sonntag, 13. Dezember 2026 [18:05.09]\r\nalte Notiz\r\nzweite Zeile";
    EXPECT_EQ(session.form().notes, expectedNotes);
    EXPECT_EQ(fileText(orderFolder / "setup" / "note.txt"), expectedNotes + "\r\n");
}

TEST_F(OrderSessionTest, FinishAddsTheMailLineWhenTheSendDialogSavedAMoment)
{
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1001));
    // Spaces are dropped when the buyer reference names the mail folder: this padded value gives
    // the folder 040110001234512345-06.
    session.form().slots[kSlotBuyerReference] = " 04011000 1234512345-06 ";
    const fs::path mailFile = session.customerEMailFile();
    EXPECT_EQ(mailFile,
              database() / "XRE.Files" / "setup.mail.buyerreference" / "040110001234512345-06" / "email.json");
    // The saved moment becomes an Email senden line, placed above the Zuletzt erzeugt line that
    // finishGenerate adds.
    writeFile(mailFile, R"({"Email":"a@example.org","LastDateTime":"2026-12-13T17:00:01.000Z"})");
    session.finishGenerate(mailFile);
    EXPECT_EQ(session.form().notes, "Email senden: Sonntag, 13. Dezember 2026 [17:00.01]\r\n"
                                    "Zuletzt erzeugt: Sonntag, 13. Dezember 2026 [18:05.09]");

    // With no buyer reference, the mail file falls back to the order's own setup folder.
    session.form().slots[kSlotBuyerReference] = "";
    EXPECT_EQ(session.customerEMailFile(), database() / "XRE.Files" / "1001" / "setup" / "email.json");
}

TEST_F(OrderSessionTest, AWriterErrorNamesItsSlotAndWritesNoInvoice)
{
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1001));
    // An empty buyer reference makes the writer refuse. The outcome names the slot and the
    // message, and none of the files that follow a successful run appear.
    session.form().slots[kSlotBuyerReference] = "";
    const GenerateOutcome outcome = session.generate();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.slot, kSlotBuyerReference);
    EXPECT_EQ(outcome.message.rfind("Leitweg-ID ist falsch.", 0), 0u) << outcome.message;
    const fs::path orderFolder = database() / "XRE.Files" / "1001";
    EXPECT_FALSE(fs::exists(session.invoiceFile()));
    EXPECT_FALSE(fs::exists(orderFolder / "lesen!.txt"));
    EXPECT_FALSE(fs::exists(orderFolder / "kalmora" / "source.json"));
    EXPECT_FALSE(fs::exists(orderFolder / "setup" / "note.txt"));
    // The records were saved before the writer ran, as the user typed them.
    EXPECT_NE(fileText(orderFolder / "setup" / "setup.json").find("\"BuyerReference\":\"\""), std::string::npos);
}

TEST_F(OrderSessionTest, GenerateToWritesOnlyTheInvoiceFile)
{
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1002));
    // The out folder does not exist yet; the check below shows that generateTo creates it, while
    // the order folder gets no readme.
    const fs::path out = m_folder.path() / "out" / "rechnung.xml";
    const GenerateOutcome outcome = session.generateTo(out);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.invoiceFile, out);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1002" / "lesen!.txt"));
}

// --out and the generate step take one road: the form goes into the records before the writer runs; only
// generate saves them.
TEST_F(OrderSessionTest, GenerateToWritesTheFormNotTheStoredRecord)
{
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1002));
    // Both records are read before editing so their bytes can be compared afterwards: the typed
    // project and city reach the invoice, yet neither file changes.
    const std::string storedRecord = fileText(database() / "XRE.Files" / "1002" / "setup" / "setup.json");
    const std::string storedSeller = fileText(database() / "XRE.Files" / "self.setup.json");
    session.form().slots[kSlotProjectReference] = "P-getippt";
    session.form().slots[kSlotOwnCity] = "Neustadt";
    const fs::path out = m_folder.path() / "rechnung.xml";
    const GenerateOutcome outcome = session.generateTo(out);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    const std::string invoice = fileText(out);
    EXPECT_NE(invoice.find("<cbc:ID>P-getippt</cbc:ID>"), std::string::npos);
    EXPECT_NE(invoice.find("<cbc:CityName>Neustadt</cbc:CityName>"), std::string::npos);
    EXPECT_EQ(fileText(database() / "XRE.Files" / "1002" / "setup" / "setup.json"), storedRecord);
    EXPECT_EQ(fileText(database() / "XRE.Files" / "self.setup.json"), storedSeller);
}

TEST_F(OrderSessionTest, TheGivenPrefixLengthShortensTheInvoiceNumber)
{
    OrderSession session;
    // The optional third argument of loadFromFiles is the prefix length; with 1, the invoice ID
    // comes out as 2024-0102.
    session.loadFromFiles(databaseText(), sampleOrder(1002), 1);
    const fs::path out = m_folder.path() / "rechnung.xml";
    const GenerateOutcome outcome = session.generateTo(out);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_NE(fileText(out).find("<cbc:ID>2024-0102</cbc:ID>"), std::string::npos);
}

TEST_F(OrderSessionTest, NothingToGenerateBeforeALoad)
{
    OrderSession session;
    // Before any load, generate reports failure in its outcome instead of throwing, and reload
    // answers Failed.
    EXPECT_FALSE(session.generate().ok);
    EXPECT_EQ(session.reload(), ReloadOutcome::Failed);
}

TEST_F(OrderSessionTest, ANewSessionStartsWithoutTheLastOnesState)
{
    {
        OrderSession session;
        session.loadFromFiles(databaseText(), sampleOrder(1001));
        // billingTable and InvoiceNumberPrefixLength outlive a session. The first session ends at
        // the closing brace, and the next one must find both empty and no valid order.
        billingTable().push_back({"2024-0017", 0});
        InvoiceNumberPrefixLength() = "3";
    }
    OrderSession session;
    EXPECT_FALSE(session.order().IsValid());
    EXPECT_TRUE(billingTable().empty());
    EXPECT_TRUE(InvoiceNumberPrefixLength().empty());
    // Only one session may exist at a time: declaring a second while session is alive throws
    // std::logic_error.
    EXPECT_THROW(OrderSession second, std::logic_error);
}

TEST_F(OrderSessionTest, CopyAndPasteCarryTheFieldsAndTheDeliveryData)
{
    OrderSession session;
    session.loadFromFiles(databaseText(), sampleOrder(1001));
    session.delivery() = {"2024-03-01", "AT", "Wien", "1010", true};
    session.form().slots[kSlotOrderReference] = "B-77";
    TCustomerSetup copied;
    // storeFormForCopy takes the typed slots and the delivery data into the record.
    // takePastedRecord puts pasted values back into the form and the customer record and clears
    // the notes.
    session.storeFormForCopy(copied);
    EXPECT_EQ(copied.OrderReference, "B-77");
    EXPECT_EQ(copied.Delivery.DeliverTown, "Wien");

    copied.OrderReference = "B-88";
    copied.Delivery.DeliverTown = "Graz";
    session.form().notes = "Notiz";
    session.takePastedRecord(copied);
    EXPECT_EQ(session.form().slots[kSlotOrderReference], "B-88");
    EXPECT_EQ(session.customer().Delivery.DeliverTown, "Graz");
    EXPECT_EQ(session.form().notes, "");
}

// Kalmora's answers may name any path; only its own order files in the temporary folder are deleted.
TEST_F(OrderSessionTest, OnlyRegularFilesInTheTemporaryFolderAreDeletedAsAnswers)
{
    const fs::path temp = programTempFolder();
    const fs::path inside = temp / "order.json";
    writeFile(inside, "{}");
    const fs::path outside = m_folder.path() / "kalmora.db";
    writeFile(outside, "db");
    const fs::path link = temp / "link.json";
    fs::create_symlink(outside, link);
    const fs::path fifo = temp / "fifo.json";
    // The test stops if the FIFO cannot be made, since the checks below assume it exists.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = temp / "ordner.json";
    fs::create_directories(folder);
    // This path reaches the outside file through .., so its text begins with the temporary folder.
    // The file still exists afterwards, so the path is judged by where it leads.
    const fs::path sneaky = temp / ".." / "kalmora.db";

    // Each of these is refused: a file outside the folder, a symlink to it, a FIFO, a directory
    // and the .. path. Only afterwards is the plain file inside deleted.
    for (const fs::path& path : {outside, link, fifo, folder, sneaky})
        deleteAnsweredFile(path, true);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
    deleteAnsweredFile(inside, true);
    EXPECT_FALSE(fs::exists(inside));
}

} // namespace
