/*
 * Builds the tax part of an invoice's XML: the invoice type code from the document title, the
 * payment-terms note, the document-level allowance that deducts earlier advance invoices, and the
 * VAT breakdown with the monetary totals. appendAdvanceAllowance first resets and fills the
 * advance record returned by AdvancePayment(), and appendTaxTotals later reads it, so the
 * allowance must be written first for each order. Line amounts arrive as cents from lineTaxOf.
 * TaxBreakdown groups them by category and rate, computes each standard group's VAT in integer
 * arithmetic and orders the groups, and the totals are summed from the same cents. Failures are
 * raised as EJSONError, EKMError or EXMLException.
 */
#include "writer/tax_totals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/cp1252_literal.h"
#include "common/date_value.h"
#include "common/encoding.h"
#include "common/error.h"
#include "model/kmjson_object.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "rules/xml_exception.h"
#include "writer/invoice_lines.h"
#include "writer/per_order_state.h"

namespace {

// Tolerance, in amount units and percent points, for treating net and gross as equal (an advance
// without VAT) and for matching a derived rate to the order's high or low rate; for example, net
// 1000.00 and gross 1190.00 give 19.0, which lies within 0.1 of a high rate of 19.
constexpr long double kRateTolerance = 0.1L;

// Raises EJSONError when the order has no order object, so every caller can rely on getting a
// reference.
const TJSONValue& orderObject(TKMJSONObject& order)
{
    TJSONValue* object = order.Order();
    if (!object)
        throw EJSONError("KMJSONObject.KMJSONValid: false");
    return *object;
}

// VAT of a taxable amount at a rate given in hundredths of a percent, rounded half away from zero to
// cents; integer arithmetic, so the result is what the rounded amounts on the invoice give.
std::int64_t taxCents(std::int64_t taxableCents, std::int64_t rateHundredths)
{
    constexpr std::int64_t kMaxRate = 100000000; // 1,000,000 %
    // The sign is split off and only the magnitude is rounded, so halves round away from zero on
    // both sides: a tax of -0.5 cent becomes -1 cent, just as +0.5 cent becomes +1.
    const bool negative = taxableCents < 0;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(taxableCents);
    // Negating in unsigned arithmetic gives the absolute value even for the smallest int64, which
    // a signed negation could not hold.
    const std::uint64_t amount = negative ? 0 - magnitude : magnitude;
    if (rateHundredths < 0 || rateHundredths > kMaxRate)
        throw EKMError("Steuersatz außerhalb des zulässigen Bereichs: "_cp1252 + centsText(rateHundredths));
    const std::uint64_t rate = static_cast<std::uint64_t>(rateHundredths);
    // Splitting into whole units of 10000 cents and a rest keeps rest*rate below 10^12, so only
    // whole*rate can overflow, and the check below rejects that. Worked example: 1234.56 at 19 %
    // gives amount 123456 and rate 1900, so whole 12 and rest 3456; the tax is 22800 +
    // (6566400+5000)/10000 = 22800 + 657 = 23457 cents.
    const std::uint64_t whole = amount / 10000;
    const std::uint64_t rest = amount % 10000;
    if (rate != 0 && whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 2 / rate)
        throw EKMError("Betrag zu groß für eine XRechnung: "_cp1252 + centsText(taxableCents));
    const std::uint64_t tax = whole * rate + (rest * rate + 5000) / 10000;
    return negative ? -static_cast<std::int64_t>(tax) : static_cast<std::int64_t>(tax);
}

// One line of the VAT breakdown: a category and, for "S", a rate.
struct TaxGroup
{
    std::string category;
    std::int64_t rateHundredths = 0;
    std::int64_t taxableCents = 0;
    std::int64_t taxCents = 0;
    int rank = 0; // order in the breakdown: high rate, low rate, other rates, tax-free
};

class TaxBreakdown
{
public:
    TaxBreakdown(std::int64_t highRate, std::int64_t lowRate) : m_highRate(highRate), m_lowRate(lowRate) {}

    // Amounts with an equal category and an exactly equal rate in hundredths (19 % is 1900) are
    // summed into one group. A new group's rank is fixed once, from the rates given to the
    // constructor.
    void add(const std::string& category, std::int64_t rateHundredths, std::int64_t cents)
    {
        for (auto& group : m_groups) {
            if (group.category == category && group.rateHundredths == rateHundredths) {
                group.taxableCents += cents;
                return;
            }
        }
        TaxGroup group;
        group.category = category;
        group.rateHundredths = rateHundredths;
        group.taxableCents = cents;
        if (category != "S")
            group.rank = 3;
        else if (rateHundredths == m_highRate)
            group.rank = 0;
        else if (rateHundredths == m_lowRate)
            group.rank = 1;
        else
            group.rank = 2;
        m_groups.push_back(group);
    }

    // The groups the invoice shows, in order. Every group that a line or the advance allowance falls
    // into is shown, so that each category used has its breakdown; a standard-rate group whose
    // amounts are both zero (an advance that cancels the lines of its rate) is left out while another
    // standard-rate group remains.
    std::vector<TaxGroup> shown()
    {
        // The tax is recomputed on every call from the summed taxable cents, and any category
        // other than "S" gets zero. The stable sort keeps groups of equal rank in the order they
        // were first added.
        for (auto& group : m_groups)
            group.taxCents = group.category == "S" ? taxCents(group.taxableCents, group.rateHundredths) : 0;
        std::stable_sort(m_groups.begin(), m_groups.end(),
                         [](const TaxGroup& a, const TaxGroup& b) { return a.rank < b.rank; });
        const auto isZero = [](const TaxGroup& g) { return g.taxableCents == 0 && g.taxCents == 0; };
        const bool anyStandardNonZero = std::any_of(m_groups.begin(), m_groups.end(),
                                                    [&](const TaxGroup& g) { return g.category == "S" && !isZero(g); });
        std::vector<TaxGroup> result;
        for (const auto& group : m_groups) {
            // For example, an advance of -100.00 at 19 % that cancels lines of 100.00 at 19 %
            // leaves a zero group. It is dropped while a 7 % group remains, and kept when it is
            // the only standard-rate group.
            if (group.category == "S" && isZero(group) && anyStandardNonZero)
                continue;
            result.push_back(group);
        }
        return result;
    }

private:
    std::int64_t m_highRate;
    std::int64_t m_lowRate;
    std::vector<TaxGroup> m_groups;
};

// The rate is held in hundredths and goes through centsText like the amounts, so a rate of 1900 is
// written the way 19.00 is.
std::string standardSubtotal(const TaxGroup& group)
{
    return "      <cac:TaxSubtotal>\r\n"
           "         <cbc:TaxableAmount currencyID=\"EUR\">" +
           centsText(group.taxableCents) +
           "</cbc:TaxableAmount>\r\n"
           "         <cbc:TaxAmount currencyID=\"EUR\">" +
           centsText(group.taxCents) +
           "</cbc:TaxAmount>\r\n"
           "         <cac:TaxCategory>\r\n"
           "            <cbc:ID>S</cbc:ID>\r\n"
           "            <cbc:Percent>" +
           centsText(group.rateHundredths) +
           "</cbc:Percent>\r\n"
           "            <cac:TaxScheme>\r\n"
           "               <cbc:ID>VAT</cbc:ID>\r\n"
           "            </cac:TaxScheme>\r\n"
           "         </cac:TaxCategory>\r\n"
           "      </cac:TaxSubtotal>\r\n";
}

// The tax amount and percent are fixed at 0, and the exemption-reason element is written only when
// the tax code has a reason. The category is escaped because it comes from the tax code.
std::string taxFreeSubtotal(const TaxGroup& group, const TTaxCode& taxCode)
{
    std::string reason;
    if (!taxCode.Reason.empty())
        reason = "<cbc:TaxExemptionReason>" + XMLText(taxCode.Reason) + "</cbc:TaxExemptionReason>\r\n";
    return "      <cac:TaxSubtotal>\r\n"
           "         <cbc:TaxableAmount currencyID=\"EUR\">" +
           centsText(group.taxableCents) +
           "</cbc:TaxableAmount>\r\n"
           "         <cbc:TaxAmount currencyID=\"EUR\">0</cbc:TaxAmount>\r\n"
           "         <cac:TaxCategory>\r\n"
           "         <cbc:ID>" +
           XMLText(group.category) +
           "</cbc:ID>\r\n"
           "         <cbc:Percent>0</cbc:Percent>\r\n" +
           reason +
           "            <cac:TaxScheme>\r\n"
           "               <cbc:ID>VAT</cbc:ID>\r\n"
           "            </cac:TaxScheme>\r\n"
           "         </cac:TaxCategory>\r\n"
           "      </cac:TaxSubtotal>\r\n";
}

// A plain substring search: case is ignored only because callers lower-case both the text and the
// word first.
bool containsIgnoringCase(const std::string& lowerText, std::string_view lowerWord)
{
    return lowerText.find(lowerWord) != std::string::npos;
}

// Rounds to the nearest whole number, halves to the even one.
long double roundHalfEven(long double value)
{
    // For example, 2.5 gives 2 and 3.5 gives 4. For -0.5, floor is -1 and fmod(-1, 2) is -1, so
    // the result is 0.
    const long double lower = std::floor(value);
    const long double fraction = value - lower;
    if (fraction > 0.5L)
        return lower + 1;
    if (fraction < 0.5L)
        return lower;
    return std::fmod(lower, 2.0L) == 0 ? lower : lower + 1;
}

} // namespace

TAdvancePayment& AdvancePayment()
{
    return perOrderState().advancePayment;
}

// The checks run in order and a later match overrides an earlier one, so "Schlussrechnung 2" gives
// 877, "2. Abschlag" gives 875, and "Rechnung" stays 380. Only the digits 1 to 9 make an advance
// invoice; a 0 does not.
std::string invoiceTypeCode(const std::string& printName)
{
    const std::string lower = cp1252LowerCase(printName);
    std::string code = "380";
    const bool hasDigit = std::any_of(lower.begin(), lower.end(), [](char c) { return c >= '1' && c <= '9'; });
    if (containsIgnoringCase(lower, "akonto") || containsIgnoringCase(lower, "abschlag") || hasDigit)
        code = "875";
    if (containsIgnoringCase(lower, "endrechnung") || containsIgnoringCase(lower, "schlussrechnung") ||
        containsIgnoringCase(lower, "schlußrechnung"_cp1252))
        code = "877";
    return code;
}

void appendInvoiceTypeCode(XmlLines& lines, TKMJSONObject& order)
{
    lines.push_back("<cbc:InvoiceTypeCode>" + invoiceTypeCode(memberText(orderObject(order), "PrintName")) +
                    "</cbc:InvoiceTypeCode>");
}

std::string paymentTermsNoteText(TKMJSONObject& order)
{
    const TJSONValue& object = orderObject(order);
    const long double percent = memberNumber(object, "Skonto.Proz");
    if (percent != 0) {
        // The difference of the two dates is taken as days. A difference smaller than one
        // millisecond's share of a day is set to zero, and the rest is rounded half to even, so
        // 14.5 days become 14. Only 1 to 100 days with a positive percent produce the discount
        // text.
        long double days = static_cast<long double>(isoTextToDate(memberText(object, "Skonto.Date"))) -
                           static_cast<long double>(isoTextToDate(memberText(object, "Date")));
        if (std::fabs(days) < 1.0L / (24 * 60 * 60 * 1000))
            days = 0;
        days = roundHalfEven(days);
        if (days >= 1 && days <= 100 && percent > 0)
            return XMLText("#SKONTO#TAGE=" + std::to_string(static_cast<int>(days)) +
                           "#PROZENT=" + AmountText(percent) + "#");
    }
    // Without a usable cash discount the buyer pays the full amount; an empty note would be rejected.
    return XMLText("Zahlbar sofort ohne Abzug.");
}

void appendPaymentTermsNote(XmlLines& lines, TKMJSONObject& order)
{
    // The cash-discount line must end with a line break; the closing tag stands on the next line.
    lines.push_back("<cbc:Note>" + paymentTermsNoteText(order) + "\r\n</cbc:Note>");
}

void appendAdvanceAllowance(XmlLines& lines, TKMJSONObject& order, const TTaxCode& taxCode,
                            const std::string& billedInvoiceNumbers)
{
    // The record is reset on every call so that an earlier order's advance cannot reach
    // appendTaxTotals. Leaving early when gross is 0 keeps it zeroed, which appendTaxTotals reads
    // as "no advance".
    TAdvancePayment& advance = AdvancePayment();
    advance = TAdvancePayment{};
    const TJSONValue& object = orderObject(order);
    const long double gross = memberNumber(object, "Akonto.Value");
    if (gross == 0)
        return;
    const long double net = memberNumber(object, "Akonto.Value.Netto");
    advance.AdvanceNet = net;
    advance.AdvanceGross = gross;

    std::string category;
    std::string percent;
    // Net equal to gross within the tolerance means the advance carried no VAT, so it is booked
    // under the tax code's own category at 0 %.
    if (std::fabs(net - gross) < kRateTolerance) {
        advance.DeductTaxable0 = net;
        category = taxCode.Code;
        percent = "0";
    } else {
        // The rate is derived from the rounded amounts: net 1000 and gross 1190 give (119000 -
        // 100000) / 1000 = 19. A net of 0 gives rate 0, which no rate of at least 0.1 matches, so
        // the exception below follows.
        const long double rate = net != 0 ? (gross * 100 - net * 100) / net : 0;
        const long double highRate = memberNumber(object, "Setup.TaxH");
        const long double lowRate = memberNumber(object, "Setup.TaxL");
        // A rate below 0.1 % is no standard rate; the advance could not be booked to any category.
        const bool low = std::fabs(rate - lowRate) < kRateTolerance && lowRate >= kRateTolerance;
        const bool high = std::fabs(rate - highRate) < kRateTolerance && highRate >= kRateTolerance;
        if (!low && !high)
            throw EXMLException("Rechnung und Akontorechnung(en) liegen nicht im gleichen Steuerbereich. Keine "
                                "XRechung hier möglich."_cp1252,
                                static_cast<std::uint8_t>(kSlotAdvanceInvoices));
        // When the high and low rates are equal and both match, the low-rate fields are the ones
        // filled.
        if (low) {
            advance.DeductTaxL = gross - net;
            advance.DeductTaxableL = net;
            advance.DeductRate = lowRate;
        } else {
            advance.DeductTaxH = gross - net;
            advance.DeductTaxableH = net;
            advance.DeductRate = highRate;
        }
        category = "S";
        // The order's own rate, not the one implied by the rounded amounts (18.99 for 19 %): the
        // allowance must meet the lines of its rate in the same VAT breakdown group.
        percent = AmountText(advance.DeductRate);
    }

    // The net advance is both the amount and the base, with a multiplier of 100 (whole base
    // deducted).
    const std::string amount = AmountText(net);
    lines.push_back("<cac:AllowanceCharge>");
    lines.push_back("<cbc:ChargeIndicator>false</cbc:ChargeIndicator>");
    lines.push_back("<cbc:AllowanceChargeReasonCode>104</cbc:AllowanceChargeReasonCode>");
    lines.push_back("<cbc:AllowanceChargeReason>" + XMLText("Vorausgegangene Rechnungen " + billedInvoiceNumbers) +
                    "</cbc:AllowanceChargeReason>");
    lines.push_back("<cbc:MultiplierFactorNumeric>100</cbc:MultiplierFactorNumeric>");
    lines.push_back("<cbc:Amount currencyID=\"EUR\">" + amount + "</cbc:Amount>");
    lines.push_back("<cbc:BaseAmount currencyID=\"EUR\">" + amount + "</cbc:BaseAmount>");
    lines.push_back("<cac:TaxCategory>");
    lines.push_back("<cbc:ID>" + XMLText(category) + "</cbc:ID>");
    lines.push_back("<cbc:Percent>" + percent + "</cbc:Percent>");
    lines.push_back("<cac:TaxScheme>");
    lines.push_back("<cbc:ID>VAT</cbc:ID>");
    lines.push_back("</cac:TaxScheme>");
    lines.push_back("</cac:TaxCategory>");
    lines.push_back("</cac:AllowanceCharge>");
}

void appendTaxTotals(XmlLines& lines, TKMJSONObject& order, const TTaxCode& taxCode)
{
    const TJSONValue& object = orderObject(order);
    // The rates are turned into hundredths (19 becomes 1900) so they equal the lines'
    // RateHundredths exactly and the high and low ranks are found.
    const std::int64_t highRate = amountCents(memberNumber(object, "Setup.TaxH"));
    const std::int64_t lowRate = amountCents(memberNumber(object, "Setup.TaxL"));
    TaxBreakdown breakdown(highRate, lowRate);

    // Every amount comes from the cent amounts the invoice lines show, so the sums and the VAT of
    // each group agree exactly with what a reader of the invoice adds up.
    std::int64_t lineSum = 0;
    if (TJSONValue* parts = order.Parts()) {
        for (std::size_t i = 0; i < parts->count(); ++i) {
            // Only position lines count. Other parts add nothing to the sums or the breakdown.
            if (!order.IsPositionLine(i))
                continue;
            const TLineTax line = lineTaxOf(parts->item(i), taxCode);
            lineSum += line.AmountCents;
            breakdown.add(line.Category, line.RateHundredths, line.AmountCents);
        }
    }

    const TAdvancePayment& advance = AdvancePayment();
    std::int64_t advanceCents = 0;
    // The advance enters as a negative taxable amount, at its own rate under "S" or at 0 under the
    // tax code's category, so it offsets the lines of the same group.
    if (advance.AdvanceNet != 0) {
        advanceCents = amountCents(advance.AdvanceNet);
        if (advance.DeductRate != 0)
            breakdown.add("S", amountCents(advance.DeductRate), -advanceCents);
        else
            breakdown.add(taxCode.Code, 0, -advanceCents);
    }

    std::string subtotals;
    std::int64_t taxSum = 0;
    // The total tax is the sum of each group's rounded tax, not the tax of the overall sum, so it
    // equals the subtotals exactly.
    for (const auto& group : breakdown.shown()) {
        taxSum += group.taxCents;
        subtotals += group.category == "S" ? standardSubtotal(group) : taxFreeSubtotal(group, taxCode);
    }

    lines.push_back("<cac:TaxTotal>");
    lines.push_back("<cbc:TaxAmount currencyID=\"EUR\">" + centsText(taxSum) + "</cbc:TaxAmount>");
    lines.push_back(subtotals);
    lines.push_back("</cac:TaxTotal>");

    // Worked example: lines of 1000.00 at 19 % and an advance net of 500.00 at 19 % give a group
    // of 500.00 with 95.00 tax. That makes the line extension 1000.00, the tax-exclusive amount
    // 500.00, the tax-inclusive amount 595.00 and the allowance total 500.00.
    const std::int64_t taxExclusive = lineSum - advanceCents;
    const std::int64_t taxInclusive = taxExclusive + taxSum;
    lines.push_back("<cac:LegalMonetaryTotal>");
    lines.push_back("<cbc:LineExtensionAmount currencyID=\"EUR\">" + centsText(lineSum) + "</cbc:LineExtensionAmount>");
    lines.push_back("<cbc:TaxExclusiveAmount currencyID=\"EUR\">" + centsText(taxExclusive) +
                    "</cbc:TaxExclusiveAmount>");
    lines.push_back("<cbc:TaxInclusiveAmount currencyID=\"EUR\">" + centsText(taxInclusive) +
                    "</cbc:TaxInclusiveAmount>");
    if (advance.AdvanceGross != 0) // exactly when the allowance block was written
        lines.push_back("<cbc:AllowanceTotalAmount currencyID=\"EUR\">" + centsText(advanceCents) +
                        "</cbc:AllowanceTotalAmount>");
    // The payable amount is the tax-inclusive amount, because no prepaid amount is written.
    lines.push_back("<cbc:PayableAmount currencyID=\"EUR\">" + centsText(taxInclusive) + "</cbc:PayableAmount>");
    lines.push_back("</cac:LegalMonetaryTotal>");
}
