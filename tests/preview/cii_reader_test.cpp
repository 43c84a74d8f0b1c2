// The CII reader: the official CII samples read into the same model as the UBL samples of the same business
// case, term by term; what only CII says (format 102 dates, notes with subject codes, sub-lines by parent line,
// the mandate in the payment terms) lands where UBL puts it; hostile input is refused with a message naming it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/error.h"
#include "preview/cii_reader.h"
#include "preview/invoice_reader.h"
#include "preview/preview_html.h"
#include "support/expect_throw.h"
#include "support/invoice_terms.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = "/work/shared/xrechnung-samples";

// A number as its value says it: "30.00" and "30" are the same quantity, written differently.
std::string sameNumber(std::string text)
{
    if (text.empty() || text.find_first_not_of("-0123456789.") != std::string::npos ||
        text.find('.') == std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

struct SampleCase
{
    const char* name;                // the case, as both file names begin
    std::set<std::string> different; // terms the two files state differently (or one of them not at all)
};

// The official files of a case differ in these terms: dummy IBANs, the attachment's type code that only CII
// writes, a second preceding invoice that CII D16B cannot hold, the buyer's names swapped in one UBL file,
// identifiers and amounts only one of the files gives.
const SampleCase kSampleCases[] = {
    {"01.01_comprehensive_test",
     {"BG-16 1 BT-84", "BG-16 2 BT-84", "BG-24 1 type code", "BG-24 2 type code", "BG-3 2 BT-25", "BG-3 2 BT-26",
      "BT-114", "buyer name", "buyer trading name", "line 2 BT-149", "line 2 BT-150", "payee legal id",
      "payee legal id-1", "seller identifier 1", "seller identifier 1-1", "seller identifier 2", "seller identifier 3",
      "seller identifier 3-1"}},
    {"01.01a-INVOICE", {"BG-16 1 BT-84"}},
    {"01.05_minimal_test", {"BG-16 1 BT-84", "BT-110"}},
    {"01.05a-INVOICE", {"BG-16 1 BT-84", "BG-16 2 BT-84"}},
    {"01.09a-INVOICE", {"BG-16 1 BT-84", "BG-16 2 BT-84", "BG-16 3 BT-84", "BT-13"}},
    {"01.14a-INVOICE", {"BG-16 1 BT-84"}},
    {"02.01a-INVOICE", {"BG-16 1 BT-84", "BG-24 1 type code", "BT-114"}},
    {"03.01a-INVOICE", {"BG-16 1 BT-91", "BG-24 1 type code", "buyer trading name"}},
};

class CiiSampleTest : public testing::TestWithParam<SampleCase>
{
};

TEST_P(CiiSampleTest, readsTheSameTermsAsTheUblOfTheCase)
{
    const std::string name = GetParam().name;
    const auto ubl = invoiceTerms(readInvoiceFile(kSamples / (name + "_ubl.xml")));
    const auto cii = invoiceTerms(readInvoiceFile(kSamples / "cii" / (name + "_uncefact.xml")));
    std::set<std::string> keys;
    for (const auto& [key, value] : ubl)
        keys.insert(key);
    for (const auto& [key, value] : cii)
        keys.insert(key);
    for (const auto& key : keys) {
        const auto u = ubl.find(key);
        const auto c = cii.find(key);
        const std::string ublValue = u == ubl.end() ? "(none)" : sameNumber(u->second.substr(0, 200));
        const std::string ciiValue = c == cii.end() ? "(none)" : sameNumber(c->second.substr(0, 200));
        if (GetParam().different.count(key))
            EXPECT_NE(ublValue, ciiValue) << key << " is listed as different but is the same";
        else
            EXPECT_EQ(ublValue, ciiValue) << "DIFF " << key << " | " << ublValue << " | " << ciiValue;
    }
    EXPECT_GT(cii.size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(OfficialSamples, CiiSampleTest, testing::ValuesIn(kSampleCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// What only this file says: a credit note with a sub-line by its parent line, notes on a line, dates of
// format 102 and 610, direct debit with the mandate from the payment terms, a card, the creditor identifier, a
// preceding invoice, an amount that is no number (kept as written), a term of EXTENDED the model lacks.
TEST(CiiReader, readsWhatTheSamplesDoNotSay)
{
    const Invoice inv = readInvoiceText(readFile(fs::path(XR_TEST_DATA_DIR) / "cii_credit_note.xml"));
    EXPECT_TRUE(inv.creditNote);
    EXPECT_EQ(inv.typeCode, "381");
    EXPECT_EQ(inv.issueDate, "2026-03-01");
    EXPECT_EQ(inv.notes, std::vector<std::string>{"Gutschrift f\xc3\xbcr R\xc3\xbc"
                                                  "cksendung"});
    ASSERT_EQ(inv.lines.size(), 2u);
    EXPECT_EQ(inv.lines[0].note, "erste Zeile\nzweite Zeile");
    EXPECT_EQ(inv.lines[0].period.start, "2026-02-01");
    EXPECT_EQ(inv.lines[0].period.end, "202602"); // format 610 as written
    EXPECT_EQ(inv.lines[0].baseQuantity, "1");
    EXPECT_EQ(inv.lines[0].baseUnitCode, "H87");
    EXPECT_EQ(inv.lines[0].level, 0);
    EXPECT_EQ(inv.lines[1].level, 1);
    EXPECT_EQ(inv.lines[1].netAmount, "abc");
    EXPECT_EQ(inv.seller.taxNumber, "27/123/45678");
    EXPECT_EQ(inv.seller.vatId, "");
    ASSERT_EQ(inv.seller.identifiers.size(), 1u);
    EXPECT_EQ(inv.seller.identifiers[0].value, "DE98ZZZ09999999999");
    EXPECT_EQ(inv.seller.identifiers[0].scheme, "SEPA");
    ASSERT_EQ(inv.paymentMeans.size(), 2u);
    EXPECT_EQ(inv.paymentMeans[0].code, "59");
    EXPECT_EQ(inv.paymentMeans[0].mandate, "MANDAT-1");
    EXPECT_EQ(inv.paymentMeans[0].debitedAccount, "DE02120300000000202051");
    EXPECT_EQ(inv.paymentMeans[0].paymentId, "GS-7");
    EXPECT_EQ(inv.paymentMeans[1].mandate, "");
    EXPECT_EQ(inv.paymentMeans[1].cardNumber, "1234");
    EXPECT_EQ(inv.paymentMeans[1].cardHolder, "Erika Muster");
    EXPECT_EQ(inv.taxPointDateCode, "5");
    EXPECT_EQ(inv.paymentTerms, "Wird verrechnet.");
    ASSERT_EQ(inv.precedingInvoices.size(), 1u);
    EXPECT_EQ(inv.precedingInvoices[0].id, "RE-5");
    EXPECT_EQ(inv.precedingInvoices[0].date, "2026-01-15");
    EXPECT_EQ(inv.buyer.name, "Kauf AG");
}

struct HostileCase
{
    const char* name;
    std::string input;
    const char* message; // the whole refusal (Windows-1252)
};

const std::string kCiiRoot = "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:"
                             "CrossIndustryInvoice:100\">";

std::vector<HostileCase> hostileCases()
{
    return {
        {"Doctype",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY a \"b\">]>\n" + kCiiRoot + "</rsm:CrossIndustryInvoice>",
         "Die Datei enth\xe4lt eine Dokumenttypdeklaration (DOCTYPE). Solche Dateien werden aus "
         "Sicherheitsgr\xfcnden nicht gelesen; eine XRechnung hat keine."},
        {"Zugferd1", "<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"/>",
         "Die Datei ist eine ZUGFeRD-Rechnung der Version 1.0 (CrossIndustryDocument). Diese Version wird nicht "
         "gelesen; gelesen werden XRechnungen in UBL und CII sowie ZUGFeRD ab Version 2.0 und Factur-X."},
        {"CiiWithoutNamespace", "<CrossIndustryInvoice/>",
         "Die Datei ist keine Rechnung in der CII-Syntax, sondern ein XML-Dokument mit dem Wurzelelement "
         "\x84"
         "CrossIndustryInvoice\x93."},
        {"Truncated", kCiiRoot + "<rsm:ExchangedDocument><ram:ID>1",
         "Die Datei ist kein wohlgeformtes XML-Dokument (Fehler in Zeile 1, Spalte 130)."},
        {"Pdf", "%PDF-1.7 ...",
         "Die Datei ist ein PDF-Dokument, keine XRechnung (XML). Eine ZUGFeRD-Rechnung tr\xe4gt ihre XML-Daten als "
         "Anhang des PDF."},
    };
}

class CiiHostileTest : public testing::TestWithParam<HostileCase>
{
};

TEST_P(CiiHostileTest, isRefusedWithItsMessage)
{
    EXPECT_THROW_MSG((void)readInvoiceText(GetParam().input), EKMError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cii, CiiHostileTest, testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
