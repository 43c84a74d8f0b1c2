/*
 * Integration tests for sending an XRechnung by mail through the host's mail service. Each test
 * starts a SimProcess on a fresh sample database, sends through TEmailAPI or SendMailRequest, and
 * then inspects the outbox folder where delivered mails appear as .eml files. SetUp pins the clock
 * to fixedNow so that the time-based subject is predictable, and copies a sample invoice into the
 * private temp folder; TearDown restores the real clock. m_waits records the pauses the mail path
 * takes, and readEml turns a delivered mail into lines that can be compared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/local_clock.h"
#include "common/temp_folder.h"
#include "eml_reader.h"
#include "mail/accounts.h"
#include "mail/mail_handoff.h"
#include "sim_process.h"
#include "support/scoped_waits.h"

namespace fs = std::filesystem;

namespace {

// Pinned time is 9:05:07 on 3 March 2026; the expected subject below shows it as 9:5 and day 3,
// without zero padding.
TDateTime fixedNow()
{
    return encodeDateTime(2026, 3, 3, 9, 5, 7);
}

// A stand-in with its mail service on a fresh sample database, and an XRechnung to send.
class MailDeliveryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initSimDatabaseFolder(m_database));
        // Must be installed before any send so the mail text built from the current time matches;
        // TearDown passes nullptr to go back to the real clock.
        setClockForTesting(&fixedNow);
        // The copy gets the name R-2026-0042.xml, which the expected Attachment line of the
        // delivered mail checks.
        fs::copy_file(fs::path(XR_SOURCE_DIR) / "tests/session/data/golden/order-1001.xml", m_xrechnung);
    }
    void TearDown() override { setClockForTesting(nullptr); }

    // Uses the error_code overload, so a missing outbox folder yields an empty list instead of an
    // exception; the header-injection test relies on that empty result.
    [[nodiscard]] std::vector<fs::path> outbox() const
    {
        std::vector<fs::path> mails;
        std::error_code error;
        for (fs::directory_iterator it(m_database / "outbox", error), end; !error && it != end; it.increment(error))
            mails.push_back(it->path());
        return mails;
    }
    // Counts .sac files in the program temp folder, which is where the account file for the
    // service is looked for after delivery.
    [[nodiscard]] static std::size_t accountFilesLeft()
    {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(programTempFolder()))
            count += entry.path().extension() == ".sac" ? 1 : 0;
        return count;
    }
    [[nodiscard]] std::vector<std::string> readEml(const fs::path& eml) const { return readEmlLines(eml, m_xrechnung); }
    // Sends the copied invoice with a fixed reference that opens the subject; both paths reach the
    // API converted to Windows-1252 by cp1252FromPath.
    bool send(const std::string& recipient, const std::string& account)
    {
        TEmailAPI api;
        return api.SendXRechnung(cp1252FromPath(m_database), recipient, account, cp1252FromPath(m_xrechnung),
                                 "04011000-12345-67");
    }

    // Declared before the two paths because members initialize in declaration order, and
    // m_database and m_xrechnung are built from its path.
    PrivateTempFolder m_temp;
    fs::path m_database = m_temp.path() / "db";
    fs::path m_xrechnung = m_temp.path() / "R-2026-0042.xml";
    ScopedWaits m_waits;
};

TEST_F(MailDeliveryTest, SampleDatabaseHasThreeAccountsAndAMailProgram)
{
    const auto accounts = TAccountsEx::LoadAccountList(cp1252FromPath(m_database));
    ASSERT_EQ(accounts->count(), 3u);
    EXPECT_EQ(accounts->item(0).displayName, "Buchhaltung Muster GmbH");
    EXPECT_EQ(accounts->item(1).displayName, "Vertrieb");
    EXPECT_EQ(accounts->item(2).displayName, ""); // listed by its key, whose lower-case letters sort last
    EXPECT_EQ(accounts->item(2).key, "acc-ohne-name");
    struct stat info
    {
    };
    // The sample database brings a mail program under kalmora-home, and the check expects its
    // owner execute bit to be set.
    ASSERT_EQ(::stat((m_database / "kalmora-home" / "kalmora-mail").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
}

TEST_F(MailDeliveryTest, MailDeliveredIntoTheOutboxAsEml)
{
    SimProcess sim(m_database, "KMR-MAIL-A");
    ASSERT_TRUE(sim.ready());
    EXPECT_TRUE(send("einkauf@stadt.example", "vertrieb"));
    const std::vector<fs::path> mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].extension(), ".eml");
    EXPECT_EQ(accountFilesLeft(), 0u); // the service deletes the account file once read
    // No pauses were recorded while sending.
    EXPECT_TRUE(m_waits.mailPauses().empty());

    const std::vector<std::string> lines = readEml(mails[0]);
    // Six lines: the recipient, the sender taken from the vertrieb account, the subject and plain
    // text built from the reference plus the pinned time, the attachment line, and a header count
    // of 7.
    const std::vector<std::string> expected = {
        "To: einkauf@stadt.example",
        "From: Vertrieb <vertrieb@muster.example>",
        "Subject: " + toUtf8FromCp1252("04011000-12345-67 XRechnung 9:5 3. M\xe4rz"),
        "Plain: " + toUtf8FromCp1252("04011000-12345-67 XRechnung 9:5 3. M\xe4rz"),
        "Attachment: R-2026-0042.xml application/xml True",
        "Headers: 7",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MailDeliveryTest, UnknownAccountLeavesTheChoiceToTheService)
{
    SimProcess sim(m_database, "KMR-MAIL-B");
    ASSERT_TRUE(sim.ready());
    // No account file goes with the mail: Kalmora's service takes the first account of its list.
    EXPECT_TRUE(send("einkauf@stadt.example", "Gibt es nicht"));
    const std::vector<fs::path> mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    const std::vector<std::string> lines = readEml(mails[0]);
    ASSERT_GE(lines.size(), 2u);
    // The second line is the From header, which here names the first account of the list.
    EXPECT_EQ(lines[1], "From: Buchhaltung Muster GmbH <buchhaltung@muster.example>");
}

TEST_F(MailDeliveryTest, LineBreakInRecipientOrSubjectNeverAddsAHeader)
{
    SimProcess sim(m_database, "KMR-MAIL-C");
    ASSERT_TRUE(sim.ready());
    const auto accounts = TAccountsEx::LoadAccountList(cp1252FromPath(m_database));
    // Three attempts: CRLF inside the recipient, a bare LF inside the subject, and a lone trailing
    // CR in the subject.
    for (const auto& [recipient, subject] : std::vector<std::pair<std::string, std::string>>{
             {"einkauf@stadt.example\r\nBcc: alle@stadt.example", "Rechnung"},
             {"einkauf@stadt.example", "Rechnung\nBcc: alle@stadt.example"},
             {"einkauf@stadt.example", "Rechnung\r"}}) {
        TSendMailStruct mail;
        mail.email = recipient;
        mail.subject = subject;
        mail.plain = "Text";
        mail.MessagePriority = 2;
        // The service answers (it took the message) but delivers nothing.
        EXPECT_TRUE(SendMailRequest(mail, *accounts));
    }
    // All three messages were accepted, yet none of them may reach the outbox.
    EXPECT_TRUE(outbox().empty());
}

TEST_F(MailDeliveryTest, MailProgramAsSeparateProcess)
{
    // --no-mail keeps the SimProcess from delivering mail itself, so delivery can only come
    // through the separate mail program started next.
    SimProcess sim(m_database, "KMR-MAIL-D", 42, {}, {"--no-mail"});
    ASSERT_TRUE(sim.ready());
    ChildProcess mailProgram({KALMORA_SIM_PATH, "mail", "--db", m_database.string(), "--idle-ms", "60000"});
    // Waits up to 10 seconds for the ready line before sending; --idle-ms 60000 keeps the program
    // alive across the send.
    ASSERT_EQ(mailProgram.readLine(std::chrono::milliseconds(10000)), "READY KMR-MAILLOCALSERVICE");
    EXPECT_TRUE(send("einkauf@stadt.example", "Vertrieb"));
    ASSERT_EQ(outbox().size(), 1u);
    // terminate returns the program's exit status, which must be 0.
    EXPECT_EQ(mailProgram.terminate(), 0);
}

} // namespace
