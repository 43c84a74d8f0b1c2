/*
 * Tests UserSettingsStore, which keeps values in UserMode.INI inside the folder given to pointAt,
 * with MODE as the default section. The expected texts fix the exact bytes: CRLF line ends, quotes
 * kept around writeQuoted values, and keys matched without regard to letter case and replaced in
 * place. Other sections and comments are kept as they were. A damaged or oversized file reads as
 * defaults and is replaced whole on the next write, and text an INI line cannot hold is refused
 * without creating the file. ScopedUserSettingsFolder re-points the shared userSettings() store
 * for one scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_routines.h"
#include "common/user_mode_ini.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace {

} // namespace

TEST(UserSettingsStore, WritesWhatWindowsProfileFunctionsWrite)
{
    ScratchFolder folder;
    UserSettingsStore store;
    store.pointAt(folder.path());
    // The value ends in a backslash and holds an ampersand, an equals sign and a byte above 0x7f,
    // and all of these must survive quoting and reading back.
    ASSERT_TRUE(store.writeQuoted("OSOpenSaveFile.XRechnung.Path.1001", "C:\\Belege\\M\xfcller & Co=1\\"));
    ASSERT_TRUE(store.writeInteger("OSOpenSaveFile.XRechnung.FI", 1));
    ASSERT_TRUE(store.writeQuoted("XCopy_InitialDir", "D:\\"));
    // The value is replaced in place, keys matched with letter case ignored.
    ASSERT_TRUE(store.writeInteger("osopensavefile.xrechnung.fi", 2));
    // The replaced line keeps its place between the other keys but takes its key spelling from the
    // latest write.
    EXPECT_EQ(fileTextOrMissing(folder.path() / "UserMode.INI"),
              "[MODE]\r\nOSOpenSaveFile.XRechnung.Path.1001=\"C:\\Belege\\M\xfcller & Co=1\\\"\r\n"
              "osopensavefile.xrechnung.fi=2\r\nXCopy_InitialDir=\"D:\\\"\r\n");
    // Reading strips the quotes, and the key is found whatever its letter case.
    EXPECT_EQ(store.readString("OSOPENSAVEFILE.XRECHNUNG.PATH.1001"), "C:\\Belege\\M\xfcller & Co=1\\");
    EXPECT_EQ(store.readInteger("OSOpenSaveFile.XRechnung.FI", 1), 2);
    // The third argument names the section, which is also matched without regard to letter case.
    EXPECT_EQ(store.readString("XCopy_InitialDir", "", "mode"), "D:\\");
    // The second argument is the fallback returned for a missing key.
    EXPECT_EQ(store.readString("Fehlt", "vorgabe"), "vorgabe");
}

TEST(UserSettingsStore, ReadsFilesWrittenElsewhereAndKeepsTheirOtherSections)
{
    ScratchFolder folder;
    // The file mixes a comment, blanks around the section name and around key and value, single
    // quotes, and a Zahl value that is not a number.
    writeFile(folder.path() / "UserMode.INI", "; Kommentar\r\n[Other]\r\nKey=anders\r\n\r\n[ mode ]\r\n  Key = "
                                              "'einfach' \r\nZahl=x12\r\n\r\n[Last]\r\nA=1\r\n");
    UserSettingsStore store;
    store.pointAt(folder.path());
    // Blanks around key and value are dropped, and single quotes are stripped like double ones.
    EXPECT_EQ(store.readString("key"), "einfach");
    EXPECT_EQ(store.readString("Key", "", "Other"), "anders");
    // x12 does not read as a number, so the fallback 7 comes back.
    EXPECT_EQ(store.readInteger("Zahl", 7), 7);
    ASSERT_TRUE(store.writeString("Neu", "wert"));
    // The new key goes after the last entry of the mode section and before its blank line, and
    // every other byte of the file is kept.
    EXPECT_EQ(
        fileTextOrMissing(folder.path() / "UserMode.INI"),
        "; Kommentar\r\n[Other]\r\nKey=anders\r\n\r\n[ mode ]\r\n  Key = 'einfach' \r\nZahl=x12\r\nNeu=wert\r\n\r\n"
        "[Last]\r\nA=1\r\n");
}

struct DamagedCase
{
    const char* name;
    std::string content;
};

class DamagedUserSettings : public testing::TestWithParam<DamagedCase>
{
};

// Each damaged file must read as if the key were missing and be replaced whole on the first write,
// keeping nothing of its old content.
TEST_P(DamagedUserSettings, ReadAsDefaultsAndRewrittenSanely)
{
    ScratchFolder folder;
    writeFile(folder.path() / "UserMode.INI", GetParam().content);
    UserSettingsStore store;
    store.pointAt(folder.path());
    EXPECT_EQ(store.readString("Key", "vorgabe"), "vorgabe");
    ASSERT_TRUE(store.writeQuoted("Key", "C:\\"));
    EXPECT_EQ(fileTextOrMissing(folder.path() / "UserMode.INI"), "[MODE]\r\nKey=\"C:\\\"\r\n");
    EXPECT_EQ(store.readString("Key", "vorgabe"), "C:\\");
}

INSTANTIATE_TEST_SUITE_P(All, DamagedUserSettings,
                         testing::Values(DamagedCase{"binary", std::string("[MODE]\r\nKey=\0\x01\xff", 13)},
                                         DamagedCase{"endlessLine", "[MODE]\r\nKey=" + std::string(40000, 'x')},
                                         DamagedCase{"noSection", "Key=\"D:\\\"\r\n"},
                                         DamagedCase{"tooLarge", "[MODE]\r\n" + std::string(1100000, '\n')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserSettingsStore, RefusesWhatAnIniLineCannotHold)
{
    ScratchFolder folder;
    UserSettingsStore store;
    // A store that was never pointed at a folder refuses every write.
    EXPECT_FALSE(store.writeString("Key", "nirgends")); // not pointed anywhere yet
    store.pointAt(folder.path());
    // A key with an equals sign or brackets, an empty key, a value with a line break and a section
    // name holding a bracket are all refused, and none of them creates the file.
    EXPECT_FALSE(store.writeString("a=b", "1"));
    EXPECT_FALSE(store.writeString("[x]", "1"));
    EXPECT_FALSE(store.writeString("", "1"));
    EXPECT_FALSE(store.writeString("Key", "zwei\r\nZeilen"));
    EXPECT_FALSE(store.writeString("Key", "1", "a]b"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "UserMode.INI"));
}

TEST(UserSettingsStore, AFolderWithoutTheFileGetsTheProgramFoldersCopy)
{
    ScratchFolder folder;
    const auto program = folder.path() / "programm";
    const auto order = folder.path() / "auftrag";
    const auto other = folder.path() / "anderer";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(other);
    writeFile(program / "UserMode.INI", "[MODE]\r\nXCopy_InitialDir=\"P:\\\"\r\n");
    writeFile(other / "UserMode.INI", "[MODE]\r\nXCopy_InitialDir=\"O:\\\"\r\n");
    UserSettingsStore store;
    store.setProgramFolder(program);
    // order has no file yet, so pointAt fills it with a copy of the program folder's file; other
    // already has its own file, which is kept.
    store.pointAt(order); // created with the copy
    EXPECT_EQ(store.readString("XCopy_InitialDir"), "P:\\");
    store.pointAt(other); // has its own file: kept
    EXPECT_EQ(store.readString("XCopy_InitialDir"), "O:\\");
}

TEST(UserSettingsStore, ScopedFolderPointsBackAfterwards)
{
    ScratchFolder folder;
    const auto temp = folder.path() / "tmp";
    const auto setup = folder.path() / "setup";
    // userSettings() is shared across tests, so this test points it at nothing at the end to leave
    // no state behind.
    userSettings().pointAt(temp);
    {
        // Inside the scope the shared store points at setup; afterwards it points at temp again,
        // which never received FI, so readInteger falls back to 1.
        ScopedUserSettingsFolder scoped(setup);
        EXPECT_EQ(userSettings().file(), setup / "UserMode.INI");
        ASSERT_TRUE(userSettings().writeInteger("FI", 3));
    }
    EXPECT_EQ(userSettings().file(), temp / "UserMode.INI");
    EXPECT_EQ(userSettings().readInteger("FI", 1), 1);
    userSettings().pointAt({});
}
