// The printed invoice, read back with poppler's tools: its pages, the repeated header of the positions table,
// every position once and in order, the totals, the footer, embedded fonts; a description longer than a page.
// With XR_SCREENSHOT_DIR the pages are saved there as PNG.

#include <gtest/gtest.h>

#include <regex>

#include "preview/preview_reader.h"
#include "preview/ubl_factory.h"
#include "printout/invoice_printout.h"
#include "printout/pdf_tools.h"
#include "printout/printout_text.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Counts occurrences that do not overlap: after each hit the search resumes past its end, so "aa"
// in "aaaa" counts 2.
int countOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class InvoicePrintoutTest : public testing::Test
{
protected:
    // The two checks are joined with && so status is nonzero if either tool is absent; the ASSERT
    // in SetUp keeps the test body from running.
    void SetUp() override
    {
        int status = 0;
        (void)runTool("command -v pdftotext && command -v pdffonts", status);
        ASSERT_EQ(status, 0) << "poppler-utils are missing (scripts/setup.sh installs them)";
    }

    // Renders the invoice with invoicePrintout and stores the bytes in this fixture's scratch
    // folder, so each test has its own files.
    fs::path write(const Invoice& invoice, const std::string& name)
    {
        const fs::path file = m_folder.path() / name;
        writeFile(file, invoicePrintout(invoice));
        return file;
    }

    ScratchFolder m_folder;
};

} // namespace

// A hundred positions fill about four pages; every page repeats the table's header, says "Seite n von m" and
// carries the seller's tax number and account in its footer; the positions come once each and in order.
TEST_F(InvoicePrintoutTest, hundredPositionsOnFourPagesWithHeaderAndFooterOnEach)
{
    const fs::path pdf = write(readPreviewText(ublfactory::invoice(100)), "rechnung-100.pdf");
    savePages(pdf, "printout-100", 1, 4);
    const std::vector<std::string> pages = pageTexts(pdf);
    // The bounds allow three or four pages, so a small change in row height passes while broken
    // page breaks fail.
    ASSERT_GE(pages.size(), 3u);
    EXPECT_LE(pages.size(), 4u);
    // The column titles are separated by \s+ because pdftotext -layout pads columns with a varying
    // number of spaces.
    const std::regex header(R"(Pos\.\s+Bezeichnung\s+Menge\s+Einheit\s+Einzelpreis\s+Betrag\s+USt\.)");
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_TRUE(std::regex_search(pages[p], header));
        // The total page count goes into the text: on page 2 of 4 the page must contain "Seite 2
        // von 4".
        EXPECT_NE(pages[p].find("Seite " + std::to_string(p + 1) + " von " + std::to_string(pages.size())),
                  std::string::npos);
        EXPECT_NE(pages[p].find("USt-IdNr. DE123456789"), std::string::npos);
        EXPECT_NE(pages[p].find("IBAN DE02120300000000202051"), std::string::npos);
    }
    std::string all;
    for (const std::string& page : pages)
        all += page;
    // Each search starts where the previous name was found, so a position printed out of order is
    // not found. The trailing space keeps "Artikel 1 " from matching "Artikel 10".
    std::size_t at = 0;
    for (int i = 1; i <= 100; ++i) {
        const std::string name = "Artikel " + std::to_string(i) + " ";
        const std::size_t found = all.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << "missing or out of order";
        // The newline in the needle keeps position 1 from matching "Position 10". A count of 2
        // would mean a row repeated across a page break.
        EXPECT_EQ(countOf(all, "Beschreibung der Position " + std::to_string(i) + "\n"), 1) << i;
        at = found;
    }
    // The totals appear only after the last position, so only the last page is checked for them.
    const std::string last = pages.back();
    EXPECT_TRUE(std::regex_search(last, std::regex(R"(Zahlbetrag\s+74\.157,23 EUR)"))) << last;
    EXPECT_TRUE(std::regex_search(last, std::regex(R"(Umsatzsteuer mit Normalsatz \(S\)\s+19 %\s+62\.317,00 EUR)")));
}

// The first page: the seller at the top, the buyer's address block, the facts beside it, the title.
TEST_F(InvoicePrintoutTest, firstPageNamesSellerBuyerAndFacts)
{
    // Three positions fit on a single page.
    const std::vector<std::string> pages = pageTexts(write(readPreviewText(ublfactory::invoice(3)), "rechnung-3.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    const std::string& page = pages.front();
    for (const char* text : {"Werkstatt Müller GmbH", "Stadtverwaltung Beamtenhausen", "Amtsweg 5",
                             "54321 Beamtenhausen", "Rechnung RE-2026-0815", "04011000-12345-34", "31.03.2026",
                             "30.04.2026", "B-4711", "Zahlbar innerhalb von 30 Tagen", "Telefon 0123 4567"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_TRUE(std::regex_search(page, std::regex(R"(Leitweg-ID\s+04011000-12345-34)")));
    // In the layout text, byte order is reading order, so the seller must come before the buyer.
    EXPECT_LT(page.find("Werkstatt Müller GmbH"), page.find("Stadtverwaltung Beamtenhausen"));
}

// A description longer than a page continues on the next pages under the repeated header; nothing is lost.
TEST_F(InvoicePrintoutTest, descriptionLongerThanAPageContinues)
{
    Invoice invoice = readPreviewText(ublfactory::invoice(3));
    std::string description;
    // 600 words with a newline after every 40th (Wort40, Wort80 …) give 15 lines. With the final
    // word, that is long enough to run past one page.
    for (int i = 1; i <= 600; ++i)
        description += "Wort" + std::to_string(i) + (i % 40 == 0 ? "\n" : " ");
    // The middle of three lines is used, so "Artikel 3" must still follow the long text.
    invoice.lines[1].description = description + "Schlusswort";
    const fs::path pdf = write(invoice, "rechnung-lang.pdf");
    savePages(pdf, "printout-long", 1, 3);
    const std::vector<std::string> pages = pageTexts(pdf);
    ASSERT_GE(pages.size(), 2u);
    std::string all;
    for (const std::string& page : pages) {
        EXPECT_NE(page.find("Bezeichnung"), std::string::npos);
        all += page;
    }
    for (const char* word : {"Wort1", "Wort300", "Wort599", "Schlusswort", "Artikel 3"}) {
        // \b keeps Wort1 from matching Wort10 or Wort100; a count of exactly one means no word is
        // lost or repeated at a page break.
        const std::regex whole(std::string("\\b") + word + "\\b");
        EXPECT_EQ(std::distance(std::sregex_iterator(all.begin(), all.end(), whole), std::sregex_iterator()), 1)
            << word;
    }
}

// A long position number breaks within its column instead of running into the name beside it.
TEST_F(InvoicePrintoutTest, longPositionNumberStaysInItsColumn)
{
    Invoice invoice = readPreviewText(ublfactory::invoice(2));
    invoice.lines[0].id = "Zeitschriftenabonnement";
    const fs::path pdf = write(invoice, "rechnung-pos.pdf");
    int status = 0;
    // With -bbox, pdftotext emits each word with its box in points, which the regex below parses.
    const std::string words = runTool("pdftotext -bbox " + shellQuoted(pdf) + " -", status);
    ASSERT_EQ(status, 0);
    // The name column begins 36 mm from the page's left edge: 102 points.
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
    std::string number;
    for (auto it = std::sregex_iterator(words.begin(), words.end(), word); it != std::sregex_iterator(); ++it) {
        const double left = std::stod((*it)[1].str());
        const double right = std::stod((*it)[2].str());
        const std::string text = (*it)[3].str();
        // Only words left of 100 points that are pieces of the id count as the position number;
        // each must end before the name column.
        if (left < 100.0 && !text.empty() && invoice.lines[0].id.find(text) != std::string::npos) {
            EXPECT_LE(right, 102.0) << text;
            number += text;
        }
    }
    // The pieces joined in reading order must give back the whole id, so breaking it loses no
    // characters.
    EXPECT_EQ(number, invoice.lines[0].id);
}

// Every font the pages use is embedded.
TEST_F(InvoicePrintoutTest, fontsEmbedded)
{
    const fs::path pdf = write(readPreviewText(ublfactory::invoice(5)), "rechnung-5.pdf");
    int status = 0;
    const std::string fonts = runTool("pdffonts " + shellQuoted(pdf), status);
    ASSERT_EQ(status, 0);
    std::istringstream lines(fonts);
    std::string line;
    int count = 0;
    // pdffonts prints a header row starting with "name" and a dashed rule; every other non-empty
    // line is one font, whose emb column reads " yes " when embedded.
    while (std::getline(lines, line)) {
        if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0 || line.empty())
            continue;
        ++count;
        EXPECT_NE(line.find(" yes "), std::string::npos) << line;
    }
    EXPECT_GE(count, 2);
}

// The official samples print: their number, their amount due and their Leitweg-ID are on the pages.
TEST_F(InvoicePrintoutTest, officialSamplesPrint)
{
    int printed = 0;
    // Only .xml files directly in the folder are printed; the "cii" subfolder has no .xml
    // extension and is skipped.
    for (const auto& entry : fs::directory_iterator(officialSamples())) {
        if (entry.path().extension() != ".xml")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Invoice invoice = readPreviewFile(entry.path());
        const fs::path pdf = write(invoice, entry.path().stem().string() + ".pdf");
        std::string all;
        for (const std::string& page : pageTexts(pdf))
            all += page;
        EXPECT_NE(all.find(invoice.number), std::string::npos);
        EXPECT_NE(all.find(invoice.buyerReference), std::string::npos);
        // totalRows supplies the formatted amount due, so the check does not depend on each
        // sample's numbers.
        const auto total = totalRows(invoice);
        ASSERT_FALSE(total.empty());
        EXPECT_EQ(total.back().first, "Zahlbetrag");
        EXPECT_NE(all.find(total.back().second), std::string::npos) << total.back().second;
        if (entry.path().filename() == "01.01_comprehensive_test_ubl.xml")
            savePages(pdf, "printout-comprehensive", 1, 2);
        ++printed;
    }
    // At least ten samples must print, so an empty or moved sample folder fails rather than
    // passing vacuously.
    EXPECT_GE(printed, 10);
}

// One row of the facts table: change edits the factory invoice before invoiceFacts is read, and
// the label is looked up by exact text.
struct FactCase
{
    const char* name;
    void (*change)(Invoice&);
    const char* label;
    const char* value; // nullptr: the label is not there
};

// Cases whose change does nothing check what the factory invoice shows by default.
const FactCase kFactCases[] = {
    {"number", [](Invoice&) {}, "Rechnungsnummer", "RE-2026-0815"},
    {"creditNoteNumber", [](Invoice& i) { i.creditNote = true; }, "Gutschriftsnummer", "RE-2026-0815"},
    {"issueDate", [](Invoice&) {}, "Rechnungsdatum", "31.03.2026"},
    {"leitwegId", [](Invoice&) {}, "Leitweg-ID", "04011000-12345-34"},
    {"period",
     [](Invoice& i) {
         // ISO dates are expected back as dd.mm.yyyy joined by "bis".
         i.period = {"2026-03-01", "2026-03-31"};
     },
     "Leistungszeitraum", "01.03.2026 bis 31.03.2026"},
    {"noPeriod", [](Invoice&) {}, "Leistungszeitraum", nullptr},
    {"contract", [](Invoice& i) { i.contractReference = "V-77"; }, "Vertrag", "V-77"},
    {"preceding",
     [](Invoice& i) {
         i.precedingInvoices.push_back({"RE-1", "2026-01-15"});
     },
     "Zu Rechnung", "RE-1 vom 15.01.2026"},
    {"foreignCurrency", [](Invoice& i) { i.currency = "CHF"; }, "Währung", "CHF"},
    {"euro", [](Invoice&) {}, "Währung", nullptr},
};

class InvoiceFactsTest : public testing::TestWithParam<FactCase>
{
};

TEST_P(InvoiceFactsTest, labelsTheValue)
{
    Invoice invoice = readPreviewText(ublfactory::invoice(1));
    GetParam().change(invoice);
    std::string found;
    bool present = false;
    // If a label appears twice, the last value wins.
    for (const auto& [label, value] : invoiceFacts(invoice))
        if (label == GetParam().label) {
            present = true;
            found = value;
        }
    if (GetParam().value == nullptr) {
        EXPECT_FALSE(present);
        return;
    }
    EXPECT_TRUE(present);
    EXPECT_EQ(found, GetParam().value);
}

// The case name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(All, InvoiceFactsTest, testing::ValuesIn(kFactCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The totals: allowances and charges of the document between the sum of the positions and the net total, the
// amount due last.
TEST(PrintoutTotals, allowancesAndChargesBetweenLineTotalAndNet)
{
    Invoice invoice = readPreviewText(ublfactory::invoice(1));
    // The first field selects the row kind: false prints as "Nachlass", true as "Zuschlag". A base
    // and percent add "5 % von 50,00" to the label.
    invoice.allowancesCharges.push_back({false, "1.00", "", "", "Treuerabatt", "", "S", "19"});
    invoice.allowancesCharges.push_back({true, "2.50", "50.00", "5", "Fracht", "", "S", "19"});
    // The expected rows show that net total and amount due come from the invoice's stated totals
    // and are not recomputed: net stays 12,34 and the due amount 14,68 despite the allowance, the
    // charge and the 3,00 prepaid.
    invoice.totals.prepaid = "3.00";
    const std::vector<LabelledValue> expected{
        {"Summe der Positionen (netto)", "12,34 EUR"},
        {"Nachlass Treuerabatt (USt. 19 %)", "-1,00 EUR"},
        {"Zuschlag Fracht (5 % von 50,00, USt. 19 %)", "+2,50 EUR"},
        {"Gesamtbetrag netto", "12,34 EUR"},
        {"Umsatzsteuer", "2,34 EUR"},
        {"Gesamtbetrag brutto", "14,68 EUR"},
        {"Bereits gezahlt", "-3,00 EUR"},
        {"Zahlbetrag", "14,68 EUR"},
    };
    EXPECT_EQ(totalRows(invoice), expected);
}

TEST(PrintoutNotes, subjectCodeLeftOut)
{
    Invoice invoice;
    // "#ADU#" is stripped as a subject code, the empty note is dropped, and "#AAI" without a
    // closing # is kept unchanged.
    invoice.notes = {"#ADU#Bitte beachten", "Ohne Code", "", "#AAI"};
    EXPECT_EQ(noteParagraphs(invoice), (std::vector<std::string>{"Bitte beachten", "Ohne Code", "#AAI"}));
}

TEST(PrintoutPositions, detailsBelowTheName)
{
    InvoiceLine line;
    line.description = "Lange Beschreibung";
    line.baseQuantity = "10";
    line.unitCode = "H87";
    line.allowancesCharges.push_back({false, "5.00", "", "", "Rabatt", "", "", ""});
    line.period = {"2026-01-01", "2026-01-31"};
    // The details are joined by newlines in a fixed order: description, service period, base
    // quantity ("Preis je 10 Stück"), then each line allowance or charge.
    EXPECT_EQ(positionDetails(line, "EUR"), "Lange Beschreibung\nLeistungszeitraum 01.01.2026 bis 31.01.2026\n"
                                            "Preis je 10 Stück\nNachlass Rabatt: -5,00 EUR");
    EXPECT_EQ(unitName("H87"), "Stück");
    // An unknown unit code is printed as the code itself.
    EXPECT_EQ(unitName("XYZ"), "XYZ");
}
