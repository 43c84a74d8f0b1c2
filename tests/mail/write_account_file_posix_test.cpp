/*
 * Checks that WriteAccountFile writes the whole account list to a fresh ".sac" file inside a
 * per-user "KMTempDir" folder, with the chosen account moved to the front, and then puts the
 * in-memory list back into its old order, even when writing throws. The fixture fills five
 * accounts whose keys are "Key-" plus their names, and each test looks up one of them by key. The
 * last two tests cover how AccountsFolder builds the folder path and how LoadAccountList reads and
 * sorts the stored list.
 */
#include "mail/account_file.h"
#include "mail/accounts.h"
#include "mail_test_support.h"

#include "common/error.h"
#include "common/file_routines.h"
#include "platform/pipe_test_support.h"
#include "support/expect_throw.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace mailtest;

namespace {

// The tests treat m_temp's path as the place where the program temporary folder "KMTempDir-<euid>"
// is made, which is why ListRestoredWhenWritingFails puts its blocking file there.
class WriteAccountFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The last name holds a byte above 0x7F, so the written text and the sort must carry
        // non-ASCII CP1252 bytes.
        for (const char* name : {"Erstes", "Zweites", "Drittes", "Viertes", "F\xfcnftes"})
            m_accounts.add(sampleAccount(name, std::string("Key-") + name));
    }

    PrivateTempFolder m_temp;
    TAccounts m_accounts;
};

TEST_F(WriteAccountFileTest, ChosenAccountFirstThenSwappedOrderAndListRestored)
{
    const std::vector<std::string> before = displayNames(m_accounts);
    const std::string path = m_accounts.WriteAccountFile("key-drittes"); // keys compare in lower case
    ASSERT_FALSE(path.empty());
    // The in-memory order is the same after the call as before it.
    EXPECT_EQ(displayNames(m_accounts), before);

    const std::optional<std::string> text = readFileBytes(pathFromCp1252(path));
    ASSERT_TRUE(text);
    TAccounts written;
    written.readAccountsText(*text);
    // The chosen account at index 2 trades places with the one at index 0, and the accounts behind
    // them keep their places.
    EXPECT_EQ(displayNames(written),
              (std::vector<std::string>{"Drittes", "Zweites", "Erstes", "Viertes", "F\xfcnftes"}));
    // The account read back compares equal to the original, secrets included, yet the next check
    // shows that the plain password text never appears in the raw file bytes.
    EXPECT_EQ(written.item(0), m_accounts.item(2)); // secrets included
    EXPECT_EQ(text->find("Pa\xdfwort-Key-Drittes"), std::string::npos);

    EXPECT_EQ(pathFromCp1252(path).extension(), ".sac");
    EXPECT_EQ(pathFromCp1252(path).parent_path().filename().string().rfind("KMTempDir", 0), 0u);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(pathFromCp1252(path).c_str(), &info), 0);
    // Only the owner may read and write the file (mode 0600).
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WriteAccountFileTest, FirstAccountStaysWhole)
{
    // The chosen account is already first, so nothing moves and the file bytes equal
    // accountsText() of the list as it stands.
    const std::string path = m_accounts.WriteAccountFile("Key-Erstes");
    const std::optional<std::string> text = readFileBytes(pathFromCp1252(path));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, m_accounts.accountsText());
    EXPECT_EQ(m_accounts.item(0), sampleAccount("Erstes", "Key-Erstes"));
}

TEST_F(WriteAccountFileTest, EachCallWritesANewFile)
{
    const std::string first = m_accounts.WriteAccountFile("Key-Erstes");
    const std::string second = m_accounts.WriteAccountFile("Key-Erstes");
    // Both files still exist afterwards, so a second call neither reuses nor deletes the first
    // file.
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::exists(pathFromCp1252(first)));
    EXPECT_TRUE(std::filesystem::exists(pathFromCp1252(second)));
}

TEST_F(WriteAccountFileTest, UnknownKeyWritesNothing)
{
    // An unknown key returns an empty path, and nothing at all is created under m_temp, not even
    // the program folder.
    EXPECT_EQ(m_accounts.WriteAccountFile("no such key"), "");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
        ++files;
    EXPECT_EQ(files, 0u);
}

TEST_F(WriteAccountFileTest, ListRestoredWhenWritingFails)
{
    // Where the program temporary folder belongs stands a file: nothing can be written.
    std::ofstream(m_temp.path() / ("KMTempDir-" + std::to_string(::geteuid()))) << "no folder";
    const std::vector<std::string> before = displayNames(m_accounts);
    EXPECT_THROW_MSG((void)m_accounts.WriteAccountFile("Key-Viertes"), EKMError,
                     std::string("Der tempor\xE4re Programmordner \"" +
                                 (m_temp.path() / ("KMTempDir-" + std::to_string(::geteuid()))).string() +
                                 "\" ist kein Ordner."));
    EXPECT_EQ(displayNames(m_accounts), before);
}

TEST(AccountListTest, MissingListIsEmptyAndFolderIsMade)
{
    PrivateTempFolder database;
    const std::string path = database.path().string();
    // The folder name is joined with a backslash even on POSIX, while LoadAccountList accepts the
    // database path with a trailing "/" and creates "EmailAccounts" when the list file is missing.
    EXPECT_EQ(TAccountsEx::AccountsFolder(path), path + "\\EmailAccounts");
    const auto accounts = TAccountsEx::LoadAccountList(path + "/");
    EXPECT_EQ(accounts->count(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(database.path() / "EmailAccounts"));
}

TEST(AccountListTest, LoadsAndSorts)
{
    PrivateTempFolder database;
    TAccounts source;
    source.add(sampleAccount("b-Konto", "1"));
    source.add(sampleAccount("", "A-Schl\xfcssel"));
    source.add(sampleAccount("B-Konto", "3"));
    std::filesystem::create_directories(database.path() / "EmailAccounts");
    std::ofstream(database.path() / "EmailAccounts" / "all_accounts_km.txt", std::ios::binary) << source.accountsText();
    const auto accounts = TAccountsEx::LoadAccountList(database.path().string());
    // The resulting order fits a plain byte comparison of display names: the empty name first,
    // then "B" (0x42) before "b" (0x62), whatever order the accounts were stored in.
    EXPECT_EQ(displayNames(*accounts), (std::vector<std::string>{"", "B-Konto", "b-Konto"}));
}

} // namespace
