/*
 * Tests the tax breakdown, the monetary totals and the advance-payment allowance, as well as the
 * invoice type code and the payment-terms note. Orders are built through OrderFixture::load from
 * JSON key fragments and position objects. The totals helper then calls appendAdvanceAllowance
 * before appendTaxTotals, which is the order the comment on that helper gives for CreateXRechnung.
 * AdvancePayment() is shared state that the allowance step writes and the tests read afterwards,
 * so the fixture resets it around each test. The consistency test recomputes every figure in
 * integer cents from the emitted entries.
 */
#include "writer/tax_totals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "order_fixture.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "rules/xml_exception.h"
#include "writer/invoice_lines.h"

namespace {

// One invoice position with quantity 1 and price |total|. std::to_string prints six decimals, so
// 0.333 becomes "0.333000" in the JSON.
std::string position(double total, double rate)
{
    return R"({"Total":)" + std::to_string(total) + R"(,"TaxRate":)" + std::to_string(rate) +
           R"(,"Quantity":1,"Price":)" + std::to_string(std::fabs(total)) + R"(,"Description1":"Artikel"})";
}

// Setup high and low rates; lines at 19 and 7 go into the high and low groups.
const std::string kRates = R"("Setup.TaxH":19,"Setup.TaxL":7)";

// Advance gross and net; their ratio gives the advance rate, e.g. 119 / 100 is 19 %.
std::string advance(double gross, double net)
{
    return R"("Akonto.Value":)" + std::to_string(gross) + R"(,"Akonto.Value.Netto":)" + std::to_string(net);
}

// Copies one row of TaxCodes, stores the row as its Index and marks it active, so the code is
// passed to the writer as the invoice's tax-free code.
TTaxCode taxFree(std::size_t row)
{
    TTaxCode code = TaxCodes()[row];
    code.Index = static_cast<std::uint8_t>(row);
    code.Active = 1;
    return code;
}

// One S subtotal with the writer's CRLFs and indentation. The whole breakdown is a single vector
// entry holding every subtotal concatenated, which is why the tests compare it as one string.
std::string standardSubtotal(const std::string& taxable, const std::string& tax, const std::string& percent)
{
    return "      <cac:TaxSubtotal>\r\n"
           "         <cbc:TaxableAmount currencyID=\"EUR\">" +
           taxable +
           "</cbc:TaxableAmount>\r\n"
           "         <cbc:TaxAmount currencyID=\"EUR\">" +
           tax +
           "</cbc:TaxAmount>\r\n"
           "         <cac:TaxCategory>\r\n"
           "            <cbc:ID>S</cbc:ID>\r\n"
           "            <cbc:Percent>" +
           percent +
           "</cbc:Percent>\r\n"
           "            <cac:TaxScheme>\r\n"
           "               <cbc:ID>VAT</cbc:ID>\r\n"
           "            </cac:TaxScheme>\r\n"
           "         </cac:TaxCategory>\r\n"
           "      </cac:TaxSubtotal>\r\n";
}

class TaxTotalsTest : public OrderFixture
{
protected:
    // The record is global and is written by appendAdvanceAllowance, so it is cleared before each
    // test and again after, so that no values leak into the next test.
    void SetUp() override { AdvancePayment() = TAdvancePayment{}; }
    void TearDown() override { AdvancePayment() = TAdvancePayment{}; }

    // Allowance and totals as CreateXRechnung appends them.
    std::vector<std::string> totals(const TTaxCode& taxCode = TTaxCode{}, const std::string& billed = "")
    {
        XmlLines lines;
        // The allowance must be appended first because appendTaxTotals reads the deduction it
        // records.
        appendAdvanceAllowance(lines, m_order, taxCode, billed);
        appendTaxTotals(lines, m_order, taxCode);
        return lines.toVector();
    }
};

TEST_F(TaxTotalsTest, HighAndLowRate)
{
    // 100 at 19 % gives 19.00 and 50 at 7 % gives 3.50, so the tax is 22.50 and the payable amount
    // is 150 + 22.50 = 172.50.
    load(kRates, {position(100, 19), position(50, 7)});
    EXPECT_EQ(totals(), (std::vector<std::string>{
                            "<cac:TaxTotal>",
                            "<cbc:TaxAmount currencyID=\"EUR\">22.50</cbc:TaxAmount>",
                            standardSubtotal("100.00", "19.00", "19.00") + standardSubtotal("50.00", "3.50", "7.00"),
                            "</cac:TaxTotal>",
                            "<cac:LegalMonetaryTotal>",
                            "<cbc:LineExtensionAmount currencyID=\"EUR\">150.00</cbc:LineExtensionAmount>",
                            "<cbc:TaxExclusiveAmount currencyID=\"EUR\">150.00</cbc:TaxExclusiveAmount>",
                            "<cbc:TaxInclusiveAmount currencyID=\"EUR\">172.50</cbc:TaxInclusiveAmount>",
                            "<cbc:PayableAmount currencyID=\"EUR\">172.50</cbc:PayableAmount>",
                            "</cac:LegalMonetaryTotal>",
                        }));
}

TEST_F(TaxTotalsTest, AdvanceAtHighRateIsDeducted)
{
    // 119 / 100 is 19 %, so an allowance of 100 goes to the high group and brings it to 0. The
    // exclusive amount is 150 - 100 = 50, and with 3.50 tax the inclusive amount is 53.50. The
    // billed text is appended to the allowance reason.
    load(kRates + "," + advance(119, 100), {position(100, 19), position(50, 7)});
    EXPECT_EQ(totals(TTaxCode{}, "100 [01.02.2020]"),
              (std::vector<std::string>{
                  "<cac:AllowanceCharge>",
                  "<cbc:ChargeIndicator>false</cbc:ChargeIndicator>",
                  "<cbc:AllowanceChargeReasonCode>104</cbc:AllowanceChargeReasonCode>",
                  "<cbc:AllowanceChargeReason>Vorausgegangene Rechnungen 100 [01.02.2020]</cbc:AllowanceChargeReason>",
                  "<cbc:MultiplierFactorNumeric>100</cbc:MultiplierFactorNumeric>",
                  "<cbc:Amount currencyID=\"EUR\">100.00</cbc:Amount>",
                  "<cbc:BaseAmount currencyID=\"EUR\">100.00</cbc:BaseAmount>",
                  "<cac:TaxCategory>",
                  "<cbc:ID>S</cbc:ID>",
                  "<cbc:Percent>19.00</cbc:Percent>",
                  "<cac:TaxScheme>",
                  "<cbc:ID>VAT</cbc:ID>",
                  "</cac:TaxScheme>",
                  "</cac:TaxCategory>",
                  "</cac:AllowanceCharge>",
                  "<cac:TaxTotal>",
                  "<cbc:TaxAmount currencyID=\"EUR\">3.50</cbc:TaxAmount>",
                  standardSubtotal("50.00", "3.50", "7.00"), // the high group is 0.00 / 0.00 and left out
                  "</cac:TaxTotal>",
                  "<cac:LegalMonetaryTotal>",
                  "<cbc:LineExtensionAmount currencyID=\"EUR\">150.00</cbc:LineExtensionAmount>",
                  "<cbc:TaxExclusiveAmount currencyID=\"EUR\">50.00</cbc:TaxExclusiveAmount>",
                  "<cbc:TaxInclusiveAmount currencyID=\"EUR\">53.50</cbc:TaxInclusiveAmount>",
                  "<cbc:AllowanceTotalAmount currencyID=\"EUR\">100.00</cbc:AllowanceTotalAmount>",
                  "<cbc:PayableAmount currencyID=\"EUR\">53.50</cbc:PayableAmount>",
                  "</cac:LegalMonetaryTotal>",
              }));
    // The record keeps gross and net and the deduction per group: taxable 100 and tax 19 from the
    // high group, nothing from the low one.
    const TAdvancePayment& record = AdvancePayment();
    EXPECT_EQ(record.AdvanceNet, 100);
    EXPECT_EQ(record.AdvanceGross, 119);
    EXPECT_EQ(record.DeductTaxH, 19);
    EXPECT_EQ(record.DeductTaxableH, 100);
    EXPECT_EQ(record.DeductTaxableL, 0);
    EXPECT_EQ(record.DeductRate, 19);
}

TEST_F(TaxTotalsTest, AdvanceAtLowRateReducesTheLowGroup)
{
    // 107 / 100 is 7 %, so the low group becomes 50 - 100 = -50 with -3.50 tax. Index 17 is the
    // breakdown: 15 allowance entries, then TaxTotal, then TaxAmount. The first Percent found is
    // the allowance's own.
    load(kRates + "," + advance(107, 100), {position(100, 19), position(50, 7)});
    const auto lines = totals();
    EXPECT_EQ(valueOf(lines, "<cbc:Percent>"), "7.00");
    EXPECT_EQ(lines[17], standardSubtotal("100.00", "19.00", "19.00") + standardSubtotal("-50.00", "-3.50", "7.00"));
    EXPECT_EQ(AdvancePayment().DeductTaxL, 7);
    EXPECT_EQ(AdvancePayment().DeductTaxableL, 100);
}

TEST_F(TaxTotalsTest, AdvanceAtAnotherRateFailsOnSlot29)
{
    // 116 / 100 is 16 %, which matches neither setup rate, so the writer throws for field slot 29
    // with a message saying invoice and advance are not in the same tax area.
    load(kRates + "," + advance(116, 100), {position(100, 19)});
    try {
        (void)totals();
        ADD_FAILURE() << "no exception";
    } catch (const EXMLException& e) {
        EXPECT_EQ(e.FieldSlot(), 29);
        EXPECT_EQ(std::string(e.what()), "Rechnung und Akontorechnung(en) liegen nicht im gleichen Steuerbereich. "
                                         "Keine XRechung hier m\xf6glich.");
    }
}

TEST_F(TaxTotalsTest, AdvanceRateIsTheOrdersRateNotTheImpliedOne)
{
    // 39.66 / 33.33 implies 18.99 %; the allowance must meet the 19 % lines in one group.
    load(kRates + "," + advance(39.66, 33.33), {position(100, 19)});
    // 66.67 is 100 - 33.33, and 66.67 × 19 % = 12.6673 rounds to 12.67.
    const auto lines = totals();
    EXPECT_EQ(valueOf(lines, "<cbc:Percent>"), "19.00");
    EXPECT_EQ(lines[17], standardSubtotal("66.67", "12.67", "19.00"));
}

TEST_F(TaxTotalsTest, AdvanceWithoutVatGoesToTheTaxFreeGroup)
{
    // Gross equal to net means 0 %, so the advance goes to a Z group with taxable 0 - 50 = -50.
    // That group prints its tax as a bare "0" with its own indentation.
    load(kRates + "," + advance(50, 50), {position(100, 19)});
    const auto lines = totals();
    EXPECT_EQ(valueOf(lines, "<cbc:ID>"), "Z");
    EXPECT_EQ(valueOf(lines, "<cbc:Percent>"), "0");
    EXPECT_EQ(lines[17], standardSubtotal("100.00", "19.00", "19.00") +
                             "      <cac:TaxSubtotal>\r\n"
                             "         <cbc:TaxableAmount currencyID=\"EUR\">-50.00</cbc:TaxableAmount>\r\n"
                             "         <cbc:TaxAmount currencyID=\"EUR\">0</cbc:TaxAmount>\r\n"
                             "         <cac:TaxCategory>\r\n"
                             "         <cbc:ID>Z</cbc:ID>\r\n"
                             "         <cbc:Percent>0</cbc:Percent>\r\n"
                             "            <cac:TaxScheme>\r\n"
                             "               <cbc:ID>VAT</cbc:ID>\r\n"
                             "            </cac:TaxScheme>\r\n"
                             "         </cac:TaxCategory>\r\n"
                             "      </cac:TaxSubtotal>\r\n");
    EXPECT_EQ(AdvancePayment().DeductTaxable0, 50);
}

TEST_F(TaxTotalsTest, OtherRateGetsItsOwnStandardGroup)
{
    // The 5 % line gets its own S group after the 19 % and 7 % groups. The tax is 19 + 0.70 + 2.00
    // = 21.70 and the payable amount is 150 + 21.70 = 171.70.
    load(kRates, {position(100, 19), position(40, 5), position(10, 7)});
    const auto lines = totals();
    EXPECT_EQ(lines[2], standardSubtotal("100.00", "19.00", "19.00") + standardSubtotal("10.00", "0.70", "7.00") +
                            standardSubtotal("40.00", "2.00", "5.00"));
    EXPECT_EQ(lines[1], "<cbc:TaxAmount currencyID=\"EUR\">21.70</cbc:TaxAmount>");
    EXPECT_EQ(valueOf(lines, "<cbc:PayableAmount"), "171.70");
}

TEST_F(TaxTotalsTest, WithoutSetupRatesLinesStillCarryTheirVat)
{
    // With no Setup.TaxH or Setup.TaxL, the 19 % line still gets its group and its tax.
    load("", {position(100, 19)});
    const auto lines = totals();
    EXPECT_EQ(lines[2], standardSubtotal("100.00", "19.00", "19.00"));
    EXPECT_EQ(valueOf(lines, "<cbc:PayableAmount"), "119.00");
}

// A TaxCodes row and the category code expected for it in the breakdown.
struct TaxFreeCase
{
    const char* name;
    std::size_t row;
    std::string code;
};

void PrintTo(const TaxFreeCase& value, std::ostream* out)
{
    *out << value.name;
}

const TaxFreeCase kTaxFreeCases[] = {
    {"ReverseCharge", 0, "AE"},
    {"IntraCommunity", 1, "K"},
};

class TaxFreeTest : public TaxTotalsTest, public testing::WithParamInterface<TaxFreeCase>
{
};

TEST_P(TaxFreeTest, OnlyTheTaxFreeGroupWithReason)
{
    // Two zero-rate lines summing to 100 must give one group with the row's code and a zero
    // percent. That group carries the row's reason, passed through XMLText as the writer escapes
    // it.
    load(kRates, {position(80, 0), position(20, 0)});
    const auto lines = totals(taxFree(GetParam().row));
    const std::string reason = XMLText(TaxCodes()[GetParam().row].Reason);
    EXPECT_EQ(lines[1], "<cbc:TaxAmount currencyID=\"EUR\">0.00</cbc:TaxAmount>");
    EXPECT_EQ(lines[2], "      <cac:TaxSubtotal>\r\n"
                        "         <cbc:TaxableAmount currencyID=\"EUR\">100.00</cbc:TaxableAmount>\r\n"
                        "         <cbc:TaxAmount currencyID=\"EUR\">0</cbc:TaxAmount>\r\n"
                        "         <cac:TaxCategory>\r\n"
                        "         <cbc:ID>" +
                            GetParam().code +
                            "</cbc:ID>\r\n"
                            "         <cbc:Percent>0</cbc:Percent>\r\n"
                            "<cbc:TaxExemptionReason>" +
                            reason +
                            "</cbc:TaxExemptionReason>\r\n"
                            "            <cac:TaxScheme>\r\n"
                            "               <cbc:ID>VAT</cbc:ID>\r\n"
                            "            </cac:TaxScheme>\r\n"
                            "         </cac:TaxCategory>\r\n"
                            "      </cac:TaxSubtotal>\r\n");
    EXPECT_EQ(valueOf(lines, "<cbc:PayableAmount"), "100.00");
}

INSTANTIATE_TEST_SUITE_P(All, TaxFreeTest, testing::ValuesIn(kTaxFreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaxTotalsTest, ZeroRatedLinesOfZeroSumKeepTheirGroup)
{
    // A Z line needs a Z group in the breakdown, even when its amount is 0.00.
    load(kRates, {position(100, 19), position(0, 0)});
    // The 0.00 line at 0 % must still give a Z group next to the 19 % one.
    const auto lines = totals();
    EXPECT_NE(lines[2].find("<cbc:ID>Z</cbc:ID>"), std::string::npos);
}

TEST_F(TaxTotalsTest, NoAdvanceLeavesTheRecordZeroed)
{
    // Values left in the record beforehand must be cleared when the order has no advance.
    AdvancePayment().AdvanceNet = 5;
    AdvancePayment().DeductTaxH = 3;
    load(kRates, {position(10, 19)});
    const auto lines = totals();
    EXPECT_EQ(AdvancePayment().AdvanceNet, 0);
    EXPECT_EQ(AdvancePayment().DeductTaxH, 0);
    // No allowance total entry is expected; valueOf reports such an absent tag as "<missing>".
    EXPECT_EQ(valueOf(lines, "<cbc:AllowanceTotalAmount"), "<missing>");
}

// ---- The totals add up exactly as the XRechnung rules recompute them. ----

std::int64_t cents(const std::string& text)
{
    // Rounds to whole cents so that, for example, 12.67 × 100 = 1266.999… still gives 1267.
    return std::llround(std::stod(text) * 100);
}

// Amounts in cents; the rate is in hundredths of a percent, e.g. 19.00 becomes 1900.
struct Subtotal
{
    std::int64_t taxable = 0, tax = 0;
    std::string category;
    std::int64_t rate = 0;
};

std::vector<Subtotal> parseSubtotals(const std::string& text)
{
    std::vector<Subtotal> result;
    // Finds the tag at or after from and returns the text between its '>' and the next '<'. The
    // TaxAmount search has no '>' so that it matches the tag with its currency attribute.
    auto valueAfter = [&](std::size_t from, const std::string& tag) {
        const std::size_t start = text.find(tag, from);
        const std::size_t open = text.find('>', start) + 1;
        return text.substr(open, text.find('<', open) - open);
    };
    for (std::size_t at = text.find("<cac:TaxSubtotal>"); at != std::string::npos;
         at = text.find("<cac:TaxSubtotal>", at + 1)) {
        Subtotal subtotal;
        subtotal.taxable = cents(valueAfter(at, "<cbc:TaxableAmount"));
        subtotal.tax = cents(valueAfter(at, "<cbc:TaxAmount"));
        // The first ID after the subtotal start is the category's, which comes before the
        // TaxScheme ID.
        subtotal.category = valueAfter(at, "<cbc:ID>");
        subtotal.rate = cents(valueAfter(at, "<cbc:Percent>"));
        result.push_back(subtotal);
    }
    return result;
}

struct ConsistencyCase
{
    const char* name;
    std::string orderKeys;
    std::vector<std::string> parts;
    bool taxFreeInvoice;
};

void PrintTo(const ConsistencyCase& value, std::ostream* out)
{
    *out << value.name;
}

// The amounts are chosen so that half cents, thirds, credits, other rates and advances test
// rounding. Each case checks every subtotal against the lines and each total against the other
// totals.
const ConsistencyCase kConsistencyCases[] = {
    {"Thirds", kRates, {position(0.333, 19), position(0.333, 19), position(0.333, 19)}, false},
    {"OddCents",
     kRates,
     {position(10.015, 19), position(3.335, 7), position(7.125, 19), position(0.005, 7), position(99.994, 19)},
     false},
    {"CreditsMixed", kRates, {position(-10.555, 19), position(25.505, 19), position(-3.333, 7), position(8, 0)}, false},
    {"OtherRates", kRates, {position(12.345, 5), position(1.115, 16), position(2.225, 19)}, false},
    {"AdvanceHigh", kRates + "," + advance(119, 100), {position(100, 19), position(50, 7)}, false},
    {"AdvanceImpliedRate", kRates + "," + advance(39.66, 33.33), {position(100.004, 19), position(1.5, 7)}, false},
    {"AdvanceWithoutVat", kRates + "," + advance(50, 50), {position(100, 19), position(12.5, 0)}, false},
    {"TaxFree", kRates, {position(10.005, 0), position(20.015, 0)}, true},
    {"TaxFreeWithAdvance", kRates + "," + advance(5.5, 5.5), {position(10.005, 0)}, true},
};

class TotalsConsistencyTest : public TaxTotalsTest, public testing::WithParamInterface<ConsistencyCase>
{
};

TEST_P(TotalsConsistencyTest, RulesOfTheBreakdownAndTotalsHold)
{
    load(GetParam().orderKeys, GetParam().parts);
    const TTaxCode taxCode = GetParam().taxFreeInvoice ? taxFree(0) : TTaxCode{};
    // Normalising the parts once before both blocks lets totals and invoice lines work from the
    // same amounts.
    normalizeParts(m_order);
    XmlLines totalsBlock;
    appendAdvanceAllowance(totalsBlock, m_order, taxCode, "");
    appendTaxTotals(totalsBlock, m_order, taxCode);
    const std::vector<std::string> lines = totalsBlock.toVector();
    XmlLines linesBlock;
    appendInvoiceLines(linesBlock, m_order, taxCode);
    const std::vector<std::string> invoiceLines = linesBlock.toVector();

    // Line amounts per (category, rate) as the invoice lines state them.
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> expectedTaxable;
    std::int64_t lineSum = 0;
    // An invoice line starts with " <cac:InvoiceLine>", and its LineExtensionAmount is the third
    // entry after that start. The tax category is found by scanning forward, with its ID and
    // Percent in the next two entries.
    for (std::size_t i = 0; i < invoiceLines.size(); ++i) {
        if (invoiceLines[i] != " <cac:InvoiceLine>")
            continue;
        const std::int64_t amount = cents(valueOf({invoiceLines[i + 3]}, " <cbc:LineExtensionAmount"));
        std::size_t category = i;
        while (invoiceLines[category] != " <cac:ClassifiedTaxCategory>")
            ++category;
        const std::string code = valueOf({invoiceLines[category + 1]}, " <cbc:ID>");
        const std::int64_t rate = cents(valueOf({invoiceLines[category + 2]}, " <cbc:Percent>"));
        expectedTaxable[{code, rate}] += amount;
        lineSum += amount;
    }
    std::int64_t allowance = 0;
    // The allowance is subtracted under its own category and rate, taken from the first ID and
    // Percent in the block, which belong to the allowance.
    if (valueOf(lines, "<cac:AllowanceCharge>") != "<missing>") {
        allowance = cents(valueOf(lines, "<cbc:Amount"));
        expectedTaxable[{valueOf(lines, "<cbc:ID>"), cents(valueOf(lines, "<cbc:Percent>"))}] -= allowance;
    }

    std::size_t taxTotalAt = 0;
    while (lines[taxTotalAt] != "<cac:TaxTotal>")
        ++taxTotalAt;
    // The breakdown string is the entry two after TaxTotal, following the total TaxAmount.
    const auto subtotals = parseSubtotals(lines[taxTotalAt + 2]);
    std::int64_t taxSum = 0;
    for (const auto& subtotal : subtotals) {
        SCOPED_TRACE(subtotal.category + " " + std::to_string(subtotal.rate));
        EXPECT_EQ(subtotal.taxable, (expectedTaxable[{subtotal.category, subtotal.rate}])); // BR-S-08, BR-Z-08
        // Cents × hundredths of a percent / 10000 gives exact cents, e.g. 6667 × 1900 / 10000 =
        // 1266.73, which rounds to 1267.
        const long double exactTax = static_cast<long double>(subtotal.taxable) * subtotal.rate / 10000;
        EXPECT_EQ(subtotal.tax, std::llround(exactTax)); // BR-CO-17
        taxSum += subtotal.tax;
    }
    for (const auto& [key, taxable] : expectedTaxable) // every category and rate used has its group
    {
        bool found = false;
        for (const auto& subtotal : subtotals)
            found = found || (subtotal.category == key.first && subtotal.rate == key.second);
        // An S key whose net taxable is zero may have no group, as with the emptied high group in
        // AdvanceHigh.
        EXPECT_TRUE(found || (key.first == "S" && taxable == 0)) << key.first << " " << key.second;
    }

    EXPECT_EQ(cents(valueOf(lines, "<cbc:TaxAmount")), taxSum);            // BR-CO-14
    EXPECT_EQ(cents(valueOf(lines, "<cbc:LineExtensionAmount")), lineSum); // BR-CO-10
    const std::int64_t exclusive = cents(valueOf(lines, "<cbc:TaxExclusiveAmount"));
    EXPECT_EQ(exclusive, lineSum - allowance); // BR-CO-13
    const std::int64_t inclusive = cents(valueOf(lines, "<cbc:TaxInclusiveAmount"));
    EXPECT_EQ(inclusive, exclusive + taxSum);                          // BR-CO-15
    EXPECT_EQ(cents(valueOf(lines, "<cbc:PayableAmount")), inclusive); // BR-CO-16
    if (allowance != 0) {
        EXPECT_EQ(cents(valueOf(lines, "<cbc:AllowanceTotalAmount")), allowance); // BR-CO-11
    }
}

INSTANTIATE_TEST_SUITE_P(All, TotalsConsistencyTest, testing::ValuesIn(kConsistencyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Invoice type code ----

struct TypeCase
{
    const char* name;
    std::string printName;
    std::string code;
};

void PrintTo(const TypeCase& value, std::ostream* out)
{
    *out << value.name;
}

// 380 is the default, including for an empty name and for the digit 0. Advance words or a nonzero
// digit give 875. Final-invoice words give 877 and win over advance words, in upper case and with
// the sharp-s spelling too.
const TypeCase kTypeCases[] = {
    {"Invoice", "Rechnung", "380"},
    {"Empty", "", "380"},
    {"DigitZeroDoesNotCount", "Rechnung 0", "380"},
    {"AdvanceByWord", "Abschlagsrechnung", "875"},
    {"AdvanceNumbered", "2. Abschlagsrechnung", "875"},
    {"Akonto", "AKONTO-Rechnung", "875"},
    {"AnyDigit", "Rechnung 3", "875"},
    {"Final", "Schlussrechnung", "877"},
    {"FinalSharpS", "Schlu\xdfrechnung", "877"},
    {"FinalUpperCase", "ENDRECHNUNG", "877"},
    {"FinalWinsOverAdvance", "Schlussrechnung nach 2. Abschlag", "877"},
};

class InvoiceTypeCodeTest : public testing::TestWithParam<TypeCase>
{
};

TEST_P(InvoiceTypeCodeTest, Code)
{
    EXPECT_EQ(invoiceTypeCode(GetParam().printName), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(All, InvoiceTypeCodeTest, testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaxTotalsTest, TypeCodeEntryReadsThePrintName)
{
    // appendInvoiceTypeCode takes the print name from the order's PrintName key.
    load(R"("PrintName":"Schlussrechnung")", {position(1, 19)});
    XmlLines lines;
    appendInvoiceTypeCode(lines, m_order);
    EXPECT_EQ(lines, std::vector<std::string>{"<cbc:InvoiceTypeCode>877</cbc:InvoiceTypeCode>"});
}

// ---- Payment-terms note ----

struct NoteCase
{
    const char* name;
    std::string orderKeys;
    std::string entry;
};

void PrintTo(const NoteCase& value, std::ostream* out)
{
    *out << value.name;
}

const NoteCase kNoteCases[] = {
    {"CashDiscount", R"("Skonto.Proz":2,"Date":"2020-05-13T00:00:00.000","Skonto.Date":"2020-05-23T00:00:00.000")",
     "<cbc:Note>#SKONTO#TAGE=10#PROZENT=2.00#\r\n</cbc:Note>"},
    {"FractionalPercent",
     R"("Skonto.Proz":2.5,"Date":"2020-05-13T00:00:00.000","Skonto.Date":"2020-05-14T00:00:00.000")",
     "<cbc:Note>#SKONTO#TAGE=1#PROZENT=2.50#\r\n</cbc:Note>"},
    {"HundredDays", R"("Skonto.Proz":1,"Date":"2020-01-01T00:00:00.000","Skonto.Date":"2020-04-10T00:00:00.000")",
     "<cbc:Note>#SKONTO#TAGE=100#PROZENT=1.00#\r\n</cbc:Note>"},
    {"HalfDayRoundsToEven",
     R"("Skonto.Proz":2,"Date":"2020-05-13T12:00:00.000","Skonto.Date":"2020-05-24T00:00:00.000")",
     "<cbc:Note>#SKONTO#TAGE=10#PROZENT=2.00#\r\n</cbc:Note>"},
    {"HalfDayRoundsToEvenUp",
     R"("Skonto.Proz":2,"Date":"2020-05-13T12:00:00.000","Skonto.Date":"2020-05-25T00:00:00.000")",
     "<cbc:Note>#SKONTO#TAGE=12#PROZENT=2.00#\r\n</cbc:Note>"},
    {"NoCashDiscount", R"("Skonto.Proz":0)", "<cbc:Note>Zahlbar sofort ohne Abzug.\r\n</cbc:Note>"},
    // No usable discount period: never an empty note, which the XRechnung rules reject.
    {"PeriodBeforeInvoiceDate",
     R"("Skonto.Proz":3,"Date":"2020-05-13T00:00:00.000","Skonto.Date":"2020-05-01T00:00:00.000")",
     "<cbc:Note>Zahlbar sofort ohne Abzug.\r\n</cbc:Note>"},
    {"PeriodTooLong", R"("Skonto.Proz":3,"Date":"2020-01-01T00:00:00.000","Skonto.Date":"2020-04-11T00:00:00.000")",
     "<cbc:Note>Zahlbar sofort ohne Abzug.\r\n</cbc:Note>"},
    {"SameDay", R"("Skonto.Proz":3,"Date":"2020-01-01T00:00:00.000","Skonto.Date":"2020-01-01T08:00:00.000")",
     "<cbc:Note>Zahlbar sofort ohne Abzug.\r\n</cbc:Note>"},
    {"NegativePercent", R"("Skonto.Proz":-2,"Date":"2020-05-13T00:00:00.000","Skonto.Date":"2020-05-23T00:00:00.000")",
     "<cbc:Note>Zahlbar sofort ohne Abzug.\r\n</cbc:Note>"},
    {"MissingDates", R"("Skonto.Proz":2)", "<cbc:Note>Zahlbar sofort ohne Abzug.\r\n</cbc:Note>"},
};

class PaymentNoteTest : public TaxTotalsTest, public testing::WithParamInterface<NoteCase>
{
};

TEST_P(PaymentNoteTest, Entry)
{
    // The single position is only there so that the order loads; the note depends on the order
    // keys alone.
    load(GetParam().orderKeys, {position(1, 19)});
    XmlLines lines;
    appendPaymentTermsNote(lines, m_order);
    EXPECT_EQ(lines, std::vector<std::string>{GetParam().entry});
}

INSTANTIATE_TEST_SUITE_P(All, PaymentNoteTest, testing::ValuesIn(kNoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
