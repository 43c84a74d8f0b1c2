/*
 * Parameterised tests for prepareBoxText, which turns message text into the line form a box shows.
 * CR LF, a lone LF and <br> in any letter case all become "<br>", and a trailing break is dropped.
 * More than 21 lines are cut to the first 21, a dotted line and the last line.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/box_text.h"

namespace {

// Joins the numbers 1 to count; count 3 with "\r\n" gives "1\r\n2\r\n3".
std::string numberedLines(int count, const std::string& separator)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? separator : "") + std::to_string(i);
    return text;
}

struct BoxTextCase
{
    const char* name;
    std::string in;
    std::string out;
};
const BoxTextCase kCases[] = {
    {"OneLine", "Kopieren fehlgeschlagen", "Kopieren fehlgeschlagen"},
    {"CrLf", "a\r\nb", "a<br>b"},
    {"LowerBr", "a<br>b", "a<br>b"},
    {"MixedCaseBr", "a<bR>b<BR>c", "a<br>b<br>c"},
    {"LoneLf", "a\nb", "a<br>b"},
    {"TrailingBreak", "a\r\n", "a"},
    {"EmptyLineKept", "a\r\n\r\nb", "a<br><br>b"},
    {"QuestionOfTheCopy",
     "/tmp/a.pdf<BR>existiert bereits.<B> \xdc"
     "berschreiben?",
     "/tmp/a.pdf<br>existiert bereits.<B> \xdc"
     "berschreiben?"},
    {"TwentyOneLines", numberedLines(21, "\r\n"), numberedLines(21, "<br>")},
    {"TwentyTwoLines", numberedLines(22, "\r\n"), numberedLines(21, "<br>") + "<br>................<br>22"},
    {"ThirtyLines", numberedLines(30, "<br>"), numberedLines(21, "<br>") + "<br>................<br>30"},
    {"NotATag", "a<b>r>b", "a<b>r>b"},
};

class BoxTextTest : public testing::TestWithParam<BoxTextCase>
{
};

TEST_P(BoxTextTest, Prepares)
{
    EXPECT_EQ(prepareBoxText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, BoxTextTest, testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
