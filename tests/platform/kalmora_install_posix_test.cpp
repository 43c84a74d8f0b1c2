/*
 * Tests on POSIX how findKalmoraInstall reads the installation from the KALMORA_HOME variable and
 * the version file in that folder. Each test builds the folder inside a private temporary folder
 * and points the variable at it through ScopedKalmoraHome. It then checks either a usable result
 * or exactly one German problem text.
 */
#include "platform/kalmora_install.h"

#include "pipe_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Sets KALMORA_HOME for the life of the object (unset for nullopt) and restores it afterwards.
class ScopedKalmoraHome
{
public:
    // Remembers the previous value before changing anything, so the destructor can put it back, or
    // unset the variable if there was none.
    explicit ScopedKalmoraHome(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv(kKalmoraHomeVariable))
            m_old = old;
        if (value)
            ::setenv(kKalmoraHomeVariable, value->c_str(), 1);
        else
            ::unsetenv(kKalmoraHomeVariable);
    }
    ~ScopedKalmoraHome()
    {
        if (m_old)
            ::setenv(kKalmoraHomeVariable, m_old->c_str(), 1);
        else
            ::unsetenv(kKalmoraHomeVariable);
    }
    ScopedKalmoraHome(const ScopedKalmoraHome&) = delete;
    ScopedKalmoraHome& operator=(const ScopedKalmoraHome&) = delete;

private:
    std::optional<std::string> m_old;
};

class KalmoraInstallPosixTest : public testing::Test
{
protected:
    std::string home() const { return (m_temp.path() / "kalmora").string(); }
    void writeVersion(const std::string& text) const
    {
        std::filesystem::create_directories(home());
        std::ofstream(std::filesystem::path(home()) / kKalmoraVersionFileName) << text;
    }

    PrivateTempFolder m_temp;
};

TEST_F(KalmoraInstallPosixTest, ARecentInstallationIsUsable)
{
    writeVersion("60.0.12.538\n");
    ScopedKalmoraHome scoped(home());
    const KalmoraInstall install = findKalmoraInstall();
    EXPECT_TRUE(install.usable());
    // The folder comes back with a trailing separator, which appending an empty path element
    // yields.
    EXPECT_EQ(install.folder, std::filesystem::path(home()) / "");
    EXPECT_EQ(install.version, "60.0.12.538");
}

struct ProblemCase
{
    const char* name;
    bool setHome;
    bool makeFolder;
    std::optional<std::string> version; // the version file's text; nullopt: no file
    std::string problem;                // $HOME stands for the folder with its separator
};

class KalmoraInstallProblemTest : public KalmoraInstallPosixTest, public testing::WithParamInterface<ProblemCase>
{
};

TEST_P(KalmoraInstallProblemTest, NamesTheProblem)
{
    const ProblemCase& c = GetParam();
    if (c.makeFolder)
        std::filesystem::create_directories(home());
    if (c.version)
        writeVersion(*c.version);
    // With setHome false the variable is removed, so a value from the test process's own
    // environment cannot leak into the result.
    ScopedKalmoraHome scoped(c.setHome ? std::optional<std::string>(home()) : std::nullopt);
    const KalmoraInstall install = findKalmoraInstall();
    ASSERT_EQ(install.problems.size(), 1u);
    std::string expected = c.problem;
    // Only the first "$HOME" is replaced, and five is its length. The replacement adds the
    // separator, so "$HOMEversion.txt" becomes the folder path followed by /version.txt.
    const auto at = expected.find("$HOME");
    if (at != std::string::npos)
        expected.replace(at, 5, home() + "/");
    EXPECT_EQ(install.problems[0], expected);
    EXPECT_FALSE(install.usable());
}

// A version file holding only whitespace counts as missing. The too-old message quotes the version
// exactly as the file gives it.
const ProblemCase kProblemCases[] = {
    {"no_variable", false, true, "60.0.12.538",
     "Kalmora ist nicht installiert (die Umgebungsvariable KALMORA_HOME fehlt)."},
    {"no_folder", true, false, std::nullopt, "Der Kalmora-Programmordner \"$HOME\" fehlt."},
    {"no_version_file", true, true, std::nullopt, "Die Versionsangabe \"$HOMEversion.txt\" von Kalmora fehlt."},
    {"empty_version_file", true, true, " \r\n", "Die Versionsangabe \"$HOMEversion.txt\" von Kalmora fehlt."},
    {"too_old", true, true, "6.0.12.538", "Kalmora ist zu alt (Version 6.0.12.538), bitte aktualisieren Sie Kalmora."},
};

INSTANTIATE_TEST_SUITE_P(All, KalmoraInstallProblemTest, testing::ValuesIn(kProblemCases),
                         [](const auto& info) { return std::string(info.param.name); });

// programVersion must equal the XR_FILE_VERSION value that the build defines.
TEST(ProgramVersion, IsTheBuildsVersion)
{
    EXPECT_EQ(programVersion(), XR_FILE_VERSION);
}

} // namespace
