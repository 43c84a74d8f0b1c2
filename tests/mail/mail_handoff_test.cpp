/*
 * Tests the XRechnung mail hand-off end to end: the wire encoding of mail and readiness messages,
 * how the subject and plain text are built, markup stripping, and TEmailAPI::SendXRechnung against
 * a FakeHost on the mail service pipe. The hand-off tests use the fake mail program, fixed clock
 * and recorded waits set up by HandoffFixture. The local helpers build the expected bytes by hand:
 * little-endian integers, UTF-16LE strings converted from CP1252, and named values written as name
 * length in bytes, name, value length and value. A whole message is the id followed by its data.
 * The hand-off tests check which requests arrive, which pauses are taken and which temporary files
 * remain.
 */
#include "handoff_test_support.h"

#include "common/error.h"
#include "common/temp_folder.h"
#include "support/expect_throw.h"

using namespace mailtest;
using namespace pipetest;

namespace {

// Takes the low four bytes of the 64-bit little-endian encoding, so -1 becomes four 0xFF bytes
// (two's complement).
std::string le32(std::int32_t value)
{
    return le64(value).substr(0, 4);
}

// Each UTF-16 unit is written low byte first: 'A' (0x0041) gives the bytes 0x41, 0x00, and a
// CP1252 ä gives 0xE4, 0x00.
std::string utf16(std::string_view cp1252)
{
    std::string out;
    for (const char16_t unit : toUtf16FromCp1252(cp1252)) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// The name length counts UTF-16 bytes, two per character, so "Action" gives 12. The value length
// is the byte size of the value as it is already encoded.
std::string named(std::string_view name, const std::string& value)
{
    return le32(static_cast<std::int32_t>(2 * name.size())) + utf16(name) +
           le64(static_cast<std::int64_t>(value.size())) + value;
}

// The id is written as raw bytes with a 64-bit length, not as UTF-16 like the named values.
std::string wholeMessage(std::string_view id, const std::string& data)
{
    return le64(static_cast<std::int64_t>(id.size())) + std::string(id) + le64(static_cast<std::int64_t>(data.size())) +
           data;
}

TEST(MailMessageTest, XRechnungMailOnTheWire)
{
    TSendMailStruct mail;
    mail.subject = "L-1 XRechnung 9:5 3. M\xe4rz";
    mail.plain = "L-1 XRechnung 9:5 3. M\xe4rz";
    mail.email = "einkauf@stadt.example";
    mail.attachments = "C:\\Temp\\KMTempDir\\xre.tmp\\R-17.xml";
    mail.MessagePriority = 2;
    const std::string id = "03.03.2026 09:05:07";
    // Expected order: Action 3, attachments, accounts, MessagePriority, email, subject, plain. The
    // fields left empty in mail (body, list, images, imagebasepath) are absent from the stream
    // altogether.
    const std::string expected =
        wholeMessage(id, named("Action", le32(3)) + named("attachments", utf16(mail.attachments)) +
                             named("accounts", utf16("C:\\Temp\\KMTempDir\\123456.sac")) +
                             named("MessagePriority", le32(2)) + named("email", utf16(mail.email)) +
                             named("subject", utf16(mail.subject)) + named("plain", utf16(mail.plain)));
    EXPECT_EQ(encodeMessage(*buildMailMessage(mail, "C:\\Temp\\KMTempDir\\123456.sac", id)), expected);
}

TEST(MailMessageTest, AllElevenValuesInTheirOrderAndNoAccountsWhenEmpty)
{
    // Setting every string field to a short distinct value shows the full order of all eleven
    // values. The second build passes an empty accounts path, and only that entry disappears.
    TSendMailStruct mail{"s", "b", "p", "i", "e", "l", "a", "ib", {}, 7};
    const std::string all = named("Action", le32(3)) + named("imagebasepath", utf16("ib")) +
                            named("attachments", utf16("a")) + named("accounts", utf16("f")) +
                            named("MessagePriority", le32(7)) + named("email", utf16("e")) + named("list", utf16("l")) +
                            named("subject", utf16("s")) + named("body", utf16("b")) + named("plain", utf16("p")) +
                            named("images", utf16("i"));
    EXPECT_EQ(encodeMessage(*buildMailMessage(mail, "f", "")), wholeMessage("", all));
    const std::string withoutAccounts = named("Action", le32(3)) + named("imagebasepath", utf16("ib")) +
                                        named("attachments", utf16("a")) + named("MessagePriority", le32(7)) +
                                        named("email", utf16("e")) + named("list", utf16("l")) +
                                        named("subject", utf16("s")) + named("body", utf16("b")) +
                                        named("plain", utf16("p")) + named("images", utf16("i"));
    EXPECT_EQ(encodeMessage(*buildMailMessage(mail, "", "")), wholeMessage("", withoutAccounts));
}

TEST(MailMessageTest, ReadinessMessage)
{
    // The readiness message carries a single value, Action -1, under the same id format.
    EXPECT_EQ(encodeMessage(*buildReadinessMessage("03.03.2026 09:05:07")),
              wholeMessage("03.03.2026 09:05:07", named("Action", le32(-1))));
    // The id is day.month.year hours:minutes:seconds with leading zeros, unlike the times in the
    // subject text.
    EXPECT_EQ(mailMessageId(encodeDateTime(2026, 12, 24, 18, 30, 0)), "24.12.2026 18:30:00");
}

struct SubjectCase
{
    const char* name;
    std::string buyerReference;
    TDateTime now;
    std::string plain;
    std::string subject;
};

// Times in the text have no leading zeros (9:5) and the month is a German name. With an empty
// buyer reference, plain starts with a space that stripMarkup drops. With markup only, plain keeps
// the tags, while the subject drops them and turns &amp; into & and &nbsp; into a space.
const SubjectCase kSubjects[] = {
    {"NoLeadingZeros", "04011000-12345-67", encodeDateTime(2026, 3, 3, 9, 5, 7),
     "04011000-12345-67 XRechnung 9:5 3. M\xe4rz", "04011000-12345-67 XRechnung 9:5 3. M\xe4rz"},
    {"EmptyBuyerReference", "", encodeDateTime(2026, 12, 24, 18, 30, 0), " XRechnung 18:30 24. Dezember",
     "XRechnung 18:30 24. Dezember"},
    {"MarkupOnlyLeavesSubject", "<b>L&amp;1</b>&nbsp;", encodeDateTime(2026, 1, 10, 0, 0, 0),
     "<b>L&amp;1</b>&nbsp; XRechnung 0:0 10. Januar", "L&1  XRechnung 0:0 10. Januar"},
};

class SubjectTest : public testing::TestWithParam<SubjectCase>
{
};

TEST_P(SubjectTest, PlainKeepsTextSubjectLosesMarkup)
{
    const std::string text = xrechnungMailText(GetParam().buyerReference, GetParam().now);
    EXPECT_EQ(text, GetParam().plain);
    EXPECT_EQ(stripMarkup(text), GetParam().subject);
}

INSTANTIATE_TEST_SUITE_P(All, SubjectTest, testing::ValuesIn(kSubjects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StripMarkupTest, UnclosedTagStays)
{
    // A '<' with no closing '>' is kept as text. An entity is decoded only once, so &amp;amp;
    // becomes &amp;.
    EXPECT_EQ(stripMarkup("a < b"), "a < b");
    EXPECT_EQ(stripMarkup("<FONT color=\"red\">rot</FONT> &amp;amp;"), "rot &amp;");
}

class HandoffTest : public HandoffFixture
{
};

struct SilentCase
{
    const char* name;
    bool database;
    std::string recipient;
    std::string account;
};

// Each case leaves out one required input: the database path, the recipient or the account name.
const SilentCase kSilentCases[] = {
    {"NoDatabasePath", false, "einkauf@stadt.example", "Buchhaltung"},
    {"NoRecipient", true, "", "Buchhaltung"},
    {"NoAccountName", true, "einkauf@stadt.example", ""},
};

class SilentHandoffTest : public HandoffFixture, public testing::WithParamInterface<SilentCase>
{
};

TEST_P(SilentHandoffTest, SendsNothing)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    // With the program marked as not running, any attempt to reach the service would start it, so
    // the empty started list shows the inputs were rejected first.
    m_program.running = false;
    TEmailAPI api;
    EXPECT_FALSE(api.SendXRechnung(GetParam().database ? database() : std::string(), GetParam().recipient,
                                   GetParam().account, xrechnung(), "L-1"));
    // The host is stopped before its requests are read, so none can still be arriving.
    service.stop();
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(m_program.started.empty());
    EXPECT_TRUE(m_waits.mailPauses().empty());
    // The copy folder does not exist, which shows the attachment was never copied.
    EXPECT_FALSE(std::filesystem::exists(programTempFolder() / kMailCopyFolder));
}

INSTANTIATE_TEST_SUITE_P(All, SilentHandoffTest, testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoffTest, UnreadableXRechnungFailsBeforeAnythingIsSent)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    TEmailAPI api;
    // This file is never created by the fixture, so reading it must fail.
    const std::string missing = cp1252FromPath(m_temp.path() / "orders" / "fehlt.xml");
    // The error message quotes the path, and no request reaches the service before the throw.
    EXPECT_THROW_MSG((void)api.SendXRechnung(database(), "einkauf@stadt.example", "Buchhaltung", missing, "L-1"),
                     EKMError, "Die XRechnung \"" + missing + "\" kann nicht gelesen werden.");
    service.stop();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(HandoffTest, XRechnungMailCarriesCopyAccountFileAndTexts)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    TEmailAPI api;
    // Display names compare in upper case.
    EXPECT_TRUE(api.SendXRechnung(database(), "einkauf@stadt.example", "BUCHHALTUNG", xrechnung(), "L-1"));
    // Two requests arrive: readiness first, then the mail.
    const std::vector<ServedRequest> served = service.waitForRequests(2);
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(actionOf(served[0]), kMailActionReady);
    ASSERT_TRUE(served[1].message);
    IMessageData& mail = *served[1].message;
    EXPECT_EQ(mail.GetID(), "03.03.2026 09:05:07");
    EXPECT_EQ(actionOf(served[1]), kMailActionSend);
    EXPECT_EQ(mail.Data().ReadString("email"), "einkauf@stadt.example");
    EXPECT_EQ(mail.Data().ReadString("subject"), "L-1 XRechnung 9:5 3. M\xe4rz");
    EXPECT_EQ(mail.Data().ReadString("plain"), "L-1 XRechnung 9:5 3. M\xe4rz");
    EXPECT_EQ(mail.Data().readInteger("MessagePriority"), 2);
    EXPECT_EQ(mail.Data().ReadString("body"), "");

    const std::filesystem::path copy = pathFromCp1252(mail.Data().ReadString("attachments"));
    EXPECT_EQ(copy.filename(), "R-2026-17.xml");
    // The copy lands in a folder named xre.tmp and keeps the original file name. Its bytes must
    // match the fixture's file exactly, including the UTF-8 ä.
    EXPECT_EQ(copy.parent_path().filename(), "xre.tmp");
    EXPECT_EQ(readFileBytes(copy), m_xrechnungBytes);

    const std::optional<std::string> accountFile = readFileBytes(pathFromCp1252(mail.Data().ReadString("accounts")));
    ASSERT_TRUE(accountFile);
    TAccounts written;
    written.readAccountsText(*accountFile);
    // The account file holds all three accounts with the chosen one first; only the first entry is
    // compared.
    ASSERT_EQ(written.count(), 3u);
    EXPECT_EQ(written.item(0), sampleAccount("Buchhaltung", "key-b"));
    // The service answered, so the program was not started and no pause was taken.
    EXPECT_TRUE(m_program.started.empty());
    EXPECT_TRUE(m_waits.mailPauses().empty());
}

TEST_F(HandoffTest, UnknownAccountNameSendsNoAccountFile)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    TEmailAPI api;
    EXPECT_TRUE(api.SendXRechnung(database(), "einkauf@stadt.example", "Gibt es nicht", xrechnung(), "L-1"));
    const std::vector<ServedRequest> served = service.waitForRequests(2);
    ASSERT_TRUE(served[1].message);
    // An unknown account name still sends the mail, but without an accounts value: the name is
    // absent from the raw bytes, not present with an empty string.
    EXPECT_EQ(served[1].message->Data().ReadString("accounts"), "");
    EXPECT_EQ(served[1].raw.find(utf16("accounts")), std::string::npos);
}

TEST_F(HandoffTest, ServiceAnsweringOnlyTheThirdMailAttempt)
{
    // Counts mail attempts only; readiness messages are answered and not counted.
    int mailAttempts = 0;
    FakeHost service(kMailServicePipe, [&mailAttempts](const MessagePtr& request, int) {
        const bool readiness = request->Data().readInteger("Action") == kMailActionReady;
        // The first two mail attempts get a hang-up with no answer and the third gets an empty
        // answer. That gives four requests: one readiness message and three mails.
        if (!readiness && ++mailAttempts < 3)
            return ScriptedAnswer{"", true}; // hangs up without an answer
        return ScriptedAnswer{le64(0) + le64(0)};
    });
    TEmailAPI api;
    EXPECT_TRUE(api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1"));
    const std::vector<ServedRequest> served = service.waitForRequests(4);
    ASSERT_EQ(served.size(), 4u);
    EXPECT_EQ(actionOf(served[0]), kMailActionReady);
    std::vector<std::string> accountFiles;
    for (std::size_t i = 1; i < served.size(); ++i) {
        EXPECT_EQ(actionOf(served[i]), kMailActionSend);
        accountFiles.push_back(served[i].message->Data().ReadString("accounts"));
        EXPECT_TRUE(std::filesystem::exists(pathFromCp1252(accountFiles.back()))) << accountFiles.back();
    }
    // The accounts provider is asked anew for each attempt: three account files.
    EXPECT_NE(accountFiles[0], accountFiles[1]);
    EXPECT_NE(accountFiles[1], accountFiles[2]);
    EXPECT_NE(accountFiles[0], accountFiles[2]);
    // Two failed attempts lead to two 100 ms pauses before the third attempt.
    EXPECT_EQ(m_waits.mailPauses(), (std::vector<long long>{100, 100}));
}

TEST_F(HandoffTest, NoServiceStartsProgramThenAttemptsAndSilence)
{
    m_program.running = false;
    TEmailAPI api;
    EXPECT_FALSE(api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1"));
    ASSERT_EQ(m_program.started.size(), 1u);
    EXPECT_EQ(m_program.started[0], mailProgramFile());
    // When nothing answers, the pauses are 5000 ms after starting the program, then ten 1000 ms
    // pauses, then five 100 ms pauses. No file pauses are recorded.
    std::vector<long long> expected{5000};
    expected.insert(expected.end(), 10, 1000);
    expected.insert(expected.end(), 5, 100);
    EXPECT_EQ(m_waits.mailPauses(), expected);
    EXPECT_TRUE(m_waits.filePauses().empty());
}

// The account files in the program temporary folder (they hold the scrambled secrets of every account).
std::vector<std::filesystem::path> accountFilesLeft()
{
    // Collects only files with the .sac extension that sit directly in the program temporary
    // folder.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(programTempFolder()))
        if (entry.path().extension() == ".sac")
            files.push_back(entry.path());
    return files;
}

TEST_F(HandoffTest, MailNotTakenLeavesNeitherCopyNorAccountFiles)
{
    // The service answers the readiness message and hangs up on every mail.
    FakeHost service(kMailServicePipe, [](const MessagePtr& request, int) {
        if (request->Data().readInteger("Action") == kMailActionReady)
            return ScriptedAnswer{le64(0) + le64(0)};
        return ScriptedAnswer{"", true};
    });
    TEmailAPI api;
    EXPECT_FALSE(api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1"));
    // One readiness request, plus one request for each mail attempt, each of which is answered
    // with a hang-up.
    const std::vector<ServedRequest> served = service.waitForRequests(1 + kMailAttempts);
    ASSERT_EQ(served.size(), std::size_t(1 + kMailAttempts));
    for (std::size_t i = 1; i < served.size(); ++i) {
        ASSERT_TRUE(served[i].message);
        const std::string accountFile = served[i].message->Data().ReadString("accounts");
        // Every attempt named a non-empty account file, yet after the failed send none of these
        // files and no attachment copy remain.
        EXPECT_FALSE(accountFile.empty());
        EXPECT_FALSE(std::filesystem::exists(pathFromCp1252(accountFile))) << accountFile;
        EXPECT_FALSE(std::filesystem::exists(pathFromCp1252(served[i].message->Data().ReadString("attachments"))));
    }
    EXPECT_TRUE(accountFilesLeft().empty());
}

TEST_F(HandoffTest, TakenMailKeepsCopyAndAccountFileForTheService)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    TEmailAPI api;
    EXPECT_TRUE(api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1"));
    const std::vector<ServedRequest> served = service.waitForRequests(2);
    ASSERT_EQ(served.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(pathFromCp1252(served[1].message->Data().ReadString("attachments"))));
    // After the service takes the mail, exactly one account file and the copy stay in place for
    // the service to read.
    EXPECT_EQ(accountFilesLeft().size(), 1u);
}

struct StopCase
{
    const char* name;
    bool programRunning;
    std::size_t waitsBeforeStop; // the stop is requested during this pause (1-based)
    std::vector<long long> waits;
};

// Each case sets whether the program runs and at which pause the stop is requested; the recorded
// pauses end with that pause. If the program is not running, the 5000 ms start pause comes first.
// If it is running, the 1000 ms pauses come first, and pause twelve is the second 100 ms pause.
const StopCase kStopCases[] = {
    {"WhileTheMailProgramStarts", false, 1, {5000}},
    {"DuringTheReadinessPauses", true, 3, {1000, 1000, 1000}},
    {"BetweenTheMailAttempts", true, 12, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 100, 100}},
};

class StopHandoffTest : public HandoffFixture, public testing::WithParamInterface<StopCase>
{
};

TEST_P(StopHandoffTest, EndsTheWaitAndLeavesNothingBehind)
{
    // No mail service: every attempt fails at once, and the user gives up during one of the pauses.
    m_program.running = GetParam().programRunning;
    std::stop_source stop;
    // Runs on each recorded mail pause and compares the number recorded so far with
    // waitsBeforeStop, so the stop is requested during exactly that pause.
    m_waits.onMailPause([this, &stop](std::chrono::milliseconds) {
        if (m_waits.mailPauses().size() == GetParam().waitsBeforeStop)
            stop.request_stop();
    });
    TEmailAPI api;
    EXPECT_FALSE(
        api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1", stop.get_token()));
    EXPECT_EQ(m_waits.mailPauses(), GetParam().waits);
    EXPECT_TRUE(accountFilesLeft().empty());
    // Besides every account file, the XRechnung copy must be gone too.
    EXPECT_FALSE(std::filesystem::exists(programTempFolder() / kMailCopyFolder / m_xrechnung.filename()));
}

INSTANTIATE_TEST_SUITE_P(All, StopHandoffTest, testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoffTest, ServiceHangingUpOnReadinessCountsAsNotAnswered)
{
    // The host replies with a declared length of 5 but only two bytes, then hangs up.
    // EnsureMailService counts this as no answer and takes all ten 1000 ms pauses.
    FakeHost service(kMailServicePipe, [](const MessagePtr&, int) { return ScriptedAnswer{le64(5) + "ab", true}; });
    EXPECT_FALSE(EnsureMailService());
    EXPECT_EQ(m_waits.mailPauses(), std::vector<long long>(10, 1000));
}

} // namespace
