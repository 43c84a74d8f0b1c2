// The send dialog without its screen: what it shows after filling, when it lets the user send, what a send
// stores and hands over.
#include "mail/send_form.h"

#include "handoff_test_support.h"
#include "support/expect_throw.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace mailtest;
using pipetest::FakeHost;

// One case of the send rule: the account and address as entered, whether sending is allowed, and
// the bare address the form stores and sends.
struct EnableCase
{
    const char* name;
    std::string account;
    std::string address;
    bool enabled;
    std::string bare; // the address as stored and sent
};

// Sending needs an account name and exactly one address with an '@' followed by a dot, and a
// display name with angle brackets is reduced to the address inside them. In every refused case,
// bareAddress returns the input unchanged.
const EnableCase kEnableCases[] = {
    {"PlainAddress", "Buchhaltung", "einkauf@stadt.example", true, "einkauf@stadt.example"},
    {"NameAndAngleBrackets", "Buchhaltung", "Stadt Einkauf <einkauf@stadt.example>", true, "einkauf@stadt.example"},
    {"NoDotAfterAt", "Buchhaltung", "einkauf@stadt", false, "einkauf@stadt"},
    {"NoAt", "Buchhaltung", "einkauf.stadt.example", false, "einkauf.stadt.example"},
    {"Empty", "Buchhaltung", "", false, ""},
    {"NoAccount", "", "einkauf@stadt.example", false, "einkauf@stadt.example"},
    // An address with a letter the mail road cannot carry is not cut down to somebody else's address.
    {"UmlautInAddress", "Buchhaltung", "m\xfcller@musterhausen.example", false, "m\xfcller@musterhausen.example"},
    {"UmlautInName", "Buchhaltung", "M\xfcller <mueller@musterhausen.example>", true, "mueller@musterhausen.example"},
    // Two recipients cannot be served by one hand-off: refused rather than sent to the first alone.
    {"TwoAddresses", "Buchhaltung", "a@x.de, b@y.de", false, "a@x.de, b@y.de"},
};

class SendEnableTest : public testing::TestWithParam<EnableCase>
{
};

TEST_P(SendEnableTest, RuleAndStoredAddress)
{
    EXPECT_EQ(SendForm::canSend(GetParam().account, GetParam().address), GetParam().enabled);
    EXPECT_EQ(SendForm::bareAddress(GetParam().address), GetParam().bare);
}

INSTANTIATE_TEST_SUITE_P(All, SendEnableTest, testing::ValuesIn(kEnableCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SendFormTest : public HandoffFixture
{
protected:
    // The values in order are: the database path, the own mail setup file, the recipient file for
    // buyer reference L-1 under setup.mail.buyerreference, the XRechnung path, and the buyer
    // reference itself.
    [[nodiscard]] SendDialogValues values() const
    {
        return {database(), m_database / "XRE.Files" / "self.email.json",
                m_database / "XRE.Files" / "setup.mail.buyerreference" / "L-1" / "email.json", xrechnung(), "L-1"};
    }
    void storeAccountName(const std::string& name) const
    {
        // Writes an own setup record holding only the account name, which a new form reads back on
        // fill.
        TSelfEMailSetup self;
        self.AccountName = name;
        self.Save(values().selfEMailFile);
    }
};

TEST_F(SendFormTest, FreshDialogListsAccountsSortedAndHasNotSentYet)
{
    SendForm form(values());
    EXPECT_EQ(form.fill(), "");
    // By display name, byte-wise; the account without one sorts by its lower-case key, after every capital.
    EXPECT_EQ(form.accountNames(), (std::vector<std::string>{"Buchhaltung", "Vertrieb", ""}));
    // With nothing stored, the first listed account, index 0, is selected.
    EXPECT_EQ(form.initialAccount(), 0);
    EXPECT_EQ(form.storedRecipient(), "");
    EXPECT_EQ(form.lastAttemptMarkup(), "XRechnung wurde <b>noch nicht</b> versendet. ");
}

TEST_F(SendFormTest, StoredAccountIsSelectedRegardlessOfCaseAndAnUnknownOneFallsBackToTheFirst)
{
    // "VERTRIEB" matches "Vertrieb" at index 1 despite the different case. "Geloescht" matches no
    // account and falls back to index 0.
    storeAccountName("VERTRIEB");
    SendForm known(values());
    known.fill();
    EXPECT_EQ(known.initialAccount(), 1);

    storeAccountName("Geloescht");
    SendForm unknown(values());
    unknown.fill();
    EXPECT_EQ(unknown.initialAccount(), 0);
}

TEST_F(SendFormTest, WithoutAccountListOrDatabaseNothingIsSelected)
{
    // Without the account list, fill still reports no error but selects -1. Without a database
    // path, the list stays empty.
    std::filesystem::remove(m_database / "EmailAccounts" / "all_accounts_km.txt");
    SendForm noList(values());
    EXPECT_EQ(noList.fill(), "");
    EXPECT_EQ(noList.initialAccount(), -1);

    SendDialogValues noDatabase = values();
    noDatabase.databasePath.clear();
    SendForm form(noDatabase);
    form.fill();
    EXPECT_TRUE(form.accountNames().empty());
}

TEST_F(SendFormTest, StoreChoiceSavesBothRecordsWithTheBareAddressAndTheMoment)
{
    SendForm form(values());
    form.fill();
    // storeChoice returns the bare address it stored. A second form built from the same values
    // reads back the account, the recipient and the fixed clock's moment.
    EXPECT_EQ(form.storeChoice("Vertrieb", "Stadt Einkauf <einkauf@stadt.example>"), "einkauf@stadt.example");

    SendForm again(values());
    EXPECT_EQ(again.fill(), "");
    EXPECT_EQ(again.initialAccount(), 1);
    EXPECT_EQ(again.storedRecipient(), "einkauf@stadt.example");
    EXPECT_EQ(again.customer().LastDateTime, fixedNow());
    // The time is shown here because the moment is not midnight; see shortDateTimeText below.
    EXPECT_EQ(again.lastAttemptMarkup(), "Letzer Sendeversuch: <b>03.03.2026 09:05:07");
}

TEST_F(SendFormTest, DamagedRecipientRecordIsReportedAndTheListStillFilled)
{
    std::filesystem::create_directories(values().customerEMailFile.parent_path());
    // LastDateTime holds text that is not a date, so fill reports an error. The three accounts are
    // still listed, and the form shows no earlier send attempt.
    std::ofstream(values().customerEMailFile, std::ios::binary)
        << R"({"Email":"einkauf@stadt.example","LastDateTime":"gestern"})";
    SendForm form(values());
    EXPECT_NE(form.fill(), "");
    EXPECT_EQ(form.accountNames().size(), 3u);
    EXPECT_EQ(form.lastAttemptMarkup(), "XRechnung wurde <b>noch nicht</b> versendet. ");
}

TEST_F(SendFormTest, HandOffSendsTheStoredChoice)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    SendForm form(values());
    form.fill();
    // The angle brackets are stripped when the choice is stored, so the mail carries the bare
    // address and the account file starts with the chosen account.
    form.storeChoice("Vertrieb", "<einkauf@stadt.example>");
    EXPECT_TRUE(form.handOff());
    const std::vector<pipetest::ServedRequest> served = service.waitForRequests(2);
    ASSERT_EQ(served.size(), 2u);
    ASSERT_TRUE(served[1].message);
    EXPECT_EQ(served[1].message->Data().ReadString("email"), "einkauf@stadt.example");
    TAccounts written;
    written.readAccountsText(
        readFileBytes(pathFromCp1252(served[1].message->Data().ReadString("accounts"))).value_or(""));
    ASSERT_GT(written.count(), 0u);
    EXPECT_EQ(written.item(0).displayName, "Vertrieb");
}

TEST_F(SendFormTest, HandOffOfAMissingFileRaisesAfterTheRecordsAreSaved)
{
    SendDialogValues missing = values();
    // Points to a file that is never created, so the hand-off cannot read it.
    missing.xrechnungFile = cp1252FromPath(m_temp.path() / "fehlt.xml");
    SendForm form(missing);
    form.fill();
    form.storeChoice("Vertrieb", "einkauf@stadt.example");
    EXPECT_THROW_MSG((void)form.handOff(), EKMError,
                     std::string("Die XRechnung \"" + missing.xrechnungFile + "\" kann nicht gelesen werden."));
    // The failed hand-off leaves both records saved by storeChoice in place.
    EXPECT_TRUE(std::filesystem::exists(missing.customerEMailFile));
    EXPECT_TRUE(std::filesystem::exists(missing.selfEMailFile));
}

TEST(ShortDateTimeTextTest, TimeLeftOutAtMidnight)
{
    // At 09:05:07 the time is shown; at exactly 00:00:00 only the date remains.
    EXPECT_EQ(shortDateTimeText(encodeDateTime(2026, 3, 3, 9, 5, 7)), "03.03.2026 09:05:07");
    EXPECT_EQ(shortDateTimeText(encodeDateTime(2026, 12, 24)), "24.12.2026");
}

} // namespace
