/*
 * Tests programTempFolder on POSIX. It returns TMPDIR/KMTempDir-<euid>/ with a trailing slash and
 * creates the folder with mode 0700 whatever the umask, and an existing folder of its own with a
 * wider mode is narrowed. A symlink, a plain file, another user's folder or a base that cannot be
 * created makes it throw EKMError with a fixed message. The fixture swaps TMPDIR for each test so
 * every run stays inside its own scratch folder. message() builds the expected text from
 * m_expected, so a test that moves TMPDIR must update m_expected too.
 */
#include "common/temp_folder.h"

#include "common/error.h"
#include "common/file_routines.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Points TMPDIR at a scratch folder for one test and restores the old value afterwards.
class TempFolderTest : public testing::Test
{
protected:
    // All fields are constructed before this body runs, so m_base's folder already exists when its
    // path goes into TMPDIR.
    TempFolderTest()
    {
        // The old value is copied now because the pointer from getenv can go stale after the
        // setenv that follows.
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTmpdir = old;
        ::setenv("TMPDIR", m_base.path().c_str(), 1);
        m_expected = m_base.path() / ("KMTempDir-" + std::to_string(::geteuid()));
    }
    ~TempFolderTest() override
    {
        // TMPDIR is put back in its exact earlier state, and an unset variable is unset again.
        if (m_oldTmpdir)
            ::setenv("TMPDIR", m_oldTmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    static unsigned modeOf(const fs::path& path)
    {
        struct stat info
        {
        };
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        // lstat reports on a symlink itself rather than its target; the 07777 mask keeps the
        // permission, setuid, setgid and sticky bits and drops the file type.
        return info.st_mode & 07777;
    }

    // The exception's message, or "" when none was thrown.
    static std::string errorOf()
    {
        // Only EKMError is caught; any other exception escapes and fails the test.
        try {
            (void)programTempFolder();
        } catch (const EKMError& e) {
            return e.what();
        }
        return "";
    }

    std::string message(const std::string& tail) const
    {
        // The path is turned into text with cp1252FromPath before it is joined to the fixed
        // message parts, so both sides are compared as the same bytes.
        return "Der tempor\xe4re Programmordner \"" + cp1252FromPath(m_expected) + "\" " + tail;
    }

    ScratchFolder m_base;
    fs::path m_expected;
    std::optional<std::string> m_oldTmpdir;
};

TEST_F(TempFolderTest, CreatesPrivateFolderNamedForUser)
{
    const fs::path folder = programTempFolder();
    // Appending an empty element gives the trailing separator that the next line checks for.
    EXPECT_EQ(folder, m_expected / "");
    EXPECT_TRUE(folder.native().ends_with("/"));
    EXPECT_TRUE(fs::is_directory(m_expected));
    EXPECT_EQ(modeOf(m_expected), 0700u);
    EXPECT_EQ(programTempFolder(), folder); // the second call finds it
}

TEST_F(TempFolderTest, CreatesPrivateFolderEvenUnderOpenUmask)
{
    // With umask 0, a 0700 result shows the final mode does not depend on the umask; the old umask
    // is restored right after the call.
    const mode_t old = ::umask(0);
    const fs::path folder = programTempFolder();
    ::umask(old);
    EXPECT_EQ(modeOf(m_expected), 0700u);
}

TEST_F(TempFolderTest, TightensOwnFolderWithWiderPermissions)
{
    // The folder exists beforehand with mode 0777, so the call must accept the existing folder and
    // narrow it.
    fs::create_directory(m_expected);
    ::chmod(m_expected.c_str(), 0777);
    EXPECT_EQ(programTempFolder(), m_expected / "");
    EXPECT_EQ(modeOf(m_expected), 0700u);
}

TEST_F(TempFolderTest, RefusesSymlinkInPlaceOfFolder)
{
    fs::create_directory(m_base.path() / "elsewhere");
    fs::create_directory_symlink(m_base.path() / "elsewhere", m_expected);
    EXPECT_EQ(errorOf(), message("ist ein symbolischer Link und wird aus Sicherheitsgr\xfcnden nicht benutzt."));
}

TEST_F(TempFolderTest, RefusesDanglingSymlink)
{
    fs::create_symlink(m_base.path() / "nowhere", m_expected);
    EXPECT_EQ(errorOf(), message("ist ein symbolischer Link und wird aus Sicherheitsgr\xfcnden nicht benutzt."));
    // The target staying absent shows that nothing was created by following the link.
    EXPECT_FALSE(fs::exists(m_base.path() / "nowhere")); // nothing was created through the link
}

TEST_F(TempFolderTest, RefusesFileInPlaceOfFolder)
{
    std::ofstream(m_expected) << "x";
    EXPECT_EQ(errorOf(), message("ist kein Ordner."));
}

TEST_F(TempFolderTest, RefusesFolderOfAnotherUser)
{
    // Only root can hand a folder to another owner, so the test is skipped otherwise; uid and gid
    // 65534 simply differ from root's 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    fs::create_directory(m_expected);
    ::chmod(m_expected.c_str(), 0700);
    ASSERT_EQ(::chown(m_expected.c_str(), 65534, 65534), 0);
    EXPECT_EQ(errorOf(), message("geh\xf6rt einem anderen Benutzer und wird aus Sicherheitsgr\xfcnden nicht benutzt."));
}

TEST_F(TempFolderTest, MissingBaseFolderIsAnError)
{
    ::setenv("TMPDIR", (m_base.path() / "missing").c_str(), 1);
    // m_expected moves with TMPDIR so that message() names the path the call tries to create;
    // starts_with leaves room for any detail after the fixed text.
    m_expected = m_base.path() / "missing" / ("KMTempDir-" + std::to_string(::geteuid()));
    EXPECT_TRUE(errorOf().starts_with(message("kann nicht angelegt werden.")));
}

TEST_F(TempFolderTest, EmptyTmpdirMeansSlashTmp)
{
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR is not used as a base, so this test creates the folder under the real /tmp.
    EXPECT_EQ(programTempFolder(), fs::path("/tmp") / ("KMTempDir-" + std::to_string(::geteuid())) / "");
}

} // namespace
