/*
 * Tests the name helpers. elfHash is checked against hand-worked values and must stay below 2^28.
 * newGuidText must give the upper-case version-four GUID layout and a new value on each call.
 * uniqueTempName must be a plain decimal number under the same bound.
 */
#include "common/unique_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Values worked out step by step from the rule h := 16h + c, folding the top four bits back in.
struct HashCase
{
    const char* name;
    std::string text;
    std::uint32_t hash;
};
// PrintTo lets gtest show a failing row by its name instead of a dump of its bytes.
void PrintTo(const HashCase& c, std::ostream* os)
{
    *os << c.name;
}
// two_chars traces as 65 * 16 + 66 = 1106, before any fold happens; the high_bytes_unsigned row
// fixes the result for bytes above 0x7f, so those bytes must be read as unsigned values.
const HashCase kHashCases[] = {
    {"empty", "", 0},
    {"one_char", "A", 65},
    {"two_chars", "AB", 65 * 16 + 66},
    {"seven_chars_no_fold", "ABCDEFG", 90671591},
    {"eight_chars_first_fold", "ABCDEFGH", 108568296},
    {"nine_chars", "ABCDEFGHI", 126480041},
    {"high_bytes_unsigned", "\xff\xff\xff\xff\xff\xff\xff\xff\xff", 69615},
    {"zero_guid", "00000000-0000-0000-0000-000000000000", 20000800},
    {"guid", "F3B7A0E2-9C41-4D2A-8E6B-1234567890AB", 215414978},
};

class ElfHashTest : public testing::TestWithParam<HashCase>
{
};

TEST_P(ElfHashTest, MatchesWorkedValue)
{
    EXPECT_EQ(elfHash(GetParam().text), GetParam().hash);
}

INSTANTIATE_TEST_SUITE_P(All, ElfHashTest, testing::ValuesIn(kHashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes 0xF0 to 0xFF repeat over texts of 1 to 1000 characters, so high bits come in at every step
// and the bound is checked at every length.
TEST(ElfHashTest, StaysBelowTwoToTheTwentyEighth)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += static_cast<char>(0xF0 + i % 16);
        EXPECT_LT(elfHash(text), 1u << 28);
    }
}

TEST(GuidTest, HasUpperCaseVersionFourForm)
{
    for (int i = 0; i < 200; ++i) {
        const std::string guid = newGuidText();
        ASSERT_EQ(guid.size(), 36u) << guid;
        for (std::size_t k = 0; k < guid.size(); ++k) {
            const char c = guid[k];
            // Offsets 8, 13, 18 and 23 hold the hyphens of the 8-4-4-4-12 layout; every other
            // place must be an upper-case hex digit.
            const bool hyphenPlace = k == 8 || k == 13 || k == 18 || k == 23;
            const bool hexDigit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
            EXPECT_TRUE(hyphenPlace ? c == '-' : hexDigit) << guid;
        }
        // Offset 14 is the version digit and offset 19 the variant digit, which must be one of 8,
        // 9, A or B.
        EXPECT_EQ(guid[14], '4') << guid;
        EXPECT_NE(std::string("89AB").find(guid[19]), std::string::npos) << guid;
    }
}

TEST(GuidTest, FreshEachTime)
{
    std::set<std::string> seen;
    // insert's second member is false on a repeat, so any duplicate among the 1000 draws fails the
    // test.
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(seen.insert(newGuidText()).second);
}

TEST(UniqueTempNameTest, IsDecimalHashBelowLimit)
{
    for (int i = 0; i < 100; ++i) {
        const std::string name = uniqueTempName();
        ASSERT_FALSE(name.empty());
        ASSERT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
        // A leading zero is allowed only in the name "0" itself, so the number is written without
        // padding.
        EXPECT_TRUE(name == "0" || name[0] != '0') << name;
        EXPECT_LT(std::stoul(name), 1ul << 28);
    }
}

} // namespace
