// The CII writer: the official UBL samples read into the model and written as CII carry the same key terms as
// the official CII file of the same case, and pass the official rules; what CII cannot hold is refused by name.

#include <gtest/gtest.h>

#include <fstream>

#include "common/error.h"
#include "preview/preview_reader.h"
#include "support/conformance_kit.h"
#include "support/expect_throw.h"
#include "support/scratch_folder.h"
#include "syntax/cii_writer.h"
#include "syntax_samples.h"

namespace fs = std::filesystem;

namespace {

// The official cases with terms that CII has no place for, and the terms the refusal names: the extension's
// sub-lines and payments in advance, and a second preceding invoice (CII holds one).
const std::map<std::string, std::string> kRefusedCases = {
    {"01.01_comprehensive_test", "mehr als eine vorausgegangene Rechnung (BG-3)"},
    {"04.01a-INVOICE", "Unterpositionen (Erweiterung der XRechnung, Position 1 1)"},
    {"05.01a-INVOICE", "Vorauszahlungen (Erweiterung der XRechnung)"},
};

// Takes the case name without its "_ubl.xml" ending, and is true only for the cases whose CII
// writing must be refused.
bool isRefusedCase(const std::string& name)
{
    return kRefusedCases.contains(name);
}

// The smallest invoice the tests build on: number, type code, issue date, currency and one line
// with id "1". The guideline test writes it unchanged, so it must not be refused.
Invoice smallInvoice()
{
    Invoice invoice;
    invoice.number = "R-1";
    invoice.typeCode = "380";
    invoice.issueDate = "2024-03-01";
    invoice.currency = "EUR";
    invoice.lines.push_back(InvoiceLine{});
    invoice.lines.back().id = "1";
    return invoice;
}

// One refusal parameter. name ends the generated test name, change adds to smallInvoice a term CII
// cannot hold, and terms is the text expected between the message's fixed sentence and its final
// full stop.
struct RefusalCase
{
    const char* name;
    // A plain function pointer; the captureless lambdas in kRefusals convert to it.
    void (*change)(Invoice&);
    std::string terms;
};

const RefusalCase kRefusals[] = {
    {"subLine",
     [](Invoice& i) {
         // Adds a second line with id "1.1" at level 1 after line "1", and the expected message
         // names position 1.1.
         i.lines.push_back(InvoiceLine{});
         i.lines.back().id = "1.1";
         i.lines.back().level = 1;
     },
     "Unterpositionen (Erweiterung der XRechnung, Position 1.1)"},
    {"prepaidPayment",
     [](Invoice& i) {
         i.prepaidPayments.push_back({"V1", "10.00", ""});
     },
     "Vorauszahlungen (Erweiterung der XRechnung)"},
    {"discountWithoutGrossPrice", [](Invoice& i) { i.lines[0].priceDiscount = "1.00"; },
     "Preisnachlass ohne Bruttopreis (BT-147 ohne BT-148, Position 1)"},
    {"twoPaymentIds",
     [](Invoice& i) {
         // Two payment means whose payment ids differ, which the expected message names as BT-83.
         i.paymentMeans.resize(2);
         i.paymentMeans[0].paymentId = "A";
         i.paymentMeans[1].paymentId = "B";
     },
     "verschiedene Verwendungszwecke je Zahlungsart (BT-83)"},
    {"payeeAddress", [](Invoice& i) { i.payee.address.city = "Berlin"; },
     "Anschrift, Kontakt oder Steuernummern des Zahlungsempf\xe4ngers (BG-10)"},
    {"damagedAttachment",
     [](Invoice& i) {
         // An embedded attachment marked damaged, which the message names by its id A1.
         i.attachments.resize(1);
         i.attachments[0].id = "A1";
         i.attachments[0].embedded = true;
         i.attachments[0].damaged = true;
     },
     "besch\xe4"
     "digter Anhang (BG-24, Anhang A1)"},
    {"twoTogether",
     [](Invoice& i) {
         // Two refused terms at once: the message must list both, joined by a comma, in this
         // order.
         i.prepaidPayments.push_back({"V1", "10.00", ""});
         i.taxRepresentative.email = "a@b.de";
     },
     "Vorauszahlungen (Erweiterung der XRechnung), Kennungen oder Kontakt des Steuervertreters (BG-11)"},
};

class CiiRefusalTest : public testing::TestWithParam<RefusalCase>
{
};

// Each parameter applies its change to a fresh small invoice, so only its own refusal, or its two
// for twoTogether, is in play.
TEST_P(CiiRefusalTest, NamesTheTermsCiiCannotHold)
{
    Invoice invoice = smallInvoice();
    GetParam().change(invoice);
    // The written text is cast away, because only the exception type and its message are checked.
    EXPECT_THROW_MSG((void)writeCiiInvoice(invoice, CiiGuideline::XRechnung), EKMError,
                     "Die Rechnung kann nicht in der CII-Syntax geschrieben werden; diese Angaben haben dort keinen "
                     "Platz: " +
                         GetParam().terms + ".");
}

// Names each instance after its case, for example
// All/CiiRefusalTest.NamesTheTermsCiiCannotHold/subLine.
INSTANTIATE_TEST_SUITE_P(All, CiiRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CiiWriter, GuidelineNamesTheRulesFollowed)
{
    // textsByPath maps each element path of the written XML to the list of texts found at it, so
    // the same invoice under the two guidelines can be compared at one path.
    const auto xrechnung = textsByPath(writeCiiInvoice(smallInvoice(), CiiGuideline::XRechnung));
    const auto en16931 = textsByPath(writeCiiInvoice(smallInvoice(), CiiGuideline::En16931));
    const std::string path = "ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID";
    // Each guideline yields exactly one ID at that path, namely its own identifier.
    EXPECT_EQ(xrechnung.at(path), std::vector<std::string>{std::string(kXRechnungGuidelineId)});
    EXPECT_EQ(en16931.at(path), std::vector<std::string>{std::string(kEn16931GuidelineId)});
}

TEST(CiiWriter, NoteSubjectCodeOfUblBecomesItsOwnElement)
{
    Invoice invoice = smallInvoice();
    // Three notes: a leading #AAC# is split off as the subject code, a note without a code stays
    // whole, and #ab# in lower-case letters is not taken as a code.
    invoice.notes = {"#AAC#Hinweis", "Ohne Code", "#ab#klein"};
    const auto texts = textsByPath(writeCiiInvoice(invoice, CiiGuideline::XRechnung));
    EXPECT_EQ(texts.at("ExchangedDocument/IncludedNote/Content"),
              (std::vector<std::string>{"Hinweis", "Ohne Code", "#ab#klein"}));
    // Only one SubjectCode element exists, so notes without a code produce none.
    EXPECT_EQ(texts.at("ExchangedDocument/IncludedNote/SubjectCode"), std::vector<std::string>{"AAC"});
}

// The key terms of an invoice, by their CII path: the official CII of a case and ours must agree on each. (The
// official UBL and CII files of a case differ in their bank accounts and in a tax total of zero, so those are
// not among them.)
const char* const kKeyPaths[] = {
    "ExchangedDocument/ID",
    "ExchangedDocument/TypeCode",
    "ExchangedDocument/IssueDateTime/DateTimeString",
    "ExchangedDocument/IncludedNote/Content",
    "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/AssociatedDocumentLineDocument/LineID",
    "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedTradeProduct/Name",
    "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedLineTradeAgreement/"
    "NetPriceProductTradePrice/ChargeAmount",
    "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedLineTradeDelivery/BilledQuantity",
    "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem/SpecifiedLineTradeSettlement/"
    "SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/BuyerReference",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/Name",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/SpecifiedTaxRegistration/ID",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty/PostalTradeAddress/CityName",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/BuyerTradeParty/Name",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/InvoiceCurrencyCode",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementPaymentMeans/TypeCode",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax/CalculatedAmount",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax/BasisAmount",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax/CategoryCode",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax/RateApplicablePercent",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/"
    "LineTotalAmount",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/"
    "TaxBasisTotalAmount",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/"
    "GrandTotalAmount",
    "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementHeaderMonetarySummation/"
    "DuePayableAmount",
};

// Takes the list by value and runs each entry through plainNumber, so ours and the official values
// are compared after the same step.
std::vector<std::string> plainNumbers(std::vector<std::string> values)
{
    for (auto& value : values)
        value = plainNumber(value);
    return values;
}

class OfficialUblCaseTest : public testing::TestWithParam<std::string>
{
};

TEST_P(OfficialUblCaseTest, OurCiiHasTheKeyTermsOfTheOfficialCii)
{
    const std::string name = GetParam();
    // Reads the case from its official UBL sample with the preview reader.
    const Invoice invoice = readPreviewFile(officialSamples() / (name + "_ubl.xml"));
    // Refused cases have no CII of ours to compare: the message must name the terms listed in
    // kRefusedCases, and the test ends.
    if (isRefusedCase(name)) {
        EXPECT_THROW_MSG((void)writeCiiInvoice(invoice, CiiGuideline::XRechnung), EKMError,
                         "Die Rechnung kann nicht in der CII-Syntax geschrieben werden; diese Angaben haben dort "
                         "keinen Platz: " +
                             kRefusedCases.at(name) + ".");
        return;
    }
    const fs::path officialCii = officialSamples() / "cii" / (name + "_uncefact.xml");
    // ASSERT stops this case when the official CII is missing, instead of failing on every key
    // path.
    ASSERT_TRUE(fs::exists(officialCii)) << officialCii;
    const auto ours = textsByPath(writeCiiInvoice(invoice, CiiGuideline::XRechnung));
    const auto official = textsByPath(fileText(officialCii));
    // A path absent from one side counts as an empty list, so a term that only one file has fails
    // with the path printed, while a path both files lack passes.
    for (const char* path : kKeyPaths) {
        const auto inOurs = ours.find(path);
        const auto inOfficial = official.find(path);
        EXPECT_EQ(plainNumbers(inOurs == ours.end() ? std::vector<std::string>{} : inOurs->second),
                  plainNumbers(inOfficial == official.end() ? std::vector<std::string>{} : inOfficial->second))
            << path;
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_';
// for example, 04.01a-INVOICE gives 04_01a_INVOICE.
INSTANTIATE_TEST_SUITE_P(All, OfficialUblCaseTest, testing::ValuesIn(officialUblCases()), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

// The rule identifiers of a file's findings ("BR-DE-21"), one per finding.
std::multiset<std::string> findingRules(const KitVerdict& verdict)
{
    // A multiset, so a rule reported twice is kept twice.
    std::multiset<std::string> rules;
    for (const auto& line : verdict.findings) {
        std::istringstream words(line);
        std::string level, rule;
        // Reads the first two words of a finding line: "warning BR-DE-21 text" gives "warning
        // BR-DE-21". The level is therefore part of the key, and the same rule at another level
        // counts as a different finding.
        words >> level >> rule;
        rules.insert(level + " " + rule);
    }
    return rules;
}

TEST(CiiConformance, OurCiiOfEveryOfficialCaseHasNoFindingTheOfficialCiiHasNot)
{
    ScratchFolder folder;
    std::vector<fs::path> ours, official;
    for (const auto& name : officialUblCases()) {
        // Refused cases are left out because writing them would throw.
        if (isRefusedCase(name))
            continue;
        ours.push_back(folder.path() / (name + "_ours.xml"));
        // Binary mode keeps the written bytes as they are, with no line-end translation.
        std::ofstream(ours.back(), std::ios::binary)
            << writeCiiInvoice(readPreviewFile(officialSamples() / (name + "_ubl.xml")), CiiGuideline::XRechnung);
        // official[i] is the official CII of the same case as ours[i], and the check loop relies
        // on this pairing.
        official.push_back(officialSamples() / "cii" / (name + "_uncefact.xml"));
    }
    // When queuedForConformanceKit returns true, the test ends here without any check.
    if (queuedForConformanceKit(ours, "syntax-cii-"))
        return;
    // One kit run covers our files followed by the official ones, and its verdicts are looked up
    // by file path.
    std::vector<fs::path> all = ours;
    all.insert(all.end(), official.begin(), official.end());
    const KitRun run = runConformanceKit(all, folder.path() / "report.txt");
    SKIP_WITHOUT_CONFORMANCE_KIT(run);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto& verdict = run.verdicts.at(ours[i]);
        // Ours must have no errors at all, whatever the official file has.
        EXPECT_EQ(verdict.errors, 0) << ours[i] << "\n" << run.output;
        std::multiset<std::string> extra;
        const auto officialRules = findingRules(run.verdicts.at(official[i]));
        // A rule counts as extra only when the official file lacks it entirely. contains ignores
        // counts, so a rule found twice in ours and once in the official file is not extra.
        for (const auto& rule : findingRules(verdict))
            if (!officialRules.contains(rule))
                extra.insert(rule);
        EXPECT_TRUE(extra.empty()) << ours[i] << ": " << testing::PrintToString(extra) << "\n" << run.output;
    }
}

} // namespace
