/*
 * Tests the long-text reader. longTextFromBytes turns raw bytes into plain text. The bytes may
 * start with a signature, the tag "IMP" and a counted list of typed values, which are skipped. An
 * RTF body is reduced to its text and long lines are wrapped. wrapText does the line breaking on
 * its own, and readLongTextFile feeds a file's bytes through the same path. The helpers build
 * headers byte by byte, so each case controls exactly which part is present or cut short.
 * Unreadable input is expected to give an empty string, not an exception.
 */
#include "writer/long_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

#include "support/scratch_folder.h"

namespace {

// Encodes value as four bytes, least significant first; for example 7 becomes 07 00 00 00.
std::string uint32Bytes(std::uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Signature, "IMP", the value count and the values.
std::string withHeader(std::uint32_t count, const std::string& values, const std::string& body)
{
    // The count is not checked against values, so cases can declare more values than follow, as
    // HeaderValueMissing does with a count of 2 and one value.
    return std::string(longTextSignature()) + "IMP" + uint32Bytes(count) + values + body;
}

// One value of each kind: empty, integer, float, boolean, text.
const std::string kAllValueKinds = std::string("\x00", 1) + "\x01" + uint32Bytes(7) + "\x02" + std::string(8, '\x11') +
                                   "\x03\x01" + "\x04" + uint32Bytes(5) + "Titel";

// The signature is twenty bytes, five 32-bit numbers each in little-endian order, so the expected
// string is built with uint32Bytes rather than written as a literal.
TEST(LongText, SignatureIsFiveLittleEndianNumbers)
{
    EXPECT_EQ(longTextSignature(),
              uint32Bytes(636178) + uint32Bytes(33232) + uint32Bytes(1231) + uint32Bytes(11311) + uint32Bytes(623));
}

struct BytesCase
{
    const char* name;
    std::string bytes;
    std::string text;
};

// Prints only the case name, so a failing case shows a readable label instead of bytes that may
// hold zero or control characters.
void PrintTo(const BytesCase& value, std::ostream* out)
{
    *out << value.name;
}

// Inputs holding a zero byte are built with an explicit length, because a plain literal would stop
// at that byte. The RTF paragraph case implies a wrap width of 80: its 85 x's become 80, then 5.
// The wrap cases show that a line of 50 a's, a blank and 50 b's is broken at the blank.
const BytesCase kBytesCases[] = {
    {"PlainBodyWithoutHeader", "Schraube M8\r\nverzinkt", "Schraube M8\r\nverzinkt"},
    {"RtfBodyWithoutHeader", "{\\rtf1 Zeile\\par zwei}", "Zeile\r\nzwei"},
    {"HeaderSkippedBeforeRtf", withHeader(5, kAllValueKinds, "{\\rtf1{\\fonttbl{\\f0 Arial;}}Langtext}"), "Langtext"},
    {"HeaderSkippedBeforePlainText", withHeader(1, std::string("\x03\x00", 2), "Text"), "Text"},
    {"EmptyHeader", withHeader(0, "", "Nur Text"), "Nur Text"},
    {"HeaderWithoutBody", withHeader(0, "", ""), ""},
    {"BodyEndsAtZeroByte", std::string("vorne\0hinten", 12), "vorne"},
    {"LongLineIsWrapped", std::string(50, 'a') + " " + std::string(50, 'b'),
     std::string(50, 'a') + "\r\n" + std::string(50, 'b')},
    {"RtfParagraphsWrappedOneByOne", "{\\rtf1 " + std::string(85, 'x') + "\\par kurz}",
     std::string(80, 'x') + "\r\nxxxxx\r\nkurz"},
    // Everything unreadable gives no text.
    {"SignatureOnly", std::string(longTextSignature()), ""},
    {"HeaderTagMissing", std::string(longTextSignature()) + "XYZ" + uint32Bytes(0) + "Text", ""},
    {"HeaderCountCutShort", std::string(longTextSignature()) + "IMP\x01", ""},
    {"HeaderValueMissing", withHeader(2, std::string("\x00", 1), ""), ""},
    {"UnknownValueTag", withHeader(1, "\x09", "Text"), ""},
    {"IntegerCutShort", withHeader(1, "\x01\x05", ""), ""},
    {"TextLengthBeyondEnd", withHeader(1, "\x04" + uint32Bytes(0xFFFFFFF0u) + "abc", "Text"), ""},
    {"TooManyValues", withHeader(kMaxLongTextHeaderValues + 1, "", "Text"), ""},
    {"BrokenRtfBody", withHeader(0, "", "{\\rtf1 offen"), ""},
};

class LongTextBytesTest : public testing::TestWithParam<BytesCase>
{
};

TEST_P(LongTextBytesTest, GivesPlainText)
{
    EXPECT_EQ(longTextFromBytes(GetParam().bytes), GetParam().text);
}

// Each instance is named after its case, so every name must be a unique, valid test identifier.
INSTANTIATE_TEST_SUITE_P(All, LongTextBytesTest, testing::ValuesIn(kBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrapCase
{
    const char* name;
    std::string text;
    std::size_t width;
    std::string wrapped;
};

void PrintTo(const WrapCase& value, std::ostream* out)
{
    *out << value.name;
}

// For "aaa bbb ccc ddd" at width 10, the first ten characters hold blanks at positions 3 and 7.
// The break goes at 7, giving "aaa bbb" and then "ccc ddd". Without any blank the text is cut hard
// every ten characters. A blank at position 0 is not used as a break point. A width of 0 behaves
// like a width of 1.
const WrapCase kWrapCases[] = {
    {"ShortLineUnchanged", "kurz", 10, "kurz"},
    {"ExactWidthUnchanged", "0123456789", 10, "0123456789"},
    {"BreakAtLastBlankWithinWidth", "aaa bbb ccc ddd", 10, "aaa bbb\r\nccc ddd"},
    {"BlankRightAtWidth", "aaaaaaaaaa bbb", 10, "aaaaaaaaaa\r\nbbb"},
    {"HardBreakWithoutBlank", "abcdefghijklmnopqrstuvwxy", 10, "abcdefghij\r\nklmnopqrst\r\nuvwxy"},
    {"LeadingBlankIsNoBreakPoint", " abcdefghijkl", 10, " abcdefghi\r\njkl"},
    {"BlanksAroundBreakDropped", "aaaa     bbbbbbbb", 10, "aaaa\r\nbbbbbbbb"},
    {"LineEndsKeptAndUnified", "a\r\nb\nc\rd", 10, "a\r\nb\r\nc\r\nd"},
    {"EmptyLinesKept", "a\r\n\r\nb", 10, "a\r\n\r\nb"},
    {"TrailingLineEndKept", "a\n", 10, "a\r\n"},
    {"Empty", "", 10, ""},
    {"ZeroWidthActsAsOne", "ab", 0, "a\r\nb"},
};

class WrapTextTest : public testing::TestWithParam<WrapCase>
{
};

TEST_P(WrapTextTest, Wraps)
{
    EXPECT_EQ(wrapText(GetParam().text, GetParam().width), GetParam().wrapped);
}

INSTANTIATE_TEST_SUITE_P(All, WrapTextTest, testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LongText, WrappedLinesNeverExceedTheWidth)
{
    std::string text;
    // Builds pieces of 0 to 12 'w's. Every seventh piece ends in a newline, the rest in a blank,
    // so both real line ends and wrap points occur.
    for (int i = 0; i < 200; ++i)
        text += std::string(static_cast<std::size_t>(i % 13), 'w') + (i % 7 == 0 ? "\n" : " ");
    const std::string wrapped = wrapText(text, kLongTextWrapWidth);
    std::size_t start = 0;
    // The loop runs while start <= size, so the empty line after a final CRLF is measured as well.
    while (start <= wrapped.size()) {
        const std::size_t end = wrapped.find("\r\n", start);
        const std::size_t length = (end == std::string::npos ? wrapped.size() : end) - start;
        EXPECT_LE(length, kLongTextWrapWidth);
        if (end == std::string::npos)
            break;
        // Skips the two bytes of the CRLF to reach the start of the next line.
        start = end + 2;
    }
}

class LongTextFileTest : public testing::Test
{
protected:
    // Writes in binary mode, so the bytes reach the file without newline translation.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const auto path = m_folder.path() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    ScratchFolder m_folder;
};

TEST_F(LongTextFileTest, ReadsFileWithHeaderAndRtfBody)
{
    const std::string path = write("lang.rvf", withHeader(1, "\x04" + uint32Bytes(2) + "ab", "{\\rtf1 Beschreibung}"));
    EXPECT_EQ(readLongTextFile(path), "Beschreibung");
}

TEST_F(LongTextFileTest, NothingToReadGivesEmptyText)
{
    EXPECT_EQ(readLongTextFile(""), "");
    EXPECT_EQ(readLongTextFile((m_folder.path() / "fehlt.rvf").string()), "");
    EXPECT_EQ(readLongTextFile(m_folder.path().string()), ""); // a folder is no file
    // An empty file gives an empty text, just as a missing path or a folder does.
    EXPECT_EQ(readLongTextFile(write("leer.rvf", "")), "");
}

} // namespace
