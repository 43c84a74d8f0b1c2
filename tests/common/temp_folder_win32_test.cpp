// The program temporary folder of Windows: "%TEMP%\KMTempDir\".

#include "common/error.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Points TMP and TEMP (what GetTempPath reads) at a folder for the life of the object.
class ScopedTempVariables
{
public:
    // Each old value is copied out of getenv before _putenv_s replaces it, since the returned
    // pointer can go stale.
    explicit ScopedTempVariables(const std::string& folder)
    {
        for (int i = 0; i < 2; ++i) {
            if (const char* old = std::getenv(kNames[i]))
                m_old[i] = old;
            ::_putenv_s(kNames[i], folder.c_str());
        }
    }
    // A variable that was unset gets an empty value, which _putenv_s treats as removing it.
    ~ScopedTempVariables()
    {
        for (int i = 0; i < 2; ++i)
            ::_putenv_s(kNames[i], m_old[i] ? m_old[i]->c_str() : "");
    }
    // Copying is deleted so that the variables are restored exactly once, by one destructor.
    ScopedTempVariables(const ScopedTempVariables&) = delete;
    ScopedTempVariables& operator=(const ScopedTempVariables&) = delete;

private:
    static constexpr const char* kNames[2] = {"TMP", "TEMP"};
    std::optional<std::string> m_old[2];
};

TEST(ProgramTempFolderTest, IsKMTempDirInTheTemporaryFolderAndIsCreated)
{
    ScratchFolder folder;
    // The base is kept as text so the expected result can be built by appending
    // backslash-separated parts and compared as text.
    const std::string base = cp1252FromPath(folder.path());
    ScopedTempVariables temp(base);
    const std::filesystem::path made = programTempFolder();
    // The returned path must end in a backslash, as the POSIX variant ends in a slash.
    EXPECT_EQ(cp1252FromPath(made), base + "\\KMTempDir\\");
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_EQ(programTempFolder(), made) << "an existing folder is used again";
}

TEST(ProgramTempFolderTest, MissingTemporaryFolderIsCreatedWithItsParents)
{
    ScratchFolder folder;
    // Neither gone nor Temp exists yet, so the call must create every missing level down to
    // KMTempDir.
    const std::string base = cp1252FromPath(folder.path()) + "\\gone\\Temp";
    ScopedTempVariables temp(base);
    const std::filesystem::path made = programTempFolder();
    EXPECT_EQ(cp1252FromPath(made), base + "\\KMTempDir\\");
    EXPECT_TRUE(std::filesystem::is_directory(made));
}

TEST(ProgramTempFolderTest, AFileInTheWayOfAParentIsReported)
{
    ScratchFolder folder;
    // A plain file named gone blocks the chain of parents; only part of the message is searched
    // for, since the rest may carry details.
    std::ofstream(folder.path() / "gone") << "x";
    ScopedTempVariables temp(cp1252FromPath(folder.path()) + "\\gone\\Temp");
    try {
        (void)programTempFolder();
        FAIL() << "no exception";
    } catch (const EKMError& error) {
        EXPECT_NE(std::string(error.what()).find("kann nicht angelegt werden."), std::string::npos) << error.what();
    }
    // The failed creation must leave the blocking file untouched.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "gone")) << "the file stays as it was";
}

TEST(ProgramTempFolderTest, AFileInTheWayIsNoFolder)
{
    ScratchFolder folder;
    // Here the file sits where KMTempDir itself belongs, which gives a different message from a
    // blocked parent.
    std::ofstream(folder.path() / "KMTempDir") << "x";
    ScopedTempVariables temp(cp1252FromPath(folder.path()));
    try {
        (void)programTempFolder();
        FAIL() << "no exception";
    } catch (const EKMError& error) {
        EXPECT_NE(std::string(error.what()).find("ist kein Ordner."), std::string::npos) << error.what();
    }
}

} // namespace
