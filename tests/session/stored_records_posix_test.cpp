// What a window writes into the records it shares with other windows and with the order's own files: the seller's
// record merged field by field, the attachment folder of the order, and what was typed kept without generating.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/date_value.h"
#include "common/local_clock.h"
#include "model/setup_paths.h"
#include "session/order_session.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The sample database of examples/ in a scratch folder that is also TMPDIR.
class StoredRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv("TMPDIR"))
            m_previousTmp = previous;
        ::setenv("TMPDIR", m_folder.path().c_str(), 1);
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database(), fs::copy_options::recursive);
        setClockForTesting([] { return encodeDateTime(2026, 12, 13, 18, 5, 9); });
    }
    void TearDown() override
    {
        setClockForTesting(nullptr);
        if (m_previousTmp)
            ::setenv("TMPDIR", m_previousTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    [[nodiscard]] fs::path database() const { return m_folder.path() / "database"; }
    [[nodiscard]] fs::path selfSetup() const { return SetupPaths::selfSetup(database().string() + "/"); }
    [[nodiscard]] fs::path orderFolder(int id) const { return database() / "XRE.Files" / std::to_string(id); }
    [[nodiscard]] static fs::path sampleOrder(int id)
    {
        return fs::path(XR_SOURCE_DIR) / "examples" / "orders" / ("order-" + std::to_string(id) + ".json");
    }
    void load(OrderSession& session, int id) { session.loadFromFiles(database().string(), sampleOrder(id)); }
    // What another editor window of the same database saves meanwhile.
    void otherWindowSaves(const std::string& iban, const std::string& city)
    {
        TSelfSetup seller;
        seller.Load(selfSetup());
        if (!iban.empty())
            seller.IBAN = iban;
        if (!city.empty())
            seller.AdressCityName = city;
        seller.Document()["NeuerSchluessel"].setText("bleibt");
        seller.Save(selfSetup());
    }

    ScratchFolder m_folder;
    std::optional<std::string> m_previousTmp;
};

constexpr const char* kLoadedIban = "de89 3704 0044 0532 0130 00";
constexpr const char* kOtherIban = "DE02120300000000202051";
constexpr const char* kOwnIban = "DE02500105170137075030";

struct MergeCase
{
    const char* name;
    const char* typedIban; // nullptr: the IBAN is left as loaded
    const char* typedCity; // nullptr: the city is left as loaded
    const char* otherIban; // what the other window saved ("" for nothing)
    const char* otherCity;
    const char* iban; // the IBAN on disk and in the invoice afterwards
    const char* city;
};
void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}
const MergeCase kMerges[] = {
    {"untouched_window_keeps_the_others_change", nullptr, nullptr, kOtherIban, "", kOtherIban, "Berlin"},
    {"different_fields_both_stay", nullptr, "Potsdam", kOtherIban, "", kOtherIban, "Potsdam"},
    {"same_field_the_later_save_wins", kOwnIban, nullptr, kOtherIban, "Hamburg", kOwnIban, "Hamburg"},
    {"nobody_else_saved", kOwnIban, nullptr, "", "", kOwnIban, "Berlin"},
};
class SellerMergeTest : public StoredRecordsTest, public testing::WithParamInterface<MergeCase>
{
};

// The seller's record is shared by every order: a window writes what its user changed onto the record as it is
// on disk when it generates, and its invoice carries that merged record.
TEST_P(SellerMergeTest, GenerateWritesOnlyTheChangedFieldsOntoTheRecordOnDisk)
{
    const MergeCase& c = GetParam();
    OrderSession session;
    load(session, 1001);
    ASSERT_EQ(session.form().slots[kSlotIBAN], kLoadedIban);
    if (c.typedIban)
        session.form().slots[kSlotIBAN] = c.typedIban;
    if (c.typedCity)
        session.form().slots[kSlotOwnCity] = c.typedCity;
    otherWindowSaves(c.otherIban, c.otherCity);

    const GenerateOutcome outcome = session.generate();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    TSelfSetup onDisk;
    onDisk.Load(selfSetup());
    EXPECT_EQ(onDisk.IBAN, c.iban);
    EXPECT_EQ(onDisk.AdressCityName, c.city);
    EXPECT_EQ(onDisk.AdressRegistrationName, "Muster Bau GmbH & Co. KG");
    if (*c.otherIban != '\0') {
        EXPECT_EQ(onDisk.Document()["NeuerSchluessel"].asText(), "bleibt");
    }
    // The form shows the record the invoice was made from.
    EXPECT_EQ(session.form().slots[kSlotIBAN], c.iban);
    EXPECT_EQ(session.form().slots[kSlotOwnCity], c.city);
    const std::string invoice = fileText(outcome.invoiceFile);
    const std::string iban = std::string(c.iban) == kLoadedIban ? "DE89370400440532013000" : c.iban;
    EXPECT_NE(invoice.find("<cbc:ID>" + iban + "</cbc:ID>"), std::string::npos) << invoice;
    EXPECT_NE(invoice.find("<cbc:CityName>" + std::string(c.city) + "</cbc:CityName>"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(All, SellerMergeTest, testing::ValuesIn(kMerges),
                         [](const auto& i) { return std::string(i.param.name); });

// A second run of the same window compares with what its first run saved, not with the load.
TEST_F(StoredRecordsTest, ASecondRunComparesWithWhatTheFirstSaved)
{
    OrderSession session;
    load(session, 1001);
    session.form().slots[kSlotIBAN] = kOwnIban;
    ASSERT_TRUE(session.generate().ok);
    otherWindowSaves(kOtherIban, "");
    ASSERT_TRUE(session.generate().ok);
    TSelfSetup onDisk;
    onDisk.Load(selfSetup());
    EXPECT_EQ(onDisk.IBAN, kOtherIban);
}

// Order 1002 lists its own b.pdf; the record pasted from order 1001 names files that only 1001's folder holds.
TEST_F(StoredRecordsTest, APastedRecordKeepsThisOrdersAttachments)
{
    const fs::path own = orderFolder(1002) / "attachments" / "b.pdf";
    writeFile(own, "%PDF-1.4 b");
    {
        TCustomerSetup record;
        record.Load(orderFolder(1002) / "setup" / "setup.json");
        record.Attachments = "b.pdf\r\n";
        record.Save(orderFolder(1002) / "setup" / "setup.json");
    }
    // The record as order 1001 would copy it, with the data that order 1002's invoice needs.
    TCustomerSetup copied;
    copied.Load(orderFolder(1002) / "setup" / "setup.json");
    TCustomerSetup other;
    other.Load(orderFolder(1001) / "setup" / "setup.json");
    copied.Attachments = other.Attachments;
    copied.OrderReference = "B-aus-1001";
    ASSERT_NE(copied.Attachments.find("Leistungsnachweis.pdf"), std::string::npos);

    OrderSession session;
    load(session, 1002);
    session.takePastedRecord(copied);
    EXPECT_EQ(session.form().slots[kSlotOrderReference], "B-aus-1001");
    EXPECT_EQ(session.form().attachments, std::vector<std::string>{"b.pdf"});
    const GenerateOutcome outcome = session.generate();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_TRUE(fs::exists(own));
    EXPECT_NE(fileText(outcome.invoiceFile).find("filename=\"b.pdf\""), std::string::npos);
    EXPECT_EQ(session.form().attachments, std::vector<std::string>{"b.pdf"});
}

// An order record that is there but cannot be read (nor its twin) is not an empty list: the window shows the
// folder's files, and generating deletes none of them, also those the user took off the list.
TEST_F(StoredRecordsTest, AnUnreadableOrderRecordNeverEmptiesTheAttachmentFolder)
{
    std::array<std::string, kFieldSlotCount> typed;
    {
        OrderSession readable;
        load(readable, 1001);
        typed = readable.form().slots;
    }
    const fs::path attachments = orderFolder(1001) / "attachments";
    const std::vector<std::string> files = {"Foto Baustelle.png", "Leistungsnachweis.pdf", "Stundenliste.csv",
                                            "example.org-leistungsverzeichnis.url"};
    for (const std::string& file : files)
        ASSERT_TRUE(fs::exists(attachments / file)) << file;
    writeFile(orderFolder(1001) / "setup" / "setup.json", "{\"OrderReference\":\"halb geschr");

    OrderSession session;
    load(session, 1001);
    EXPECT_EQ(session.form().attachments, files);
    session.form().slots = typed;
    session.form().attachments = {"Leistungsnachweis.pdf"};
    const GenerateOutcome outcome = session.generate();
    ASSERT_TRUE(outcome.ok) << outcome.message;
    for (const std::string& file : files)
        EXPECT_TRUE(fs::exists(attachments / file)) << file;
    const std::string invoice = fileText(outcome.invoiceFile);
    EXPECT_NE(invoice.find("filename=\"Leistungsnachweis.pdf\""), std::string::npos);
    EXPECT_EQ(invoice.find("Stundenliste"), std::string::npos);
}

// A close that nobody can answer keeps what was typed in the records and the notes, without an invoice.
TEST_F(StoredRecordsTest, KeepingTypedValuesSavesTheRecordsAndNotesWithoutGenerating)
{
    OrderSession session;
    load(session, 1001);
    session.form().slots[kSlotOrderReference] = "B-neu";
    session.form().slots[kSlotProjectReference] = "nicht darstellbar ?";
    session.form().slots[kSlotOwnTelephone] = "030-999";
    session.form().slots[kSlotIBAN] = "?";
    session.form().notes = "Notiz\r\nzweite Zeile";
    otherWindowSaves("", "Hamburg");

    session.keepTypedValues({kSlotProjectReference, kSlotIBAN}, true);
    TCustomerSetup record;
    record.Load(orderFolder(1001) / "setup" / "setup.json");
    EXPECT_EQ(record.OrderReference, "B-neu");
    EXPECT_EQ(record.ProjectReference, "PRJ-Schule-Nord");
    TSelfSetup seller;
    seller.Load(selfSetup());
    EXPECT_EQ(seller.AdressTelephone, "030-999");
    EXPECT_EQ(seller.AdressCityName, "Hamburg");
    EXPECT_EQ(seller.IBAN, kLoadedIban);
    EXPECT_EQ(fileText(session.notesFile()), "Notiz\r\nzweite Zeile\r\n");
    EXPECT_FALSE(fs::exists(session.invoiceFile()));
    EXPECT_FALSE(fs::exists(orderFolder(1001) / "lesen!.txt"));

    // Notes that cannot be held are left as they were stored.
    session.form().notes = "?mega";
    session.keepTypedValues({}, false);
    EXPECT_EQ(fileText(session.notesFile()), "Notiz\r\nzweite Zeile\r\n");
}

} // namespace

// The preview runs the writer on the current fields, but it is only a look: an attachment the list leaves out
// stays in the folder, and neither record nor the seller's file changes.
TEST_F(StoredRecordsTest, APreviewDeletesNoAttachmentAndSavesNoRecord)
{
    const fs::path attachments = orderFolder(1001) / "attachments";
    const fs::path orderRecord = orderFolder(1001) / "setup" / "setup.json";
    const std::string recordBefore = fileText(orderRecord);
    const std::string sellerBefore = fileText(selfSetup());

    OrderSession session;
    load(session, 1001);
    session.form().attachments = {"Leistungsnachweis.pdf"};
    session.form().slots[kSlotOrderReference] = "B-nur-angesehen";
    std::string invoice;
    const GenerateOutcome outcome = session.previewInvoice(invoice);
    ASSERT_TRUE(outcome.ok) << outcome.message;

    EXPECT_NE(invoice.find("B-nur-angesehen"), std::string::npos);
    EXPECT_EQ(invoice.find("Stundenliste"), std::string::npos);
    for (const char* file : {"Foto Baustelle.png", "Leistungsnachweis.pdf", "Stundenliste.csv"})
        EXPECT_TRUE(fs::exists(attachments / file)) << file;
    EXPECT_EQ(fileText(orderRecord), recordBefore);
    EXPECT_EQ(fileText(selfSetup()), sellerBefore);
}
