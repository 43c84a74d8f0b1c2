/*
 * Checks the _cp1252 literal suffix, which turns UTF-8 source text into Windows-1252 bytes while
 * compiling. Each case compares a converted literal with the same text written as escaped bytes.
 * The static_asserts make a wrong conversion fail the build.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/cp1252_literal.h"

namespace {

// The conversion happens while compiling: a wrong byte fails the build already.
static_assert(std::string_view("Straße"_cp1252) == "Stra\xdf"
                                                   "e");
static_assert(std::string_view("ÄÖÜäöü"_cp1252) == "\xc4\xd6\xdc\xe4\xf6\xfc");

struct LiteralCase
{
    const char* name;
    std::string converted;
    std::string escaped;
};
// The escaped strings are split after a \x byte that precedes a letter, because a hex escape would
// otherwise take in the following hex digits as well.
const LiteralCase kCases[] = {
    {"Ascii", "Kunde Ort fehlt."_cp1252, "Kunde Ort fehlt."},
    {"Umlauts", "Größer für Käufer"_cp1252,
     "Gr\xf6\xdf"
     "er f\xfcr K\xe4ufer"},
    {"LatinOneSigns", "m² m³ ¬ §"_cp1252, "m\xb2 m\xb3 \xac \xa7"},
    {"HighRangeOfWindows", "€ „“ ‚‘ – — … •"_cp1252, "\x80 \x84\x93 \x82\x91 \x96 \x97 \x85 \x95"},
    {"Escapes", "a\"b\\c\r\n"_cp1252, "a\"b\\c\r\n"},
    {"Concatenated",
     "Stra"
     "ße"_cp1252,
     "Stra\xdf"
     "e"},
    {"Empty", ""_cp1252, ""},
};
class Cp1252LiteralTest : public testing::TestWithParam<LiteralCase>
{
};
TEST_P(Cp1252LiteralTest, GivesTheWindows1252Bytes)
{
    EXPECT_EQ(GetParam().converted, GetParam().escaped);
}
INSTANTIATE_TEST_SUITE_P(All, Cp1252LiteralTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
