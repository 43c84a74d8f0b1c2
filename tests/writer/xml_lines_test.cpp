#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/encoding.h"
#include "writer/xml_lines.h"

namespace {

TEST(XmlLines, EntriesAreViewsIntoOneTextWithCrLf)
{
    XmlLines lines{"<a>", "", "</a>"};
    lines.push_back(std::string("<b>") + "x");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "<a>");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines.back(), "<b>x");
    EXPECT_EQ(lines.text(), "<a>\r\n\r\n</a>\r\n<b>x\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"<a>", "", "</a>", "<b>x"}));
    EXPECT_EQ(lines.takeText(), "<a>\r\n\r\n</a>\r\n<b>x\r\n");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(lines.text(), "");
}

// The conversion in place against the plain reading: the joined text converted as a whole, every line
// break (CR LF, lone CR, lone LF) written as CR LF, and the entries found again between them.
TEST(XmlLines, ConversionInPlaceMatchesTheJoinedText)
{
    std::mt19937 random(7);
    const char alphabet[] = {'a',    'Z',    ' ', '\r', '\n', '\x80', '\x81', '\x9f', '\xa0',
                             '\xe4', '\xff', '<', '\t', '~',  '\x1f', '\x7f', '\x01'};
    for (int round = 0; round < 4000; ++round) {
        // Even rounds convert at the end, odd ones on append; the last entry of an odd round is written in place.
        const bool onAppend = round % 2 == 1;
        XmlLines lines;
        if (onAppend)
            lines.convertOnAppend();
        std::string joined;
        const int entries = static_cast<int>(random() % 6);
        for (int e = 0; e < entries; ++e) {
            std::string entry;
            // Long enough for the eight-byte steps, mostly printable so that whole words of it are.
            const int length = static_cast<int>(random() % 24);
            for (int i = 0; i < length; ++i)
                entry += random() % 4 == 0 ? alphabet[random() % sizeof alphabet] : 'a';
            if (onAppend && e == entries - 1) {
                XmlLines::EntryWriter writer(lines, 4);
                writer.text() += entry;
                writer.finish();
            } else if (random() % 2 == 0) {
                // The same entry in three pieces, cut at random places.
                const std::size_t cut1 = random() % (entry.size() + 1);
                const std::size_t cut2 = cut1 + random() % (entry.size() - cut1 + 1);
                const std::string_view view = entry;
                lines.pushJoined({view.substr(0, cut1), view.substr(cut1, cut2 - cut1), view.substr(cut2)});
            } else {
                lines.push_back(entry);
            }
            joined += entry + "\r\n";
        }
        const std::string utf8 = toUtf8FromCp1252(joined);
        std::string expected;
        std::vector<std::string> expectedLines(1);
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] == '\r' || utf8[i] == '\n') {
                if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                    ++i;
                expected += "\r\n";
                expectedLines.emplace_back();
            } else {
                expected += utf8[i];
                expectedLines.back() += utf8[i];
            }
        }
        expectedLines.pop_back();
        lines.convertToUtf8();
        ASSERT_EQ(lines.text(), expected) << "round " << round;
        ASSERT_EQ(lines, expectedLines) << "round " << round;
    }
}

TEST(XmlLines, AnEntryWrittenWithItsLineBreaksNeedsNoSecondLook)
{
    for (const bool onAppend : {false, true}) {
        XmlLines lines{"<a>"};
        if (onAppend)
            lines.convertOnAppend();
        XmlLines::EntryWriter writer(lines, 64);
        writer.text() += "<b>";
        writer.lineBreak();
        writer.text() += "<c>QUJD</c>";
        writer.lineBreak();
        writer.finishPlain();
        lines.convertToUtf8();
        EXPECT_EQ(lines.text(), "<a>\r\n<b>\r\n<c>QUJD</c>\r\n\r\n");
        EXPECT_EQ(lines, (std::vector<std::string>{"<a>", "<b>", "<c>QUJD</c>", ""}));
    }
}

TEST(XmlLines, AnUnfinishedEntryIsDropped)
{
    for (const bool onAppend : {false, true}) {
        XmlLines lines{"<a>"};
        if (onAppend)
            lines.convertOnAppend();
        {
            XmlLines::EntryWriter writer(lines, 100);
            writer.text() += "<b>\r\n<c>";
            EXPECT_FALSE(writer.empty());
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"<a>"}));
        EXPECT_EQ(lines.text(), "<a>\r\n");
    }
}

} // namespace
