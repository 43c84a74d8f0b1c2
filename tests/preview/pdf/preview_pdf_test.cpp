// The preview as PDF, checked through poppler's tools: pages, the repeated header of the positions table,
// the footer, embedded fonts and text that can be extracted. With XR_SCREENSHOT_DIR the first page of a
// 20-position invoice is saved there as PNG.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "preview/preview_codes.h"
#include "preview/preview_html.h"
#include "preview/preview_pdf.h"
#include "preview/preview_reader.h"
#include "preview/ubl_factory.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Single-quotes a path for the shell; each quote inside becomes '\'' (close, escaped quote,
// reopen), so "a'b" turns into 'a'\''b'.
std::string quoted(const fs::path& path)
{
    std::string result = "'";
    for (const char c : path.string())
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

class PreviewPdfTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before every test of the fixture; command -v fails if either tool is missing, and
        // the assertion then stops the test.
        ASSERT_EQ(std::system("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null"), 0)
            << "poppler-utils are missing (scripts/setup.sh installs them)";
    }

    fs::path writePdf(int positions, const std::string& name = "rechnung.pdf")
    {
        // Builds a UBL invoice with the given number of positions, reads it and renders the PDF
        // with a file name and a preview date that the footer checks look for.
        const Invoice invoice = readPreviewText(ublfactory::invoice(positions));
        const std::string bytes = previewPdf(invoice, PreviewPdfOptions{"xrechnung-re-2026-0815.xml", "14.12.2026"});
        const fs::path file = m_folder.path() / name;
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::string tool(const std::string& command)
    {
        // Every call writes to the same tool.txt and overwrites the previous output; stderr is
        // discarded. A non-zero exit fails the EXPECT, but the text is still returned.
        const fs::path out = m_folder.path() / "tool.txt";
        EXPECT_EQ(std::system((command + " > " + quoted(out) + " 2>/dev/null").c_str()), 0) << command;
        return fileText(out);
    }

    // The text of every page (pdftotext ends each page with a form feed).
    std::vector<std::string> pageTexts(const fs::path& pdf)
    {
        // -layout keeps the columns in place. Only text that ends in a form feed becomes a page,
        // so "a\fb\f" gives {"a", "b"}, and the count matches pdfinfo's page count.
        const std::string text = tool("pdftotext -layout " + quoted(pdf) + " -");
        std::vector<std::string> pages;
        std::size_t start = 0;
        for (std::size_t end = text.find('\f'); end != std::string::npos; end = text.find('\f', start)) {
            pages.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return pages;
    }

    int pageCount(const fs::path& pdf)
    {
        const std::string info = tool("pdfinfo " + quoted(pdf));
        const auto at = info.find("Pages:");
        // atoi skips the blanks after "Pages:", so "Pages:          7" gives 7; without such a
        // line the result is -1.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }

    ScratchFolder m_folder;
};

TEST_F(PreviewPdfTest, threeHundredPositionsSpanPagesWithTheHeaderOnEach)
{
    const fs::path pdf = writePdf(300);
    EXPECT_EQ(fileText(pdf).substr(0, 5), "%PDF-");
    const int pages = pageCount(pdf);
    ASSERT_GT(pages, 5);
    const std::vector<std::string> texts = pageTexts(pdf);
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(pages));

    // The positions table ends on the page that shows its last row first.
    int lastPositionsPage = 0;
    // Takes the first page that contains "Artikel 300". Requiring more than two pages makes the
    // table span at least three, and each of them must show the header words.
    for (int page = 1; page <= pages && lastPositionsPage == 0; ++page)
        if (texts[static_cast<std::size_t>(page - 1)].find("Artikel 300") != std::string::npos)
            lastPositionsPage = page;
    ASSERT_GT(lastPositionsPage, 2);
    for (int page = 1; page <= lastPositionsPage; ++page) {
        const std::string& text = texts[static_cast<std::size_t>(page - 1)];
        EXPECT_NE(text.find("Pos."), std::string::npos) << "no table header on page " << page;
        EXPECT_NE(text.find("Nettobetrag"), std::string::npos) << "no table header on page " << page;
    }
    // Every page, including those after the table, must carry the footer with "Seite k von n", the
    // file name and the preview date.
    for (int page = 1; page <= pages; ++page) {
        const std::string& text = texts[static_cast<std::size_t>(page - 1)];
        EXPECT_NE(text.find("Seite " + std::to_string(page) + " von " + std::to_string(pages)), std::string::npos)
            << "page " << page;
        EXPECT_NE(text.find("xrechnung-re-2026-0815.xml"), std::string::npos) << "page " << page;
        EXPECT_NE(text.find("Vorschau vom 14.12.2026"), std::string::npos) << "page " << page;
    }
}

// The headings of the HTML page, in their order, with the entities the page uses decoded.
std::vector<std::string> pageHeadings(const std::string& html)
{
    std::vector<std::string> headings;
    // Only bare "<h1>" to "<h3>" count. Tags with attributes and tags such as "<hr>" or "<head>"
    // are skipped. The text runs up to the next "</h".
    for (std::size_t at = html.find("<h"); at != std::string::npos; at = html.find("<h", at + 1)) {
        if (at + 3 >= html.size() || html[at + 2] < '1' || html[at + 2] > '3' || html[at + 3] != '>')
            continue;
        const std::size_t end = html.find("</h", at);
        std::string text = html.substr(at + 4, end - at - 4);
        // &amp; is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
        for (const auto& [entity, character] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                                {"&gt;", ">"},
                                                {"&quot;", "\""},
                                                {"&#39;", "'"},
                                                {"&amp;", "&"}})
            for (std::size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e + 1))
                text.replace(e, entity.size(), character);
        headings.push_back(text);
    }
    return headings;
}

// The text with line and page breaks as blanks and runs of blanks as one.
std::string withoutLineBreaks(const std::string& text)
{
    // "a\n\n  b" gives "a b"; pdftotext may break a heading across lines or pages, and joining the
    // text lets it be found as one string.
    std::string joined;
    for (char c : text) {
        if (c == '\n' || c == '\f')
            c = ' ';
        if (c != ' ' || joined.empty() || joined.back() != ' ')
            joined += c;
    }
    return joined;
}

class PreviewPdfHeadingsTest : public PreviewPdfTest, public testing::WithParamInterface<int>
{
};

// Every heading of the page reaches the PDF, in order, also after a positions table that spans pages.
TEST_P(PreviewPdfHeadingsTest, everyHeadingOfThePageIsInThePdf)
{
    const std::vector<std::string> headings =
        pageHeadings(previewHtml(readPreviewText(ublfactory::invoice(GetParam()))));
    ASSERT_GT(headings.size(), 5u);
    const std::string text = withoutLineBreaks(tool("pdftotext " + quoted(writePdf(GetParam())) + " -"));
    std::size_t from = 0;
    // Each search starts after the previous match, so the headings must appear in the page's
    // order; a heading that is not found leaves the start where it was.
    for (const std::string& heading : headings) {
        const std::size_t at = text.find(heading, from);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: " << heading;
        if (at != std::string::npos)
            from = at + heading.size();
    }
}

// Runs from a single position up to a table that spans several pages.
INSTANTIATE_TEST_SUITE_P(Positions, PreviewPdfHeadingsTest, testing::Values(1, 20, 45, 100, 300));

TEST_F(PreviewPdfTest, theTextHoldsTheTotalsAndTheFontsAreEmbedded)
{
    const fs::path pdf = writePdf(100);
    const std::string text = tool("pdftotext " + quoted(pdf) + " -");
    // The expected net, tax and gross amounts come from the factory in cents and are formatted as
    // German amounts in EUR.
    const std::int64_t net = ublfactory::netCents(100);
    const std::int64_t tax = ublfactory::taxCents(100);
    for (const std::string& amount :
         {germanAmount(ublfactory::cents(net), "EUR"), germanAmount(ublfactory::cents(tax), "EUR"),
          germanAmount(ublfactory::cents(net + tax), "EUR")})
        EXPECT_NE(text.find(amount), std::string::npos) << amount;
    EXPECT_NE(text.find("Zahlbetrag"), std::string::npos);
    EXPECT_NE(text.find("Werkstatt Müller GmbH"), std::string::npos);

    const std::string fonts = tool("pdffonts " + quoted(pdf));
    std::istringstream lines(fonts);
    std::string line;
    int fontLines = 0;
    for (int row = 0; std::getline(lines, line); ++row) {
        // Rows 0 and 1 of pdffonts output are the column heading and its dashed rule.
        if (row < 2 || line.empty())
            continue; // the heading and its rule
        ++fontLines;
        // Columns: name, type, encoding, emb, sub, uni, object, id.
        std::istringstream columns(line);
        std::string name, type1, type2, encoding, embedded;
        columns >> name >> type1;
        std::string word;
        std::vector<std::string> words;
        while (columns >> word)
            words.push_back(word);
        ASSERT_GE(words.size(), 5u) << line;
        // The columns are counted from the right, because type and encoding can be several words.
        // The object id is two words, so emb is the fifth word from the end.
        EXPECT_EQ(words[words.size() - 5], "yes") << "not embedded: " << line;
    }
    EXPECT_GT(fontLines, 0);
}

TEST_F(PreviewPdfTest, firstPageAsPicture)
{
    // 20 positions must need at least two pages; with a screenshot folder set, -f 1 -l 2 renders
    // pages one and two as PNG at 100 dpi.
    const fs::path pdf = writePdf(20, "vorschau-20.pdf");
    EXPECT_EQ(pageCount(pdf) >= 2, true);
    const char* dir = std::getenv("XR_SCREENSHOT_DIR");
    if (dir == nullptr || *dir == '\0')
        GTEST_SKIP() << "XR_SCREENSHOT_DIR is not set";
    fs::create_directories(dir);
    EXPECT_EQ(
        std::system(("pdftoppm -png -r 100 -f 1 -l 2 " + quoted(pdf) + " " + quoted(fs::path(dir) / "preview-pdf-page"))
                        .c_str()),
        0);
}

// Split into tables of ten rows for a screen, the positions still read as one table: every position once and in
// order, the header only on the first table, and the columns of all tables at the same places, also when one
// position has a long name.
TEST(PreviewSplitPositions, tablesOfTenRowsLineUpAsOne)
{
    std::string xml = ublfactory::invoice(25);
    // Searching for "Artikel 17<" avoids matching a longer number such as "Artikel 170". Replacing
    // 10 characters keeps the "<".
    const auto at = xml.find("Artikel 17<");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 10, "Artikel 17 mit einer sehr langen Bezeichnung, die in ihrer Spalte umbrechen muss");
    const Invoice invoice = readPreviewText(xml);

    QTextDocument document;
    // A fixed text width makes the layout, and so the left edges compared below, the same on every
    // run.
    document.setTextWidth(900);
    // The second option splits the positions into tables of ten rows, so 25 positions give tables
    // of 10, 10 and 5. Only seven-column tables are kept, which leaves out the page's other
    // tables.
    document.setHtml(QString::fromStdString(previewHtml(invoice, PreviewHtmlOptions{{}, 10})));
    std::vector<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame); table && table->columns() == 7)
            tables.push_back(table);
    ASSERT_EQ(tables.size(), 3u);
    const auto cellText = [&](QTextTable* table, int row, int column) {
        return document.findBlock(table->cellAt(row, column).firstPosition()).text().trimmed();
    };
    const auto cellLeft = [&](QTextTable* table, int row, int column) {
        return document.documentLayout()->blockBoundingRect(document.findBlock(table->cellAt(row, column).firstPosition())).left();
    };
    EXPECT_EQ(cellText(tables[0], 0, 0), QStringLiteral("Pos."));
    EXPECT_EQ(tables[0]->format().headerRowCount(), 1);
    int position = 0;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // Only the first table has a header row, so its positions start at row 1 and those of the
        // others at row 0; the numbers must run from 1 to 25 without gaps.
        for (int row = t == 0 ? 1 : 0; row < tables[t]->rows(); ++row)
            EXPECT_EQ(cellText(tables[t], row, 0), QString::number(++position)) << "table " << t << " row " << row;
        if (t == 0)
            continue;
        for (int column = 0; column < 7; ++column)
            EXPECT_NEAR(cellLeft(tables[t], 0, column), cellLeft(tables[0], 1, column), 1.0)
                << "table " << t << " column " << column;
    }
    EXPECT_EQ(position, 25);
}

} // namespace

int main(int argc, char** argv)
{
    // InitGoogleTest runs first and removes gtest's own flags from argv before Qt sees it.
    testing::InitGoogleTest(&argc, argv);
    // The offscreen platform lets the tests run without a display unless a platform is already
    // chosen; the QGuiApplication must exist before any QTextDocument is laid out.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
