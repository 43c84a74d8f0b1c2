// The preview's reader and page: the official samples and the project's own files show every value they hold;
// hostile input is refused with a message that names it.

#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "preview/preview_codes.h"
#include "preview/preview_html.h"
#include "preview/preview_reader.h"
#include "preview/ubl_factory.h"
#include "session/order_session.h"
#include "support/expect_throw.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The official samples are read from this fixed folder. If the folder is missing, xmlFilesIn
// returns nothing, the sample suite gets no cases, and theSuiteIsThere catches the gap through its
// count.
const fs::path kSamples = "/work/shared/xrechnung-samples";

// Collects only the .xml files directly inside the folder, not in subfolders. It sorts them so the
// parameterised tests always come in the same order.
std::vector<fs::path> xmlFilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    // The error_code overload keeps a missing or unreadable folder from throwing: the loop runs
    // zero times and the list comes back empty.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".xml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// How the page shows one value of the file: numbers and dates in the German form, identifiers with their
// scheme. Read straight from the XML with Qt's reader, independent of the preview model. Empty for values
// the page shows in another form (base64 content, the tax scheme "VAT", document type codes).
std::string expectedText(const QString& name, const QXmlStreamAttributes& attributes, const QString& value,
                         const QString& parent)
{
    // Leaf text is trimmed first, so indentation around a value does not count. A value that is
    // only whitespace yields no expectation.
    const std::string text = value.trimmed().toStdString();
    if (text.empty() || name == u"EmbeddedDocumentBinaryObject" || name == u"DocumentTypeCode" ||
        (name == u"ID" && parent == u"TaxScheme"))
        return {};
    // Any element with a currencyID is taken as an amount and goes through germanNumber with 2.
    // The currency is not part of the expected text, so only the number itself must appear on the
    // page.
    if (attributes.hasAttribute(QLatin1StringView("currencyID")))
        return germanNumber(text, 2);
    // Quantities, percentages and multiplier factors use 0 as the second argument. PreviewForms
    // shows "1000" becoming "1.000" and "2.500" becoming "2,500", so the decimal part stays as
    // written.
    if (attributes.hasAttribute(QLatin1StringView("unitCode")) || name == u"Percent" ||
        name == u"MultiplierFactorNumeric")
        return germanNumber(text, 0);
    // Every element whose name ends in Date is expected as day.month.year, e.g. IssueDate
    // 2026-03-31 as 31.03.2026.
    if (name.endsWith(u"Date"))
        return germanDate(text);
    // Only the exact text "true" maps to Zuschlag; every other text maps to Nachlass.
    if (name == u"ChargeIndicator")
        return text == "true" ? "Zuschlag" : "Nachlass";
    // schemeID takes precedence over listID. With either one, the value is followed by the scheme
    // in parentheses, e.g. EndpointID 04011000-12345-34 with schemeID 0204 becomes
    // "04011000-12345-34 (Schema 0204)".
    QString scheme = attributes.value(QLatin1StringView("schemeID")).toString();
    if (scheme.isEmpty())
        scheme = attributes.value(QLatin1StringView("listID")).toString();
    if (!scheme.isEmpty())
        return text + " (Schema " + scheme.trimmed().toStdString() + ")";
    return text;
}

// One expectation. path is the slash-joined element path and serves only the failure message; text
// is what the page must contain.
struct ExpectedValue
{
    std::string path;
    std::string text;
};

// Every value of the file (leaf elements and the attributes the page names) with the text that shows it.
std::vector<ExpectedValue> valuesOf(const std::string& xml)
{
    // path and attributes are parallel stacks with one entry per open element. text gathers the
    // characters of the innermost element, and leaf says that no child has started since the last
    // start tag.
    std::vector<ExpectedValue> values;
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::vector<QString> path;
    std::vector<QXmlStreamAttributes> attributes;
    QString text;
    bool leaf = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Only local names are pushed, so paths carry no namespace prefixes, e.g.
            // /Invoice/AccountingSupplierParty/Party/EndpointID.
            path.push_back(reader.name().toString());
            attributes.push_back(reader.attributes());
            // filename and mimeCode are taken from any element that carries them, leaf or not.
            // They are keyed only as "@filename" or "@mimeCode", which leaves the message without
            // the element's path.
            for (const char* attribute : {"filename", "mimeCode"})
                if (attributes.back().hasAttribute(QLatin1StringView(attribute)))
                    values.push_back(ExpectedValue{
                        std::string("@") + attribute,
                        attributes.back().value(QLatin1StringView(attribute)).toString().trimmed().toStdString()});
            // Clearing on each start tag drops a parent's text that comes before a child, so only
            // the innermost element's text survives.
            text.clear();
            leaf = true;
            break;
        // The reader can deliver one element's characters in several pieces, so they are appended
        // rather than assigned.
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // Only elements without a child element count. The size check skips the root and
            // guarantees that path.size() - 2, the parent used for the TaxScheme rule, is a valid
            // index.
            if (leaf && path.size() > 1) {
                std::string joined;
                for (const auto& part : path)
                    joined += "/" + part.toStdString();
                const std::string expected = expectedText(path.back(), attributes.back(), text, path[path.size() - 2]);
                if (!expected.empty())
                    values.push_back({joined, expected});
            }
            // After the first end tag leaf stays false, so the parent's end tag is not taken as a
            // value even though text still holds the child's characters.
            leaf = false;
            path.pop_back();
            attributes.pop_back();
            break;
        }
        default:
            break;
        }
    }
    // A parse error ends the loop because atEnd turns true. The values gathered up to that point
    // are still returned, and the error is reported here.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

// Each expected text is searched in its HTML-escaped form, the same escaping the page applies. For
// example, a < in a value is looked for as &lt;.
void expectEveryValueOnPage(const std::string& xml, const std::string& html)
{
    const auto values = valuesOf(xml);
    // ASSERT leaves only this helper. Without it, a file that yields no values would pass without
    // checking anything.
    ASSERT_FALSE(values.empty());
    for (const auto& value : values)
        EXPECT_NE(html.find(htmlEscape(value.text)), std::string::npos)
            << value.path << " = \"" << value.text << "\" is not on the page";
}

// --- the official samples -------------------------------------------------------------------------------

class SampleTest : public testing::TestWithParam<fs::path>
{
};

TEST_P(SampleTest, everyValueOfTheSampleIsOnThePage)
{
    // The page built through readPreviewText is compared with values read on their own by
    // valuesOf, so a field the model drops shows up as missing text.
    const std::string xml = fileText(GetParam());
    const Invoice invoice = readPreviewText(xml);
    const std::string html = previewHtml(invoice);
    expectEveryValueOnPage(xml, html);
}

// Uses the path-based readPreviewFile and checks the model fields next to the page: an empty
// number, name, line list or payable amount fails here even if the page looked complete.
TEST_P(SampleTest, keyValuesAreReadAndShownInTheGermanForm)
{
    const Invoice invoice = readPreviewFile(GetParam());
    const std::string html = previewHtml(invoice);
    ASSERT_FALSE(invoice.number.empty());
    EXPECT_NE(html.find(htmlEscape(invoice.number)), std::string::npos);
    // issueDate stays in the file's form in the model; only the page shows it in the German form.
    EXPECT_NE(html.find(germanDate(invoice.issueDate)), std::string::npos);
    EXPECT_FALSE(invoice.seller.name.empty());
    EXPECT_FALSE(invoice.buyer.name.empty());
    EXPECT_NE(html.find(htmlEscape(invoice.seller.name)), std::string::npos);
    EXPECT_NE(html.find(htmlEscape(invoice.buyer.name)), std::string::npos);
    ASSERT_FALSE(invoice.lines.empty());
    for (const auto& line : invoice.lines) {
        EXPECT_FALSE(line.itemName.empty());
        EXPECT_NE(html.find(htmlEscape(line.itemName)), std::string::npos) << line.itemName;
    }
    ASSERT_FALSE(invoice.taxSubtotals.empty());
    for (const auto& subtotal : invoice.taxSubtotals)
        EXPECT_NE(html.find(germanAmount(subtotal.taxAmount, invoice.currency)), std::string::npos);
    ASSERT_FALSE(invoice.totals.payable.empty());
    EXPECT_NE(html.find(germanAmount(invoice.totals.payable, invoice.currency)), std::string::npos);
    // The four section headings are expected on the page of every sample.
    for (const char* section : {"<h2>Übersicht</h2>", "<h2>Details</h2>", "<h2>Zusätze</h2>", "<h2>Anlagen</h2>"})
        EXPECT_NE(html.find(section), std::string::npos) << section;
}

std::vector<fs::path> samples()
{
    return xmlFilesIn(kSamples);
}

// Every character of the file stem that is not a letter or digit becomes an underscore, e.g.
// 01.01_comprehensive_test_ubl becomes 01_01_comprehensive_test_ubl, because test names may hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(OfficialSamples, SampleTest, testing::ValuesIn(samples()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(PreviewSamples, theSuiteIsThere)
{
    // Guards against an empty or shrunken sample folder, since a ValuesIn over no paths would
    // simply run no sample tests.
    EXPECT_EQ(samples().size(), 10u);
}

// The comprehensive sample, term by term, against what the file says.
TEST(PreviewComprehensiveSample, readsTheBusinessTerms)
{
    const Invoice inv = readPreviewFile(kSamples / "01.01_comprehensive_test_ubl.xml");
    EXPECT_FALSE(inv.creditNote);
    EXPECT_EQ(inv.number, "1234567");
    EXPECT_EQ(inv.issueDate, "2018-04-13");
    EXPECT_EQ(inv.typeCode, "380");
    EXPECT_EQ(inv.currency, "EUR");
    EXPECT_EQ(inv.taxCurrency, "GBP");
    EXPECT_EQ(inv.buyerReference, "90000000-03083-72");
    ASSERT_EQ(inv.notes.size(), 2u);
    // A note keeps its text as written, including the leading code between # signs.
    EXPECT_EQ(inv.notes[1], "#AAC#Invoice Note Description 2");
    EXPECT_EQ(inv.orderReference, "65002278");
    EXPECT_EQ(inv.salesOrderReference, "ABC123456789");
    ASSERT_EQ(inv.precedingInvoices.size(), 2u);
    EXPECT_EQ(inv.precedingInvoices[1].id, "PIR0987654321");
    EXPECT_EQ(inv.precedingInvoices[1].date, "2018-03-05");
    EXPECT_EQ(inv.despatchAdviceReference, "DAR123456789");
    EXPECT_EQ(inv.receivingAdviceReference, "RAR123456789");
    EXPECT_EQ(inv.tenderReference, "ANG987654321");
    EXPECT_EQ(inv.contractReference, "0000000752");
    EXPECT_EQ(inv.projectReference, "PR12345678");
    EXPECT_EQ(inv.invoicedObject.value, "OK987654321");
    EXPECT_EQ(inv.seller.tradingName, "[Seller trading name]");
    EXPECT_EQ(inv.seller.name, "[Seller name]");
    EXPECT_EQ(inv.seller.vatId, "ATU123456789");
    EXPECT_EQ(inv.seller.taxNumber, "123/456/789");
    EXPECT_EQ(inv.seller.address.line, "[Seller address line 3]");
    EXPECT_EQ(inv.seller.endpoint.scheme, "EM");
    EXPECT_EQ(inv.buyer.vatId, "DE12345ABC");
    ASSERT_EQ(inv.attachments.size(), 2u);
    EXPECT_TRUE(inv.attachments[0].embedded);
    EXPECT_FALSE(inv.attachments[0].damaged);
    EXPECT_EQ(inv.attachments[0].fileName, "01_15_Anhang_01.pdf");
    // The attachment is decoded, so the data starts with the PDF header rather than with base64
    // text.
    EXPECT_EQ(inv.attachments[0].data.substr(0, 5), "%PDF-");
    EXPECT_EQ(inv.attachments[0].uri, "https://xeinkauf.de/xrechnung/");
    // This sample has a tax currency (GBP) that differs from the document currency, so the tax
    // total in the tax currency must be filled.
    EXPECT_FALSE(inv.totals.taxTotalTaxCurrency.empty());
    EXPECT_FALSE(inv.lines.empty());
}

// --- the project's own files ------------------------------------------------------------------------------

class OwnFileTest : public testing::TestWithParam<fs::path>
{
};

TEST_P(OwnFileTest, everyValueTheWriterPutIntoTheFileIsOnThePage)
{
    const std::string xml = fileText(GetParam());
    const Invoice invoice = readPreviewText(xml);
    EXPECT_FALSE(invoice.lines.empty());
    expectEveryValueOnPage(xml, previewHtml(invoice));
}

// The name generator only replaces hyphens, so the stems of these golden files must otherwise
// already be valid test names.
INSTANTIATE_TEST_SUITE_P(WriterGoldenFiles, OwnFileTest,
                         testing::ValuesIn(xmlFilesIn(fs::path(XR_SOURCE_DIR) / "tests/session/data/golden")),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name = info.param.stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The invoice of each example order as the session would write it now, read back with the preview's reader.
class OwnOrderTest : public testing::TestWithParam<int>
{
};

TEST_P(OwnOrderTest, everyValueOfTheSessionsInvoiceIsOnThePage)
{
    // The example database is copied into a scratch folder, so the session works on a copy and the
    // examples stay untouched.
    ScratchFolder folder;
    const fs::path database = folder.path() / "db";
    fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database, fs::copy_options::recursive);
    OrderSession session;
    session.loadFromFiles(database.string(), fs::path(XR_SOURCE_DIR) / "examples" / "orders" /
                                                 ("order-" + std::to_string(GetParam()) + ".json"));
    std::string xml;
    // previewInvoice fills xml with the invoice text. The check after it asserts that no invoice
    // file is written.
    const GenerateOutcome outcome = session.previewInvoice(xml);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_FALSE(fs::exists(session.invoiceFile()));
    const Invoice invoice = readPreviewText(xml);
    EXPECT_FALSE(invoice.lines.empty());
    expectEveryValueOnPage(xml, previewHtml(invoice));
}

// Each number selects examples/orders/order-<number>.json, from order-1001.json to
// order-1005.json.
INSTANTIATE_TEST_SUITE_P(ExampleOrders, OwnOrderTest, testing::Values(1001, 1002, 1003, 1004, 1005));

// --- forms of the page ------------------------------------------------------------------------------------

TEST(PreviewForms, numbersDatesAndCodes)
{
    // Amounts are padded to at least two decimals but keep more when given ("-1234567.891" keeps
    // ",891"). Text that is not a number, and a date already in German form, pass through
    // unchanged; an unknown unit code is shown bare.
    EXPECT_EQ(germanAmount("1234.5", "EUR"), "1.234,50 EUR");
    EXPECT_EQ(germanAmount("-1234567.891", "EUR"), "-1.234.567,891 EUR");
    EXPECT_EQ(germanAmount("0", "EUR"), "0,00 EUR");
    EXPECT_EQ(germanNumber("2.500", 0), "2,500");
    EXPECT_EQ(germanNumber("1000", 0), "1.000");
    EXPECT_EQ(germanNumber("abc", 2), "abc");
    EXPECT_EQ(germanDate("2026-03-31"), "31.03.2026");
    EXPECT_EQ(germanDate("31.03.2026"), "31.03.2026");
    EXPECT_EQ(unitText("H87"), "Stück (H87)");
    EXPECT_EQ(unitText("XYZ"), "XYZ");
    EXPECT_EQ(taxCategoryText("S"), "Umsatzsteuer mit Normalsatz (S)");
    EXPECT_EQ(invoiceTypeText("381"), "Gutschrift (381)");
}

TEST(PreviewPage, escapesEveryTextAndHasNoScriptOrOutsideResource)
{
    // The number is given as escaped XML, so the reader sees R<1>"x" and the page must escape it
    // again, quotes included.
    std::string xml = ublfactory::invoice(1, "R&lt;1&gt;\"x\"");
    // "Artikel 1" is 9 characters long and, with one position, occurs only as the item name. It is
    // replaced with escaped markup, so the parsed name holds a literal script tag.
    const auto at = xml.find("Artikel 1");
    xml.replace(at, 9, "&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co");
    const std::string html = previewHtml(readPreviewText(xml));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(html.find("R&lt;1&gt;&quot;x&quot;"), std::string::npos);
    // With the default options the page must reference no outside content at all: no src, href,
    // url(, @import or link element.
    for (const char* outside : {"src=", "href=", "url(", "@import", "<link"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST(PreviewPage, readsACreditNote)
{
    // Turns a two-line invoice into a credit note by plain text replacement.
    std::string xml = ublfactory::invoice(2);
    auto replaceAll = [&xml](const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement that contains the searched
        // text is not replaced again, e.g. "InvoiceTypeCode>" inside "CreditNoteTypeCode>".
        for (auto at = xml.find(from); at != std::string::npos; at = xml.find(from, at + to.size()))
            xml.replace(at, from.size(), to);
    };
    replaceAll("ubl:Invoice", "ubl:CreditNote");
    replaceAll("schema:xsd:Invoice-2", "schema:xsd:CreditNote-2");
    // The opening tag is renamed together with its value, turning 380 into 381. The next call then
    // renames the closing tag, which has no value after it.
    replaceAll("InvoiceTypeCode>380", "CreditNoteTypeCode>381");
    replaceAll("InvoiceTypeCode>", "CreditNoteTypeCode>");
    replaceAll("InvoiceLine>", "CreditNoteLine>");
    replaceAll("InvoicedQuantity", "CreditedQuantity");
    const Invoice note = readPreviewText(xml);
    EXPECT_TRUE(note.creditNote);
    ASSERT_EQ(note.lines.size(), 2u);
    EXPECT_EQ(note.lines[1].quantity, "2");
    EXPECT_EQ(note.lines[1].unitCode, "H87");
    const std::string html = previewHtml(note);
    // The heading uses the credit-note word with the factory's default number RE-2026-0815.
    EXPECT_NE(html.find("<h1>Gutschrift RE-2026-0815</h1>"), std::string::npos);
    EXPECT_NE(html.find("Gutschrift (381)"), std::string::npos);
}

// --- hostile input ----------------------------------------------------------------------------------------

struct HostileCase
{
    // Used as the test name, so it must contain only letters, digits and underscores.
    const char* name;
    // Raw bytes handed to readPreviewText.
    std::string input;
    const char* message; // part of the refusal (Windows-1252)
};

std::string withRoot(const std::string& root)
{
    // Puts an XML declaration in front, so the refusal must come from the root element rather than
    // from the input not being XML.
    return "<?xml version=\"1.0\"?>\n" + root;
}

// The factory invoice from its root start tag on, without the XML declaration, so each case can
// put its own prolog in front.
const std::string kUblStart = ublfactory::invoice(1).substr(ublfactory::invoice(1).find("<ubl:Invoice"));

std::vector<HostileCase> hostileCases()
{
    // Every case with a DOCTYPE expects the DOCTYPE to be named, whether its entities expand,
    // point outside or are absent. The undeclared entity without any DOCTYPE is expected to fail
    // as malformed XML. Each substr up to the first cbc:ID cuts the invoice just before its
    // number.
    return {
        {"Empty", "", "Die Datei ist leer."},
        {"PlainText", "Rechnung Nr. 1\n", "kein XML-Dokument"},
        {"Pdf", "%PDF-1.7\n...", "PDF-Dokument"},
        {"Zip", std::string("PK\x03\x04rest", 8), "ZIP-Archiv"},
        {"Cii",
         withRoot("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:"
                  "100\"><rsm:ExchangedDocument/></rsm:CrossIndustryInvoice>"),
         "CII-Syntax"},
        {"OtherXml", withRoot("<html><body>Rechnung</body></html>"), "Wurzelelement \x84html\x93"},
        {"InvoiceWithoutUblNamespace", withRoot("<Invoice><ID>1</ID></Invoice>"), "Wurzelelement \x84Invoice\x93"},
        {"BillionLaughs",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [\n<!ENTITY lol \"lol\">\n"
         "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
         "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
         "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
         "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n]>\n" +
             kUblStart.substr(0, kUblStart.find("<cbc:ID>")) + "<cbc:ID>&lol4;</cbc:ID></ubl:Invoice>",
         "DOCTYPE"},
        {"ExternalEntity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n" +
             kUblStart.substr(0, kUblStart.find("<cbc:ID>")) + "<cbc:ID>&x;</cbc:ID></ubl:Invoice>",
         "DOCTYPE"},
        {"ExternalDtdOnly",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice SYSTEM \"http://example.invalid/x.dtd\">\n" + kUblStart,
         "DOCTYPE"},
        {"UndeclaredEntity", kUblStart.substr(0, kUblStart.find("<cbc:ID>")) + "<cbc:ID>&x;</cbc:ID></ubl:Invoice>",
         "kein wohlgeformtes XML-Dokument"},
        {"Truncated", kUblStart.substr(0, kUblStart.size() / 2), "kein wohlgeformtes XML-Dokument"},
        {"TwoRoots", kUblStart + "<ubl:Invoice/>", "kein wohlgeformtes XML-Dokument"},
    };
}

class HostileInputTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileInputTest, isRefusedWithAMessageNamingIt)
{
    // Only an EKMError passes. A normal return fails, and any other exception escapes the catch
    // and fails the test as well.
    try {
        (void)readPreviewText(GetParam().input);
        FAIL() << "not refused";
    } catch (const EKMError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// The name field of each case becomes its test name.
INSTANTIATE_TEST_SUITE_P(Preview, HostileInputTest, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(PreviewHostileFiles, aFileAboveTheLimitIsRefusedBeforeItIsRead)
{
    // Only the short UBL start is written. resize_file then extends the file to 100 MB, so only
    // its size can cause the refusal.
    ScratchFolder folder;
    const fs::path big = folder.path() / "gross.xml";
    {
        std::ofstream out(big, std::ios::binary);
        out << kUblStart;
    }
    fs::resize_file(big, 100u * 1024u * 1024u); // sparse: 100 MB that were never written
    try {
        (void)readPreviewFile(big);
        FAIL() << "not refused";
    } catch (const EKMError& error) {
        // The message must report the file's 100 MB and the 32 MB limit.
        EXPECT_NE(std::string(error.what())
                      .find("100 MB gr\xf6\xdf"
                            "er als die Grenze der Vorschau von 32 MB"),
                  std::string::npos)
            << error.what();
    }
    // Text one byte over kPreviewMaxFileSize is already refused, and its size is reported as 32
    // MB.
    EXPECT_THROW_MSG((void)readPreviewText(std::string(kPreviewMaxFileSize + 1, ' ')), EKMError,
                     "Die Datei ist mit 32 MB gr\xF6\xDF"
                     "er als die Grenze der Vorschau von 32 MB und wird nicht gelesen.");
}

TEST(PreviewHostileFiles, aMissingFileIsNamed)
{
    ScratchFolder folder;
    try {
        (void)readPreviewFile(folder.path() / "fehlt.xml");
        FAIL() << "not refused";
    } catch (const EKMError& error) {
        // The refusal names the missing file.
        EXPECT_NE(std::string(error.what()).find("fehlt.xml kann nicht gelesen werden"), std::string::npos);
    }
}

TEST(PreviewHostileFiles, brokenBase64MarksTheAttachmentDamagedAndTheRestStays)
{
    // Three attachments go in before the seller party. A1 holds invalid base64 characters, A2 is
    // valid but broken by a line break and spaces, and A3 has only seven characters.
    std::string xml = ublfactory::invoice(3);
    const std::string documents =
        "<cac:AdditionalDocumentReference><cbc:ID>A1</cbc:ID><cac:Attachment>"
        "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"kaputt.pdf\">JVBER!!!*"
        "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"
        "<cac:AdditionalDocumentReference><cbc:ID>A2</cbc:ID><cac:Attachment>"
        "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/csv\" filename=\"gut.csv\">YTtiO2MK\n  ZDtlO2YK"
        "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"
        "<cac:AdditionalDocumentReference><cbc:ID>A3</cbc:ID><cac:Attachment>"
        "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"text/csv\" filename=\"kurz.csv\">YTtiO2M"
        "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
    xml.insert(xml.find("<cac:AccountingSupplierParty>"), documents);
    const Invoice invoice = readPreviewText(xml);
    ASSERT_EQ(invoice.attachments.size(), 3u);
    EXPECT_TRUE(invoice.attachments[0].damaged);
    EXPECT_FALSE(invoice.attachments[1].damaged);
    // The whitespace inside A2's base64 is skipped when decoding.
    EXPECT_EQ(invoice.attachments[1].data, "a;b;c\nd;e;f\n");
    EXPECT_TRUE(invoice.attachments[2].damaged);
    // With a link prefix only undamaged attachments get a link, numbered in file order: anlage:1
    // is present, anlage:0 and anlage:2 are not.
    const std::string html = previewHtml(invoice, PreviewHtmlOptions{"anlage:"});
    EXPECT_NE(html.find("beschädigt"), std::string::npos);
    EXPECT_EQ(html.find("href=\"anlage:0\""), std::string::npos);
    EXPECT_NE(html.find("href=\"anlage:1\""), std::string::npos);
    EXPECT_EQ(html.find("href=\"anlage:2\""), std::string::npos);
    // The rest is still read. For 3 positions the net is 7404 cents and the tax is
    // (7404*19+50)/100 = 1407, so the page must show 88,11 EUR.
    EXPECT_NE(html.find("Artikel 3"), std::string::npos);
    EXPECT_NE(html.find(germanAmount(ublfactory::cents(ublfactory::netCents(3) + ublfactory::taxCents(3)), "EUR")),
              std::string::npos);
}

TEST(PreviewLargeInvoice, tenThousandPositionsAreAllRead)
{
    // Checks that all 10000 lines are read through to the last one.
    const Invoice invoice = readPreviewText(ublfactory::invoice(10000));
    ASSERT_EQ(invoice.lines.size(), 10000u);
    EXPECT_EQ(invoice.lines.back().itemName, "Artikel 10000");
    EXPECT_EQ(invoice.lines.back().quantity, "10000");
}

} // namespace
