// File names of the core (Windows-1252 bytes) and the wide paths of Windows.

#include "common/file_routines.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace {

// The conversions follow the "A" functions, so these cases hold where the ANSI code page is Windows-1252.
void skipUnlessCodePage1252()
{
    // GetACP gives the ANSI code page. On any other value the expectations below would not hold,
    // so the test is skipped rather than failed.
    if (::GetACP() != 1252)
        GTEST_SKIP() << "the ANSI code page of this system is " << ::GetACP() << ", not 1252";
}

struct PathCase
{
    const char* name;
    std::string cp1252;
    std::wstring native;
};
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}
// Here backslashes stay as they are, including the double one that begins a UNC path.
const PathCase kPathCases[] = {
    {"ascii", "C:\\temp\\a.json", L"C:\\temp\\a.json"},
    {"umlaut", "C:\\Auftr\xe4ge\\\xfc.txt", L"C:\\Auftr\u00e4ge\\\u00fc.txt"},
    {"euro_sign", "\x80.txt", L"\u20ac.txt"},
    {"unc", "\\\\srv\\Kalmora\\Daten", L"\\\\srv\\Kalmora\\Daten"},
    {"empty", "", L""},
};

class PathFromCp1252Test : public testing::TestWithParam<PathCase>
{
};

TEST_P(PathFromCp1252Test, GivesTheWidePathAndBack)
{
    skipUnlessCodePage1252();
    EXPECT_EQ(pathFromCp1252(GetParam().cp1252).native(), GetParam().native);
    // Each case is checked both ways, so the conversion is a round trip for every byte string
    // listed.
    EXPECT_EQ(cp1252FromPath(std::filesystem::path(GetParam().native)), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(All, PathFromCp1252Test, testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp1252FromPathTest, ReplacesWhatTheCodePageLacks)
{
    skipUnlessCodePage1252();
    // A character with no byte becomes '?', while the separator and the mapped letter are kept.
    EXPECT_EQ(cp1252FromPath(std::filesystem::path(L"\u4e2d\\\u00e4")), "?\\\xe4");
}

TEST(PathFromCp1252Test, FileNamedInCp1252GetsItsWideName)
{
    skipUnlessCodePage1252();
    ScratchFolder folder;
    const auto file = pathFromCp1252(cp1252FromPath(folder.path()) + "\\Stra\xdf"
                                                                     "e.txt");
    ASSERT_TRUE(saveFileBytes(file, "x"));
    // The check looks the name up in wide form, so it passes only if the bytes were converted
    // rather than passed through.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / L"Stra\u00dfe.txt"));
}

} // namespace
