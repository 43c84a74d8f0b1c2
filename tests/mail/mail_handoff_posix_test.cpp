/*
 * Checks the POSIX side of the XRechnung hand-off: the file modes of the attachment copy and the
 * account file passed to the mail service, the removal of stale account files from the program
 * temporary folder, and how the mail program folder is chosen from two environment variables. The
 * hand-off tests run against a FakeHost on the mail service pipe that answers every message. They
 * read file paths back from the second served request, because the first one is the readiness
 * message. The folder tests save the environment variables before each case and restore them
 * afterwards.
 */
#include "handoff_test_support.h"

#include "common/temp_folder.h"
#include "testkit/system_env.h"

#include <sys/stat.h>

using namespace mailtest;
using namespace pipetest;

namespace {

// Returns only the permission bits (mask 0777), so 0600 means owner read and write with no file
// type bits mixed in; a failed stat gives 0, which fails any mode check rather than passing it.
unsigned modeOf(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class PosixHandoffTest : public HandoffFixture
{
};

TEST_F(PosixHandoffTest, CopyAndAccountFileOnlyForTheOwner)
{
    FakeHost service(kMailServicePipe, answeringEverything());
    TEmailAPI api;
    ASSERT_TRUE(api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1"));
    // Request 0 is the readiness message; request 1 is the mail carrying the attachment and
    // accounts paths.
    const std::vector<ServedRequest> served = service.waitForRequests(2);
    ASSERT_TRUE(served[1].message);
    EXPECT_EQ(modeOf(pathFromCp1252(served[1].message->Data().ReadString("attachments"))), 0600u);
    EXPECT_EQ(modeOf(pathFromCp1252(served[1].message->Data().ReadString("accounts"))), 0600u);
}

TEST_F(PosixHandoffTest, AccountFilesOlderThanADayAreRemovedAtTheNextHandoff)
{
    const std::filesystem::path folder = programTempFolder();
    const auto now = std::filesystem::file_time_type::clock::now();
    // Two .sac files and one .vds file are backdated by 48 hours. Only the .sac files are account
    // files and should be removed, while 444.sac keeps the current time and must stay.
    for (const char* name : {"111.sac", "222.sac", "333.vds"}) {
        std::ofstream(folder / name) << "x";
        std::filesystem::last_write_time(folder / name, now - std::chrono::hours(48));
    }
    std::ofstream(folder / "444.sac") << "fresh";
    FakeHost service(kMailServicePipe, answeringEverything());
    TEmailAPI api;
    ASSERT_TRUE(api.SendXRechnung(database(), "einkauf@stadt.example", "Vertrieb", xrechnung(), "L-1"));
    EXPECT_FALSE(std::filesystem::exists(folder / "111.sac"));
    EXPECT_FALSE(std::filesystem::exists(folder / "222.sac"));
    EXPECT_TRUE(std::filesystem::exists(folder / "333.vds")); // not an account file
    EXPECT_TRUE(std::filesystem::exists(folder / "444.sac"));
}

struct FolderCase
{
    const char* name;
    const char* mailHome;
    const char* kalmoraHome;
    std::string folder;
};

// Each case gives the variable values (nullptr means unset) and the expected folder, which ends in
// a separator unless it is empty. KALMORA_MAIL_HOME wins when it is set and not empty, an empty
// one falls back to KALMORA_HOME, and with neither set the folder is "".
const FolderCase kFolders[] = {
    {"MailHome", "/opt/kalmora-mail", "/opt/kalmora", "/opt/kalmora-mail/"},
    {"MailHomeWithSeparator", "/opt/kalmora-mail/", nullptr, "/opt/kalmora-mail/"},
    {"KalmoraHomeAsFallback", nullptr, "/opt/kalmora", "/opt/kalmora/"},
    {"EmptyMailHomeFallsBack", "", "/opt/kalmora", "/opt/kalmora/"},
    {"Neither", nullptr, nullptr, ""},
};

class MailProgramFolderTest : public testing::TestWithParam<FolderCase>
{
protected:
    void SetUp() override
    {
        // Remember the values present before the test so that TearDown can put them back.
        for (const char* name : {"KALMORA_MAIL_HOME", "KALMORA_HOME"}) {
            if (const char* old = std::getenv(name))
                m_old.emplace_back(name, old);
        }
    }
    void TearDown() override
    {
        // Both variables are unset first, so a variable that did not exist before the test does
        // not survive it.
        unsetEnvironmentVariable("KALMORA_MAIL_HOME");
        unsetEnvironmentVariable("KALMORA_HOME");
        for (const auto& [name, value] : m_old)
            setEnvironmentVariable(name, value);
    }
    static void set(const char* name, const char* value)
    {
        if (value != nullptr)
            setEnvironmentVariable(name, value);
        else
            unsetEnvironmentVariable(name);
    }

    std::vector<std::pair<std::string, std::string>> m_old;
};

TEST_P(MailProgramFolderTest, FromTheEnvironment)
{
    set("KALMORA_MAIL_HOME", GetParam().mailHome);
    set("KALMORA_HOME", GetParam().kalmoraHome);
    EXPECT_EQ(MailProgramFolder(), GetParam().folder);
    // With the folder "", the program file is the bare relative name "kalmora-mail".
    EXPECT_EQ(mailProgramFile(), std::filesystem::path(GetParam().folder + "kalmora-mail"));
}

INSTANTIATE_TEST_SUITE_P(All, MailProgramFolderTest, testing::ValuesIn(kFolders),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
