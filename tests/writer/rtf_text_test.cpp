/*
 * Checks readRtfText and rtfToPlainText against tables of RTF input and the plain text or status
 * expected from it. Each RtfCase goes through readRtfText and must give status Ok and exactly the
 * listed text. Each FailureCase must give its status and empty text from both functions. The
 * single tests cover the nesting limit, input that is not RTF being passed through, the trimming
 * rtfToPlainText adds, a WordPad-style document and the offset reported on failure.
 */
#include "writer/rtf_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// The name becomes the suffix of the generated test name, so each name must be unique and made
// only of letters, digits and underscores.
struct RtfCase
{
    const char* name;
    std::string rtf;
    std::string text;
};

// Lets googletest print only the case name in failure messages instead of a byte dump of the two
// strings.
void PrintTo(const RtfCase& value, std::ostream* out)
{
    *out << value.name;
}

const RtfCase kRtfCases[] = {
    {"PlainWords", "{\\rtf1\\ansi Hallo Welt}", "Hallo Welt"},
    {"ParagraphsBecomeCrLf", "{\\rtf1 Zeile 1\\par Zeile 2}", "Zeile 1\r\nZeile 2"},
    {"LineBreakAndTab", "{\\rtf1 a\\line b\\tab c}", "a\r\nb\tc"},
    {"HexByteIsWindows1252", "{\\rtf1 M\\'fcller \\'80}", "M\xfcller \x80"},
    {"UppercaseHexDigits", "{\\rtf1 \\'C4}", "\xc4"},
    {"BrokenHexEscapeDropped", "{\\rtf1 a\\'zb}", "azb"},
    {"UnicodeWithFallbackSkipped", "{\\rtf1 \\u8364?5}",
     "\x80"
     "5"},
    {"UnicodeSkipCountFromUc", "{\\rtf1\\uc2 \\u252xyz}", "\xfcz"},
    {"UnicodeSkipZero", "{\\rtf1\\uc0 \\u228 a}",
     "\xe4"
     "a"},
    {"UnicodeFallbackAsHexEscape", "{\\rtf1 \\u246\\'f6!}", "\xf6!"},
    {"UnicodeNegativeParameter", "{\\rtf1 \\u-3913?}", "?"},
    {"UnicodeOutsideCodePage", "{\\rtf1 \\u1046?x}", "?x"},
    {"SurrogatePairIsOneQuestionMark", "{\\rtf1 \\u-10179?\\u-8704?!}", "?!"},
    {"UcIsScopedToItsGroup", "{\\rtf1 {\\uc3 a}\\u228 bc}",
     "a\xe4"
     "c"},
    {"EscapedSpecialCharacters", "{\\rtf1 \\\\ \\{x\\}}", "\\ {x}"},
    {"ControlWordEatsOneBlank", "{\\rtf1\\b fett\\b0  normal}", "fett normal"},
    {"ControlWordWithNegativeParameter", "{\\rtf1\\fi-360 x}", "x"},
    {"SourceLineBreaksIgnored", "{\\rtf1 a\r\nb\nc}", "abc"},
    {"BackslashBeforeLineEndIsParagraph", "{\\rtf1 a\\\r\nb}", "a\r\nb"},
    {"SymbolWords", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
     "\x97\x96\x95\x91\x92\x93\x94"},
    {"NonBreakingSpaceAndHyphen", "{\\rtf1 a\\~b\\_c\\-d}",
     "a\xa0"
     "b-cd"},
    {"FontColourStyleTablesSkipped",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1 Times;}}{\\colortbl ;\\red255\\green0\\blue0;}"
     "{\\stylesheet{\\s0 Normal;}}\\f0\\fs20 Text\\par}",
     "Text\r\n"},
    {"InfoAndGeneratorSkipped", "{\\rtf1{\\info{\\title Titel}{\\author Autor}}{\\*\\generator Riched20;}Body}",
     "Body"},
    {"HeaderAndFooterSkipped", "{\\rtf1{\\header Kopf}{\\footerr Fuss}Inhalt}", "Inhalt"},
    {"UnknownStarDestinationSkipped", "{\\rtf1 a{\\*\\unknowndest geheim {\\b tiefer}}b}", "ab"},
    {"StarInsideGroupDoesNotSkip", "{\\rtf1 {\\b x\\*y}}", "xy"},
    {"PictureDataSkipped", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a}b}", "ab"},
    {"BinaryDataSkipped", "{\\rtf1 a{\\pict\\bin4 {}}\\}b}", "ab"},
    {"FieldResultKeptInstructionSkipped", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt Link}}}",
     "Link"},
    {"DestinationWordLaterInGroupDoesNotSkip", "{\\rtf1 {\\b text\\info more}}", "textmore"},
    {"TextAfterDocumentEndIgnored", "{\\rtf1 a}b{c}", "a"},
    {"EmptyDocument", "{\\rtf1}", ""},
    {"TrailingBackslash", "{\\rtf1 a}\\", "a"},
    {"ZeroByteIgnored", std::string("{\\rtf1 a\0b}", 11), "ab"},
    {"OverlongParameterIsOutsideRange", "{\\rtf1 \\u99999999999999999999?z}", "?z"},
};

// Empty fixture that exists only to give TEST_P its parameter type.
class RtfTextTest : public testing::TestWithParam<RtfCase>
{
};

TEST_P(RtfTextTest, ReadsPlainText)
{
    const auto& param = GetParam();
    const TRtfResult result = readRtfText(param.rtf);
    // Status is checked separately so that a failure shows whether text came from a real parse or
    // from a fallback path.
    EXPECT_EQ(result.status, TRtfStatus::Ok);
    EXPECT_EQ(result.text, param.text);
}

// Takes the test names from the case names instead of numeric indices.
INSTANTIATE_TEST_SUITE_P(All, RtfTextTest, testing::ValuesIn(kRtfCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A malformed input and the status readRtfText must report for it.
struct FailureCase
{
    const char* name;
    std::string rtf;
    TRtfStatus status;
};

void PrintTo(const FailureCase& value, std::ostream* out)
{
    *out << value.name;
}

// TooDeep adds kMaxRtfDepth groups inside the outer one, which gives kMaxRtfDepth + 1 levels, one
// above the limit. A \bin length that runs past the end of the input counts as Unbalanced.
const FailureCase kFailureCases[] = {
    {"GroupLeftOpen", "{\\rtf1 abc", TRtfStatus::Unbalanced},
    {"InnerGroupLeftOpen", "{\\rtf1 a{\\b c}", TRtfStatus::Unbalanced},
    {"BinaryLengthBeyondEnd", "{\\rtf1 a\\bin99999 xyz}", TRtfStatus::Unbalanced},
    {"TooDeep", "{\\rtf1 " + std::string(kMaxRtfDepth, '{') + "x" + std::string(kMaxRtfDepth, '}') + "}",
     TRtfStatus::TooDeep},
};

class RtfFailureTest : public testing::TestWithParam<FailureCase>
{
};

TEST_P(RtfFailureTest, ReportsStatusAndGivesNoText)
{
    // On failure no partial text is returned, and rtfToPlainText also gives an empty string rather
    // than the raw input.
    const TRtfResult result = readRtfText(GetParam().rtf);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(rtfToPlainText(GetParam().rtf), "");
}

INSTANTIATE_TEST_SUITE_P(All, RtfFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfText, NestingUpToTheLimitIsRead)
{
    // The outer group plus kMaxRtfDepth - 1 inner groups gives exactly kMaxRtfDepth levels, which
    // must still be accepted.
    const std::string rtf =
        "{\\rtf1 " + std::string(kMaxRtfDepth - 1, '{') + "tief" + std::string(kMaxRtfDepth - 1, '}') + "}";
    const TRtfResult result = readRtfText(rtf);
    EXPECT_EQ(result.status, TRtfStatus::Ok);
    EXPECT_EQ(result.text, "tief");
}

TEST(RtfText, TextThatIsNoRtfComesBackUnchanged)
{
    // Only input that begins exactly with "{\rtf1" is parsed. A leading blank, upper case, a
    // cut-off prefix and the empty string are all returned unchanged with status NotRtf.
    for (const std::string text : {"", "Kein RTF\r\n", " {\\rtf1 x}", "{\\RTF1 x}", "{\\rt"}) {
        const TRtfResult result = readRtfText(text);
        EXPECT_EQ(result.status, TRtfStatus::NotRtf) << text;
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(rtfToPlainText(text), text);
    }
}

TEST(RtfText, PlainTextOfHeaderTextIsTrimmed)
{
    // The leading \pard\par and the trailing \par are dropped, while the empty paragraph between
    // the two sentences stays as a doubled CRLF.
    EXPECT_EQ(
        rtfToPlainText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\par Sehr geehrte Damen und Herren,\\par\\par "
                       "vielen Dank.\\par }"),
        "Sehr geehrte Damen und Herren,\r\n\r\nvielen Dank.");
}

TEST(RtfText, WordPadDocument)
{
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031"
                            "{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
                            "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
                            "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang7 Gr\\'fc\\'dfe aus K\\u246?ln\\par\r\n"
                            "Zweite \\b Zeile\\b0\\par\r\n}\r\n";
    // The literal is split so that the "e" is not read as part of the \xdf escape.
    EXPECT_EQ(rtfToPlainText(rtf), "Gr\xfc\xdf"
                                   "e aus K\xf6ln\r\nZweite Zeile");
}

TEST(RtfText, FailureReportsOffset)
{
    const TRtfResult result = readRtfText("{\\rtf1 abc");
    // 10 is the length of the input, so the offset points at the end of the input, where the
    // closing brace is missing.
    EXPECT_EQ(result.offset, 10u);
}

} // namespace
