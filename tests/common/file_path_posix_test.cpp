/*
 * Tests the POSIX side of pathFromCp1252 and cp1252FromPath. Windows-1252 byte strings become
 * UTF-8 native paths with '\' turned into '/'. The reverse maps UTF-8 back and puts '?' for
 * anything the code page has no byte for. The last test writes a real file to show that the
 * converted name is what lands on disk.
 */
#include "common/file_routines.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

namespace {

struct PathCase
{
    const char* name;
    std::string cp1252;
    std::string native;
};
void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}
const PathCase kPathCases[] = {
    {"ascii", "/tmp/a.json", "/tmp/a.json"},
    {"umlaut", "/data/Auftr\xe4ge/\xfc.txt", "/data/Auftr\xc3\xa4ge/\xc3\xbc.txt"},
    {"euro_sign", "\x80.txt", "\xe2\x82\xac.txt"},
    {"backslash_separator", "kalmora\\source.json", "kalmora/source.json"},
    {"empty", "", ""},
};

class PathFromCp1252Test : public testing::TestWithParam<PathCase>
{
};

TEST_P(PathFromCp1252Test, GivesUtf8Path)
{
    EXPECT_EQ(pathFromCp1252(GetParam().cp1252).native(), GetParam().native);
}

INSTANTIATE_TEST_SUITE_P(All, PathFromCp1252Test, testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cp1252FromPathTest, ConvertsBackAndReplacesWhatCodePageLacks)
{
    EXPECT_EQ(cp1252FromPath(std::filesystem::path("/data/Auftr\xc3\xa4ge")), "/data/Auftr\xe4ge");
    // A multi-byte sequence and an invalid lone byte each give one '?', while the '/' between them
    // stays.
    EXPECT_EQ(cp1252FromPath(std::filesystem::path("\xe4\xb8\xad/\xff")), "?/?");
}

TEST(PathFromCp1252Test, FileNamedInCp1252IsStoredAsUtf8)
{
    ScratchFolder folder;
    // The scratch folder itself is sent through cp1252FromPath first, so the whole path makes the
    // round trip.
    const auto file = pathFromCp1252(cp1252FromPath(folder.path()) + "/Stra\xdf"
                                                                     "e.txt");
    ASSERT_TRUE(saveFileBytes(file, "x"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Stra\xc3\x9f"
                                                        "e.txt"));
}

} // namespace
