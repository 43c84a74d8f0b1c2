/*
 * Checks how SetupPaths builds the files folder below a database folder and the setup, auto-fill
 * and e-mail files inside it, with one parameterized case per table row. Each row's lambda runs
 * inside the test. Its result is compared in generic UTF-8 form, so the expected strings hold on
 * every system.
 */
#include "model/setup_paths.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char* name;
    std::function<std::filesystem::path()> build;
    std::string expected; // generic form, UTF-8
};

// Lets gtest print a case by its name rather than by the bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

// The database folder's trailing separator is optional. A non-empty buyer reference moves the
// customer e-mail file out of the order folder. A reference of ".." gives the same path as an
// empty one, inside the order's setup folder.
const PathCase kPaths[] = {
    {"FilesFolder", [] { return SetupPaths::filesFolder("/db/"); }, "/db/XRE.Files"},
    {"SelfSetup", [] { return SetupPaths::selfSetup("/db/"); }, "/db/XRE.Files/self.setup.json"},
    {"FolderWithoutSeparator", [] { return SetupPaths::selfSetup("/db"); }, "/db/XRE.Files/self.setup.json"},
    {"AutoFill", [] { return SetupPaths::autoFill("/db/"); }, "/db/XRE.Files/auto.json"},
    {"SelfEMail", [] { return SetupPaths::selfEMail("/db/"); }, "/db/XRE.Files/self.email.json"},
    {"OrderFolder", [] { return SetupPaths::orderFolder("/db/", "17"); }, "/db/XRE.Files/17"},
    {"CustomerSetup", [] { return SetupPaths::customerSetup("/db/", "17"); }, "/db/XRE.Files/17/setup/setup.json"},
    {"CustomerEMailByBuyer", [] { return SetupPaths::customerEMail("/db/", "17", "04011000-1234512345-06"); },
     "/db/XRE.Files/setup.mail.buyerreference/04011000-1234512345-06/email.json"},
    {"CustomerEMailPerOrder", [] { return SetupPaths::customerEMail("/db/", "17", ""); },
     "/db/XRE.Files/17/setup/email.json"},
    {"CustomerEMailDotsStayInside", [] { return SetupPaths::customerEMail("/db/", "17", ".."); },
     "/db/XRE.Files/17/setup/email.json"},
    {"Windows1252Folder", [] { return SetupPaths::selfSetup("/Daten/B\xfcro/"); },
     "/Daten/B\xc3\xbcro/XRE.Files/self.setup.json"},
};

class SetupPathsTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(SetupPathsTest, BuildsThePathBelowTheDatabaseFolder)
{
    // generic_u8string separates with '/'; its char8_t bytes are copied unchanged into a
    // std::string for the comparison.
    const std::u8string generic = GetParam().build().generic_u8string();
    EXPECT_EQ(std::string(generic.begin(), generic.end()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, SetupPathsTest, testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
