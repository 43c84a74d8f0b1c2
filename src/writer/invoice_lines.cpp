#include "writer/invoice_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "common/error.h"
#include "common/number_parse.h"
#include "model/kmjson_object.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "writer/decimal_value.h"
#include "writer/long_text.h"

namespace {

constexpr const char* kNoPositionText = "Es wurde überhaupt keine Position berechnet."_cp1252;

constexpr std::size_t kDescriptionLimit = 500;
constexpr std::size_t kNameLimit = 500;
constexpr std::size_t kNumberLimit = 255;
constexpr double kTaxFreeRateLimit = 0.1;

bool isCredit(const TJSONValue& part)
{
    return memberNumber(part, "Total") < 0;
}

// The quantity and price a line shows. The sign of a line lives in its quantity, never in its price
// (a negative net or gross price is not allowed in an XRechnung), and it follows the line amount: a
// credit position (negative "Total") shows a negative quantity, every other line a positive one, and
// the price is always shown positive, whichever of quantity and price Kalmora sent negative. Taking
// absolute values keeps the form stable whether or not the document was normalized before.
struct QuantityPrice
{
    double quantity;
    double price;
};

QuantityPrice shownQuantityPrice(const TJSONValue& part)
{
    const double quantity = std::fabs(memberNumber(part, "Quantity"));
    const double price = std::fabs(memberNumber(part, "Price"));
    return {isCredit(part) ? -quantity : quantity, price};
}

std::string positionSuffix(const std::string& identifier)
{
    return " [Position:" + identifier + "]";
}

// The lowest rate the official rules can check: they round the percentage of a standard-rated
// category to a whole number, and a rate that rounds to 0 must carry no tax.
constexpr std::int64_t kLowestStandardRateHundredths = 50;

// The values of one line's cac:Price, exact: the net price is the gross price less the discount per
// unit, and the discount is the difference of the two, so that net = gross - discount holds exactly.
struct PriceValues
{
    TDecimal net;
    TDecimal discount;
    TDecimal gross;
};

PriceValues priceValues(double price, double percent, const std::string& identifier)
{
    if (percent > 100)
        throw EKMError("Ein Rabatt über 100 % ist in einer XRechnung nicht möglich."_cp1252 +
                       positionSuffix(identifier));
    const std::optional<TDecimal> gross = decimalOf(price);
    const std::optional<TDecimal> discountPercent = decimalOf(percent);
    if (!gross || !discountPercent)
        throw EKMError("Preis zu groß für eine XRechnung."_cp1252 + positionSuffix(identifier));
    TDecimal exactNet = decimalProduct(*gross, decimalDifference(TDecimal{100, 0}, *discountPercent));
    exactNet.Decimals += 2; // the percentage
    // The net price keeps every decimal it has, up to the 15 significant digits a Kalmora number holds
    // (counted from the larger of gross and net price), so that quantity x net price gives the line
    // amount; cut to cents, a price multiplied by a large or fractional quantity misses it.
    const int integerDigits = std::max(integerDigitsOf(*gross), integerDigitsOf(exactNet));
    const int decimals = std::clamp(15 - integerDigits, 2, kMaxDecimals);
    PriceValues values;
    values.net = roundedDecimal(exactNet, decimals);
    if (integerDigitsOf(values.net) > kMaxIntegerDigits)
        throw EKMError("Preis zu groß für eine XRechnung."_cp1252 + positionSuffix(identifier));
    values.gross = roundedDecimal(*gross, decimals);
    values.discount = decimalDifference(values.gross, values.net);
    return values;
}

using LowerIdSet = std::unordered_set<std::string>;

bool containsIgnoringCase(const LowerIdSet& lowerIds, const std::string& id)
{
    return lowerIds.count(cp1252LowerCase(id)) != 0;
}

std::string generatedIdentifier(const LowerIdSet& lowerIds)
{
    for (std::size_t n = 1;; ++n) {
        std::string candidate = "auto." + std::to_string(n);
        if (!containsIgnoringCase(lowerIds, candidate))
            return candidate;
    }
}

std::string percentText(const TLineTax& tax)
{
    return centsText(tax.RateHundredths);
}

void appendLine(XmlLines& lines, const TJSONValue& part, const std::string& identifier, const TTaxCode& taxCode)
{
    const std::string unitCode = XMLText(unitCodeOf(memberText(part, "Unit")));
    const auto [quantity, price] = shownQuantityPrice(part);
    const TLineTax tax = lineTaxOf(part, taxCode);
    if (tax.Category == "S" && std::llabs(tax.RateHundredths) < kLowestStandardRateHundredths)
        throw EKMError("Steuersätze zwischen 0,1 % und 0,5 % sind in einer XRechnung nicht möglich."_cp1252 +
                       positionSuffix(identifier));
    // Quantities keep their decimals (0.333 hours), within the digits amounts may have.
    const std::optional<TDecimal> shownQuantity = decimalOf(quantity);
    if (!shownQuantity)
        throw EKMError("Menge zu groß für eine XRechnung."_cp1252 + positionSuffix(identifier));
    const PriceValues prices = priceValues(price, memberNumber(part, "Rabatt"), identifier);

    lines.push_back(" <cac:InvoiceLine>");
    lines.pushJoined({" <cbc:ID>", XMLText(identifier), "</cbc:ID>"});
    lines.pushJoined({" <cbc:InvoicedQuantity unitCode=\"", unitCode, "\">", decimalText(*shownQuantity),
                      "</cbc:InvoicedQuantity>"});
    lines.pushJoined(
        {" <cbc:LineExtensionAmount currencyID=\"EUR\">", centsText(tax.AmountCents), "</cbc:LineExtensionAmount>"});
    lines.push_back(" <cac:Item>");

    std::string longText = memberText(part, "LongText");
    longText += readLongTextFile(memberText(part, "L2"));
    const std::string description = XMLTextMax(longText, kDescriptionLimit);
    if (!description.empty())
        lines.pushJoined({" <cbc:Description>", description, "</cbc:Description>"});
    const std::string name = XMLTextMax(memberText(part, "Description1"), kNameLimit);
    if (!name.empty())
        lines.pushJoined({" <cbc:Name>", name, "</cbc:Name>"});
    const std::string number = XMLTextMax(memberText(part, "Number"), kNumberLimit);
    if (!number.empty()) {
        lines.push_back(" <cac:SellersItemIdentification>");
        lines.pushJoined({" <cbc:ID>", number, "</cbc:ID>"});
        lines.push_back(" </cac:SellersItemIdentification>");
    }

    lines.push_back(" <cac:ClassifiedTaxCategory>");
    lines.pushJoined({" <cbc:ID>", XMLText(tax.Category), "</cbc:ID>"});
    lines.pushJoined({" <cbc:Percent>", percentText(tax), "</cbc:Percent>"});
    lines.push_back(" <cac:TaxScheme>");
    lines.push_back(" <cbc:ID>VAT</cbc:ID>");
    lines.push_back(" </cac:TaxScheme>");
    lines.push_back(" </cac:ClassifiedTaxCategory>");
    lines.push_back(" </cac:Item>");

    lines.push_back(" <cac:Price>");
    lines.pushJoined({" <cbc:PriceAmount currencyID=\"EUR\">", decimalText(prices.net), "</cbc:PriceAmount>"});
    lines.pushJoined({" <cbc:BaseQuantity unitCode=\"", unitCode, "\">1</cbc:BaseQuantity>"});
    lines.push_back(" <cac:AllowanceCharge>");
    lines.push_back(" <cbc:ChargeIndicator>false</cbc:ChargeIndicator>");
    lines.pushJoined({" <cbc:Amount currencyID=\"EUR\">", decimalText(prices.discount), "</cbc:Amount>"});
    lines.pushJoined({" <cbc:BaseAmount currencyID=\"EUR\">", decimalText(prices.gross), "</cbc:BaseAmount>"});
    lines.push_back(" </cac:AllowanceCharge>");
    lines.push_back(" </cac:Price>");
    lines.push_back(" </cac:InvoiceLine>");

    if (name.empty())
        throw EKMError("Die Artikel-Bezeichnung fehlt. [Position:" + identifier + "]");
}

} // namespace

void normalizeParts(TKMJSONObject& order)
{
    TJSONValue& marker = order.Document()["PartsIsNormalized"];
    if (marker.asBoolean())
        return;
    marker.setBoolean(true);
    TJSONValue* parts = order.Parts();
    if (!parts)
        return;
    for (std::size_t i = 0; i < parts->count(); ++i) {
        if (!order.IsPositionLine(i))
            continue;
        TJSONValue& part = parts->item(i);
        if (!isCredit(part))
            continue;
        const auto [quantity, price] = shownQuantityPrice(part);
        part["Quantity"].setNumber(quantity);
        part["Price"].setNumber(price);
    }
}

void checkHasPositionLines(const TKMJSONObject& order)
{
    const TJSONValue* parts = order.Parts();
    const std::size_t count = parts ? parts->count() : 0;
    for (std::size_t i = 0; i < count; ++i)
        if (order.IsPositionLine(i))
            return;
    throw EKMError(kNoPositionText);
}

void appendInvoiceLines(XmlLines& lines, TKMJSONObject& order, const TTaxCode& taxCode)
{
    TJSONValue* parts = order.Parts();
    LowerIdSet lowerIds; // identifiers written so far, lower case
    if (parts) {
        lowerIds.reserve(parts->count());
        for (std::size_t i = 0; i < parts->count(); ++i) {
            if (!order.IsPositionLine(i))
                continue;
            const TJSONValue& part = parts->item(i);
            std::string identifier = memberText(part, "Position");
            // An identifier that escapes to nothing (empty or blanks only) would leave cbc:ID empty.
            if (XMLText(identifier).empty())
                identifier = generatedIdentifier(lowerIds);
            if (!lowerIds.insert(cp1252LowerCase(identifier)).second)
                throw EKMError("Positionsnummern müssen eindeutig sein. [Doppelt:"_cp1252 + identifier + "]");
            appendLine(lines, part, identifier, taxCode);
        }
    }
    if (lowerIds.empty())
        throw EKMError(kNoPositionText);
}

namespace {

// An amount as a message quotes it: whole up to 20 characters; a longer one by its first digits and the
// number of its digits before the point, so that a message never grows with the number.
std::string amountForMessage(const std::string& text)
{
    constexpr std::size_t kWholeLimit = 20;
    constexpr std::size_t kShownDigits = 15;
    if (text.size() <= kWholeLimit)
        return text;
    const std::size_t sign = text.front() == '-' ? 1 : 0;
    const std::size_t point = text.find('.');
    const std::size_t digits = (point == std::string::npos ? text.size() : point) - sign;
    return text.substr(0, sign + kShownDigits) + "... (" + std::to_string(digits) + " Stellen vor dem Komma)";
}

} // namespace

std::int64_t amountCents(long double value)
{
    const std::string text = AmountText(value);
    std::string_view rest = text;
    const bool negative = !rest.empty() && rest.front() == '-';
    if (negative)
        rest.remove_prefix(1);
    // "units.cc": the units must fit in 16 digits so that the cents fit in 64 bits.
    const std::size_t point = rest.size() >= 3 ? rest.size() - 3 : std::string_view::npos;
    const bool shaped = point != std::string_view::npos && point >= 1 && point <= 16 && rest[point] == '.';
    const std::optional<std::int64_t> units = shaped ? wholeNumber<std::int64_t>(rest.substr(0, point)) : std::nullopt;
    const std::optional<std::int64_t> fraction =
        shaped ? wholeNumber<std::int64_t>(rest.substr(point + 1)) : std::nullopt;
    if (!units || !fraction)
        throw EKMError("Betrag zu groß für eine XRechnung: "_cp1252 + amountForMessage(text));
    const std::int64_t cents = *units * 100 + *fraction;
    return negative ? -cents : cents;
}

TLineTax lineTaxOf(const TJSONValue& part, const TTaxCode& taxCode)
{
    TLineTax tax;
    tax.AmountCents = amountCents(memberNumber(part, "Total"));
    const double rate = memberNumber(part, "TaxRate");
    if (std::fabs(rate) < kTaxFreeRateLimit) {
        // Lines without tax show the rate 0: any other rate is rejected for categories Z, AE and K.
        tax.Category = taxCode.Code;
        tax.RateHundredths = 0;
    } else {
        tax.Category = "S";
        tax.RateHundredths = amountCents(rate);
    }
    return tax;
}
