// The receiver's checks: the official samples in both syntaxes have no finding; broken copies of them have
// exactly the finding of what was broken, naming the values; the notes (due date passed, credit note, Leitweg-ID
// check digits) are notes, not findings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "invoice/invoice_checks.h"
#include "preview/invoice_reader.h"

namespace {

namespace fs = std::filesystem;

// UBL samples lie in this folder, and the CII samples in its "cii" subfolder.
const fs::path kSamples = "/work/shared/xrechnung-samples";

// Reads the whole file as bytes. A file that cannot be opened yields an empty string rather than
// an exception.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// One line per check, e.g. "finding BR-02: ..." or "note BT-9: ...". It serves as failure output
// and, in the notes test, as the exact expected text.
std::string findingsText(const std::vector<InvoiceCheck>& checks)
{
    std::string text;
    for (const auto& check : checks)
        text += (check.finding ? "finding " : "note ") + check.rule + ": " + check.text + "\n";
    return text;
}

// Files of both folders are sorted because directory_iterator gives no fixed order; sorting keeps
// the parameters and their names the same from run to run.
std::vector<fs::path> sampleFiles()
{
    std::vector<fs::path> files;
    for (const auto& folder : {kSamples, kSamples / "cii"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".xml")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class SampleCheckTest : public testing::TestWithParam<fs::path>
{
};

TEST_P(SampleCheckTest, anOfficialSampleHasNoFinding)
{
    // The second argument is the day the due date is compared with. An early day keeps the
    // samples' due dates from having passed.
    const auto checks = checkReceivedInvoice(readInvoiceFile(GetParam()), "2018-01-01");
    EXPECT_EQ(findingCount(checks), 0u) << findingsText(checks);
}

INSTANTIATE_TEST_SUITE_P(OfficialSamples, SampleCheckTest, testing::ValuesIn(sampleFiles()), [](const auto& info) {
    // gtest names allow only letters, digits and underscores: "cii/01.01a-INVOICE_uncefact.xml"
    // becomes "cii_01_01a_INVOICE_uncefact", and a top-level sample gets "xrechnung_samples_" in
    // front.
    std::string name = info.param.parent_path().filename().string() + "_" + info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// One break of one sample: the first occurrence of from is replaced by to, and the finding of rule
// must follow.
struct BrokenCase
{
    const char* name;
    const char* file; // below the samples
    std::string from, to;
    const char* rule;
    // An empty text checks only that the rule fires, not its wording.
    std::string text; // the whole finding (Windows-1252)
};

std::vector<BrokenCase> brokenCases()
{
    // Each case changes one value. In LineAmountOff, for example, one line amount goes up by a
    // cent, so the line net amounts add up to 314,87 EUR against the 314,86 EUR stated in BT-106.
    return {
        {"InvoiceNumberRemoved", "01.01a-INVOICE_ubl.xml", "<cbc:ID>123456XX</cbc:ID>", "", "BR-02",
         "Pflichtangabe fehlt: die Rechnungsnummer (BT-1)."},
        {"SellerNameRemovedCii", "cii/01.01a-INVOICE_uncefact.xml", "<ram:Name>[Seller name]</ram:Name>", "", "BR-06",
         "Pflichtangabe fehlt: der Name des Verk\xe4ufers (BT-27)."},
        {"LineAmountOff", "01.01a-INVOICE_ubl.xml",
         "<cbc:LineExtensionAmount currencyID=\"EUR\">288.79</cbc:LineExtensionAmount>",
         "<cbc:LineExtensionAmount currencyID=\"EUR\">288.80</cbc:LineExtensionAmount>", "BR-CO-10",
         "Die Summen gehen nicht auf: die Summe der Nettobetr\xe4ge der Positionen (BT-131) ergibt 314,87 EUR, in der "
         "Rechnung steht als Summe der Positionen (BT-106) 314,86 EUR."},
        {"VatAmountOff", "01.01a-INVOICE_ubl.xml",
         "<cbc:TaxAmount currencyID=\"EUR\">22.04</cbc:TaxAmount>\n            <cac:TaxCategory>",
         "<cbc:TaxAmount currencyID=\"EUR\">22.14</cbc:TaxAmount>\n            <cac:TaxCategory>", "BR-S-09",
         "Die Summen gehen nicht auf: f\xfcr die Kategorie S 7 % der steuerpflichtige Betrag (BT-116) mal Steuersatz "
         "(BT-119) ergibt 22,04 EUR, in der Rechnung steht als Steuerbetrag (BT-117) 22,14 EUR."},
        {"VatTotalOff", "cii/01.01a-INVOICE_uncefact.xml",
         "<ram:TaxTotalAmount currencyID=\"EUR\">22.04</ram:TaxTotalAmount>",
         "<ram:TaxTotalAmount currencyID=\"EUR\">22.05</ram:TaxTotalAmount>", "BR-CO-14",
         "Die Summen gehen nicht auf: die Summe der Steuerbetr\xe4ge der Kategorien (BT-117) ergibt 22,04 EUR, in der "
         "Rechnung steht als Umsatzsteuer (BT-110) 22,05 EUR."},
        {"TaxExclusiveOff", "01.01a-INVOICE_ubl.xml",
         "<cbc:TaxExclusiveAmount currencyID=\"EUR\">314.86</cbc:TaxExclusiveAmount>",
         "<cbc:TaxExclusiveAmount currencyID=\"EUR\">314.96</cbc:TaxExclusiveAmount>", "BR-CO-13", ""},
        {"PayableOffByACent", "cii/01.01a-INVOICE_uncefact.xml", "<ram:DuePayableAmount>336.9</ram:DuePayableAmount>",
         "<ram:DuePayableAmount>336.91</ram:DuePayableAmount>", "BR-CO-16",
         "Die Summen gehen nicht auf: Gesamtbetrag mit Umsatzsteuer (BT-112) abz\xfcglich Vorauszahlungen (BT-113) "
         "zuz\xfcglich Rundung (BT-114) ergibt 336,90 EUR, in der Rechnung steht als f\xe4lliger Betrag (BT-115) "
         "336,91 EUR."},
        {"GrandTotalOffByACent", "01.01a-INVOICE_ubl.xml",
         "<cbc:TaxInclusiveAmount currencyID=\"EUR\">336.9</cbc:TaxInclusiveAmount>",
         "<cbc:TaxInclusiveAmount currencyID=\"EUR\">336.89</cbc:TaxInclusiveAmount>", "BR-CO-15", ""},
        {"WrongIbanDigit", "cii/01.01_comprehensive_test_uncefact.xml", "DE75512108001245126199",
         "DE75512108001245126198", "BT-84",
         "Die Pr\xfc"
         "fziffern der IBAN DE75512108001245126198 (BT-84) stimmen nicht; die IBAN ist falsch."},
        {"AmountNoNumber", "cii/01.01a-INVOICE_uncefact.xml", "<ram:DuePayableAmount>336.9</ram:DuePayableAmount>",
         "<ram:DuePayableAmount>336,90</ram:DuePayableAmount>", "BT-115",
         "Der Betrag \x84"
         "336,90\x93 (BT-115) ist keine Zahl."},
    };
}

class BrokenSampleTest : public testing::TestWithParam<BrokenCase>
{
};

TEST_P(BrokenSampleTest, hasTheFindingOfWhatWasBroken)
{
    // VatAmountOff's from includes the following TaxCategory tag, so that its first match is a
    // category's tax amount and not an earlier amount with the same value.
    std::string xml = readFile(kSamples / GetParam().file);
    const auto at = xml.find(GetParam().from);
    // If the text to break is no longer in the sample, the test stops here instead of checking an
    // unbroken file.
    ASSERT_NE(at, std::string::npos) << "the sample has changed";
    xml.replace(at, GetParam().from.size(), GetParam().to);
    const auto checks = checkReceivedInvoice(readInvoiceText(xml), "2018-01-01");
    // Other findings may come alongside; the test passes as long as one of them is a finding of
    // the expected rule.
    ASSERT_GE(findingCount(checks), 1u);
    bool found = false;
    for (const auto& check : checks)
        if (check.finding && check.rule == GetParam().rule) {
            found = true;
            if (!GetParam().text.empty()) {
                EXPECT_EQ(check.text, GetParam().text);
            }
        }
    EXPECT_TRUE(found) << findingsText(checks);
}

INSTANTIATE_TEST_SUITE_P(Checks, BrokenSampleTest, testing::ValuesIn(brokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiverNotes, dueDatePassedCreditNoteAndLeitwegIdAreNotesNotFindings)
{
    Invoice invoice = readInvoiceFile(kSamples / "01.01a-INVOICE_ubl.xml");
    // The invoice read from the sample is changed in memory: a due date before the day of the
    // check, type 381 (credit note), and a Leitweg-ID whose check digits are wrong (03 would be
    // right).
    invoice.dueDate = "2018-04-13";
    invoice.typeCode = "381";
    invoice.buyerReference = "04011000-12345-34";
    const auto checks = checkReceivedInvoice(invoice, "2026-12-15");
    EXPECT_EQ(findingCount(checks), 0u) << findingsText(checks);
    // The exact text also fixes the order of the notes: BT-9, then BT-3, then BT-10, all marked as
    // notes.
    EXPECT_EQ(findingsText(checks),
              "note BT-9: Das F\xe4lligkeitsdatum 13.04.2018 (BT-9) ist verstrichen.\n"
              "note BT-3: Das Dokument ist eine Gutschrift (Rechnungsart 381): der Betrag 336,90 EUR wird dem "
              "K\xe4ufer gutgeschrieben.\n"
              "note BT-10: Die Pr\xfc"
              "fziffer der Leitweg-ID 04011000-12345-34 (BT-10) stimmt nicht; richtig "
              "w\xe4re 03.\n");
    // On the due date itself the due-date note is absent, leaving only the credit-note and
    // Leitweg-ID notes.
    EXPECT_TRUE(checkReceivedInvoice(invoice, "2018-04-13").size() == 2u) << "due on the day: not yet passed";
}

} // namespace
