/*
 * Writes the invoice model as UN/CEFACT Cross Industry Invoice XML text. writeCiiInvoice first
 * runs ciiRefusals, which lists every term of the model that this writer has no place for. If that
 * list is not empty, it throws EKMError naming all of them rather than dropping data. Otherwise it
 * streams the document through one XmlOut in schema order: the context, the document header with
 * its notes, then the transaction with its lines, agreement, delivery and settlement. Tables of
 * pointers to members let a single loop test whether an aggregate has any content and write its
 * leaves in order.
 */
#include "syntax/cii_writer.h"

#include <algorithm>

#include "common/error.h"
#include "syntax/xml_out.h"

namespace {

// The root element and the namespace declarations that openRoot puts on it; every prefix used
// below (rsm, ram, qdt, udt) is declared here.
constexpr std::string_view kCiiRoot = "rsm:CrossIndustryInvoice";
constexpr std::string_view kCiiNamespaces =
    " xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\""
    " xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\""
    " xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\""
    " xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\"";

// One simple term of an aggregate: its CII element and the model's member, in the schema's order.
template <typename T> struct Term
{
    std::string_view element;
    // A pointer to a string member, so value.*member reads the term from any object of T; only
    // string terms fit into a table.
    std::string T::*member;
};

// The address leaves in the order the schema wants them; each trailing comment lists the seller,
// buyer, tax representative and delivery terms that share the element.
constexpr Term<InvoiceAddress> kAddressTerms[] = {
    {"ram:PostcodeCode", &InvoiceAddress::postalZone},            // BT-38, BT-53, BT-67, BT-78
    {"ram:LineOne", &InvoiceAddress::street},                     // BT-35, BT-50, BT-64, BT-75
    {"ram:LineTwo", &InvoiceAddress::additionalStreet},           // BT-36, BT-51, BT-65, BT-76
    {"ram:LineThree", &InvoiceAddress::line},                     // BT-162, BT-163, BT-164, BT-165
    {"ram:CityName", &InvoiceAddress::city},                      // BT-37, BT-52, BT-66, BT-77
    {"ram:CountryID", &InvoiceAddress::country},                  // BT-40, BT-55, BT-69, BT-80
    {"ram:CountrySubDivisionName", &InvoiceAddress::subdivision}, // BT-39, BT-54, BT-68, BT-79
};

// The totals are split into two tables because the two TaxTotalAmount leaves, which carry a
// currency attribute, must stand between them.
constexpr Term<InvoiceTotals> kTotalsBeforeTax[] = {
    {"ram:LineTotalAmount", &InvoiceTotals::lineTotal},           // BT-106
    {"ram:ChargeTotalAmount", &InvoiceTotals::chargeTotal},       // BT-108
    {"ram:AllowanceTotalAmount", &InvoiceTotals::allowanceTotal}, // BT-107
    {"ram:TaxBasisTotalAmount", &InvoiceTotals::taxExclusive},    // BT-109
};
constexpr Term<InvoiceTotals> kTotalsAfterTax[] = {
    {"ram:RoundingAmount", &InvoiceTotals::rounding},       // BT-114
    {"ram:GrandTotalAmount", &InvoiceTotals::taxInclusive}, // BT-112
    {"ram:TotalPrepaidAmount", &InvoiceTotals::prepaid},    // BT-113
    {"ram:DuePayableAmount", &InvoiceTotals::payable},      // BT-115
};

// Shared by document-level and line-level allowances and charges; writeAllowanceCharge writes the
// indicator before these terms and the tax category after them.
constexpr Term<InvoiceAllowanceCharge> kAllowanceChargeTerms[] = {
    {"ram:CalculationPercent", &InvoiceAllowanceCharge::percent}, // BT-94, BT-101, BT-138, BT-143
    {"ram:BasisAmount", &InvoiceAllowanceCharge::baseAmount},     // BT-93, BT-100, BT-137, BT-142
    {"ram:ActualAmount", &InvoiceAllowanceCharge::amount},        // BT-92, BT-99, BT-136, BT-141
    {"ram:ReasonCode", &InvoiceAllowanceCharge::reasonCode},      // BT-98, BT-105, BT-140, BT-145
    {"ram:Reason", &InvoiceAllowanceCharge::reason},              // BT-97, BT-104, BT-139, BT-144
};

// True as soon as one term of the table is non-empty; callers use it to leave out a whole wrapper
// element, such as an address whose members are all empty.
template <typename T, std::size_t N> bool anyOf(const T& value, const Term<T> (&terms)[N])
{
    for (const auto& term : terms)
        if (!(value.*term.member).empty())
            return true;
    return false;
}

// Writes each term in table order through XmlOut::leaf, empty ones included; what an empty value
// produces is left to leaf.
template <typename T, std::size_t N> void writeTerms(XmlOut& out, const T& value, const Term<T> (&terms)[N])
{
    for (const auto& term : terms)
        out.leaf(term.element, value.*term.member);
}

// The same test for terms that are not in a table: true when at least one text is non-empty, and
// false for an empty list.
bool anyText(std::initializer_list<std::string_view> texts)
{
    for (const auto text : texts)
        if (!text.empty())
            return true;
    return false;
}

// Writes nothing for an empty date, so callers need no check for optional dates; otherwise the
// element wraps a udt:DateTimeString holding ciiDate's form of the date, with the format attribute
// 102.
void writeDateTime(XmlOut& out, std::string_view element, const std::string& date)
{
    if (date.empty())
        return;
    out.open(element);
    out.leaf("udt:DateTimeString", ciiDate(date), {{"format", "102"}});
    out.close();
}

// Skips an empty identifier; otherwise the referenced document carries only its issuer-assigned
// identifier.
void writeReferencedId(XmlOut& out, std::string_view element, const std::string& id)
{
    if (id.empty())
        return;
    out.open(element);
    out.leaf("ram:IssuerAssignedID", id);
    out.close();
}

// UBL gives the bank assigned creditor identifier (BT-90) as an identifier of the seller or the payee with the
// scheme "SEPA"; CII has an element of the settlement for it.
constexpr std::string_view kCreditorScheme = "SEPA";

// An identifier with a scheme is a global one (ISO 6523 ICD); without, the party's own.
void writePartyIds(XmlOut& out, const std::vector<InvoiceId>& ids)
{
    // Two passes put every local ram:ID before any ram:GlobalID, whatever the order in ids. The
    // second pass skips SEPA identifiers, which writeSettlement writes as CreditorReferenceID
    // instead. E.g. X without a scheme, Y with scheme S and Z with SEPA give ID X, then GlobalID
    // Y.
    for (const auto& id : ids)
        if (id.scheme.empty())
            out.leaf("ram:ID", id.value);
    for (const auto& id : ids)
        if (!id.scheme.empty() && id.scheme != kCreditorScheme)
            out.leaf("ram:GlobalID", id.value, {{"schemeID", id.scheme}});
}

// Collects the SEPA identifiers of the seller, then the payee, keeping each value once. The same
// value on both parties yields one entry; two different values yield two, which ciiRefusals
// refuses.
std::vector<std::string> creditorIds(const Invoice& invoice)
{
    std::vector<std::string> ids;
    for (const auto* party : {&invoice.seller, &invoice.payee})
        for (const auto& id : party->identifiers)
            if (id.scheme == kCreditorScheme && std::find(ids.begin(), ids.end(), id.value) == ids.end())
                ids.push_back(id.value);
    return ids;
}

// An address with no term set is left out entirely instead of being written as an empty
// PostalTradeAddress.
void writeAddress(XmlOut& out, const InvoiceAddress& address)
{
    if (!anyOf(address, kAddressTerms))
        return;
    out.open("ram:PostalTradeAddress");
    writeTerms(out, address, kAddressTerms);
    out.close();
}

void writeTaxRegistrations(XmlOut& out, const InvoiceParty& party)
{
    // VA: the VAT identifier (BT-31, BT-48, BT-63); FC: the seller's tax number (BT-32).
    for (const auto& [scheme, id] : {std::pair<std::string_view, std::string_view>{"VA", party.vatId},
                                     std::pair<std::string_view, std::string_view>{"FC", party.taxNumber}}) {
        // A missing VAT identifier or tax number gets no registration element; when both are
        // present, two elements are written, VA first.
        if (id.empty())
            continue;
        out.open("ram:SpecifiedTaxRegistration");
        out.leaf("ram:ID", id, {{"schemeID", scheme}});
        out.close();
    }
}

// Seller (BG-4) and buyer (BG-7): every term of the party.
void writeTradeParty(XmlOut& out, std::string_view element, const InvoiceParty& party)
{
    // The children follow the schema's order: identifiers, name, description, legal organization,
    // contact, address, electronic address, tax registrations. Reordering these calls changes the
    // element order of the output.
    out.open(element);
    writePartyIds(out, party.identifiers);
    out.leaf("ram:Name", party.name);
    out.leaf("ram:Description", party.legalForm); // BT-33
    // The legal organization wrapper appears when either the legal identifier or the trading name
    // is set; the legal identifier's scheme goes in as schemeID.
    if (anyText({party.legalId.value, party.tradingName})) {
        out.open("ram:SpecifiedLegalOrganization");
        out.leaf("ram:ID", party.legalId.value, {{"schemeID", party.legalId.scheme}});
        out.leaf("ram:TradingBusinessName", party.tradingName);
        out.close();
    }
    // Telephone and e-mail each get their own communication wrapper, and only when set; a contact
    // with only a name still writes DefinedTradeContact.
    if (anyText({party.contactName, party.telephone, party.email})) {
        out.open("ram:DefinedTradeContact");
        out.leaf("ram:PersonName", party.contactName);
        if (!party.telephone.empty()) {
            out.open("ram:TelephoneUniversalCommunication");
            out.leaf("ram:CompleteNumber", party.telephone);
            out.close();
        }
        if (!party.email.empty()) {
            out.open("ram:EmailURIUniversalCommunication");
            out.leaf("ram:URIID", party.email);
            out.close();
        }
        out.close();
    }
    writeAddress(out, party.address);
    // The electronic address is written only when its value is set; its scheme goes alongside as
    // schemeID.
    if (!party.endpoint.value.empty()) {
        out.open("ram:URIUniversalCommunication");
        out.leaf("ram:URIID", party.endpoint.value, {{"schemeID", party.endpoint.scheme}});
        out.close();
    }
    writeTaxRegistrations(out, party);
    out.close();
}

// The payee (BG-10) and the seller's tax representative (BG-11) have their name as the party name (BT-59,
// BT-62); the readers keep it as the trading name.
const std::string& partyName(const InvoiceParty& party)
{
    // Prefers the trading name and falls back to the name. ciiRefusals refuses a payee or
    // representative whose two names are both set and differ, so no name is lost here.
    return party.tradingName.empty() ? party.name : party.tradingName;
}

bool hasParty(const InvoiceParty& party)
{
    // True when the party has any term set, identifiers and address included. The payee and the
    // tax representative are written only then, while the seller and the buyer always are.
    return anyText({party.name, party.tradingName, party.endpoint.value, party.vatId, party.taxNumber,
                    party.legalId.value, party.legalForm, party.contactName, party.telephone, party.email}) ||
           !party.identifiers.empty() || anyOf(party.address, kAddressTerms);
}

void writeAllowanceCharge(XmlOut& out, const InvoiceAllowanceCharge& entry, bool withTax)
{
    // The charge indicator comes first: true for a charge, false for an allowance.
    out.open("ram:SpecifiedTradeAllowanceCharge");
    out.open("ram:ChargeIndicator");
    out.leaf("udt:Indicator", entry.charge ? "true" : "false");
    out.close();
    writeTerms(out, entry, kAllowanceChargeTerms);
    // Document-level entries (withTax true) always carry a tax category block; line-level ones
    // carry it only when they have a category or a rate.
    if (withTax || anyText({entry.taxCategory, entry.taxPercent})) {
        out.open("ram:CategoryTradeTax"); // BT-95, BT-96, BT-102, BT-103
        out.leaf("ram:TypeCode", "VAT");
        out.leaf("ram:CategoryCode", entry.taxCategory);
        out.leaf("ram:RateApplicablePercent", entry.taxPercent);
        out.close();
    }
    out.close();
}

void writeDocumentReference(XmlOut& out, const std::string& id, std::string_view typeCode,
                            const std::string& referenceType = {})
{
    // Skips an empty identifier; referenceType, empty by default, goes into ReferenceTypeCode, as
    // the scheme of an object identifier does.
    if (id.empty())
        return;
    out.open("ram:AdditionalReferencedDocument");
    out.leaf("ram:IssuerAssignedID", id);
    out.leaf("ram:TypeCode", typeCode);
    out.leaf("ram:ReferenceTypeCode", referenceType);
    out.close();
}

void writeLine(XmlOut& out, const InvoiceLine& line)
{
    // A line item has five blocks in a fixed order: document line (id, note), product, agreement
    // (prices), delivery (quantity) and settlement (tax, period, allowances, total, references).
    out.open("ram:IncludedSupplyChainTradeLineItem");

    out.open("ram:AssociatedDocumentLineDocument");
    out.leaf("ram:LineID", line.id); // BT-126
    if (!line.note.empty()) {        // BT-127
        out.open("ram:IncludedNote");
        out.leaf("ram:Content", line.note);
        out.close();
    }
    out.close();

    out.open("ram:SpecifiedTradeProduct");
    out.leaf("ram:GlobalID", line.standardItemId.value, {{"schemeID", line.standardItemId.scheme}}); // BT-157
    out.leaf("ram:SellerAssignedID", line.sellerItemId);                                             // BT-155
    out.leaf("ram:BuyerAssignedID", line.buyerItemId);                                               // BT-156
    out.leaf("ram:Name", line.itemName);                                                             // BT-153
    out.leaf("ram:Description", line.description);                                                   // BT-154
    for (const auto& attribute : line.attributes) {                                                  // BG-32
        out.open("ram:ApplicableProductCharacteristic");
        out.leaf("ram:Description", attribute.name);
        out.leaf("ram:Value", attribute.value);
        out.close();
    }
    for (const auto& classification : line.classifications) { // BT-158
        out.open("ram:DesignatedProductClassification");
        out.leaf("ram:ClassCode", classification.value, {{"listID", classification.scheme}});
        out.close();
    }
    if (!line.originCountry.empty()) { // BT-159
        out.open("ram:OriginTradeCountry");
        out.leaf("ram:ID", line.originCountry);
        out.close();
    }
    out.close();

    out.open("ram:SpecifiedLineTradeAgreement");
    if (!line.orderLineReference.empty()) { // BT-132
        out.open("ram:BuyerOrderReferencedDocument");
        out.leaf("ram:LineID", line.orderLineReference);
        out.close();
    }
    // The gross price block, and the price discount inside it, appear only when there is a gross
    // price. ciiRefusals refuses a discount without one, so a discount is never dropped silently.
    if (!line.grossPrice.empty()) {
        out.open("ram:GrossPriceProductTradePrice");
        out.leaf("ram:ChargeAmount", line.grossPrice); // BT-148
        out.leaf("ram:BasisQuantity", line.baseQuantity, {{"unitCode", line.baseUnitCode}});
        if (!line.priceDiscount.empty()) {
            out.open("ram:AppliedTradeAllowanceCharge");
            out.open("ram:ChargeIndicator");
            out.leaf("udt:Indicator", "false");
            out.close();
            out.leaf("ram:ActualAmount", line.priceDiscount); // BT-147
            out.close();
        }
        out.close();
    }
    // The net price is always written and repeats the base quantity and unit used by the gross
    // price block.
    out.open("ram:NetPriceProductTradePrice");
    out.leaf("ram:ChargeAmount", line.price);                                            // BT-146
    out.leaf("ram:BasisQuantity", line.baseQuantity, {{"unitCode", line.baseUnitCode}}); // BT-149, BT-150
    out.close();
    out.close();

    out.open("ram:SpecifiedLineTradeDelivery");
    out.leaf("ram:BilledQuantity", line.quantity, {{"unitCode", line.unitCode}}); // BT-129, BT-130
    out.close();

    out.open("ram:SpecifiedLineTradeSettlement");
    out.open("ram:ApplicableTradeTax");
    out.leaf("ram:TypeCode", "VAT");
    out.leaf("ram:CategoryCode", line.taxCategory);         // BT-151
    out.leaf("ram:RateApplicablePercent", line.taxPercent); // BT-152
    out.close();
    if (anyText({line.period.start, line.period.end})) { // BG-26
        out.open("ram:BillingSpecifiedPeriod");
        writeDateTime(out, "ram:StartDateTime", line.period.start);
        writeDateTime(out, "ram:EndDateTime", line.period.end);
        out.close();
    }
    for (const auto& entry : line.allowancesCharges) // BG-27, BG-28
        writeAllowanceCharge(out, entry, false);
    out.open("ram:SpecifiedTradeSettlementLineMonetarySummation");
    out.leaf("ram:LineTotalAmount", line.netAmount); // BT-131
    out.close();
    // The line's object identifier becomes an additional referenced document with type code 130,
    // and its scheme becomes ReferenceTypeCode.
    writeDocumentReference(out, line.objectId.value, "130", line.objectId.scheme); // BT-128
    if (!line.accountingCost.empty()) {                                            // BT-133
        out.open("ram:ReceivableSpecifiedTradeAccountingAccount");
        out.leaf("ram:ID", line.accountingCost);
        out.close();
    }
    out.close();

    out.close();
}

void writeAgreement(XmlOut& out, const Invoice& invoice)
{
    // The agreement is written in this order: buyer reference, seller, buyer, tax representative,
    // order and contract references, attachments, further documents, project.
    out.open("ram:ApplicableHeaderTradeAgreement");
    out.leaf("ram:BuyerReference", invoice.buyerReference); // BT-10
    writeTradeParty(out, "ram:SellerTradeParty", invoice.seller);
    writeTradeParty(out, "ram:BuyerTradeParty", invoice.buyer);
    if (hasParty(invoice.taxRepresentative)) { // BG-11
        const InvoiceParty& party = invoice.taxRepresentative;
        // The tax representative gets only a name, an address and tax registrations; ciiRefusals
        // refuses identifiers or contact data for it, since they have no element here.
        out.open("ram:SellerTaxRepresentativeTradeParty");
        out.leaf("ram:Name", partyName(party));
        writeAddress(out, party.address);
        writeTaxRegistrations(out, party);
        out.close();
    }
    writeReferencedId(out, "ram:SellerOrderReferencedDocument", invoice.salesOrderReference); // BT-14
    writeReferencedId(out, "ram:BuyerOrderReferencedDocument", invoice.orderReference);       // BT-13
    writeReferencedId(out, "ram:ContractReferencedDocument", invoice.contractReference);      // BT-12
    // Each attachment writes its identifier, URI, type code (a fixed default when it has none) and
    // description; an embedded one also writes its data in Base64 with the MIME code and file
    // name.
    for (const auto& attachment : invoice.attachments) {                                      // BG-24
        out.open("ram:AdditionalReferencedDocument");
        out.leaf("ram:IssuerAssignedID", attachment.id);
        out.leaf("ram:URIID", attachment.uri);
        out.leaf("ram:TypeCode", attachment.typeCode.empty() ? std::string("916") : attachment.typeCode);
        out.leaf("ram:Name", attachment.description);
        if (attachment.embedded)
            out.leaf("ram:AttachmentBinaryObject", base64Of(attachment.data),
                     {{"mimeCode", attachment.mimeCode}, {"filename", attachment.fileName}});
        out.close();
    }
    writeDocumentReference(out, invoice.tenderReference, "50");                                      // BT-17
    writeDocumentReference(out, invoice.invoicedObject.value, "130", invoice.invoicedObject.scheme); // BT-18
    if (!invoice.projectReference.empty()) {                                                         // BT-11
        out.open("ram:SpecifiedProcuringProject");
        out.leaf("ram:ID", invoice.projectReference);
        // The schema wants a name; EN 16931 has none, so the identifier names the project.
        out.leaf("ram:Name", invoice.projectReference);
        out.close();
    }
    out.close();
}

void writeDelivery(XmlOut& out, const Invoice& invoice)
{
    const InvoiceDelivery& delivery = invoice.delivery;
    out.open("ram:ApplicableHeaderTradeDelivery");
    // The ship-to party appears when a location, a recipient name or any address term is set; a
    // location without a scheme is written as ID, and one with a scheme as GlobalID.
    if (anyText({delivery.locationId.value, delivery.recipientName}) || anyOf(delivery.address, kAddressTerms)) {
        out.open("ram:ShipToTradeParty");
        if (delivery.locationId.scheme.empty())
            out.leaf("ram:ID", delivery.locationId.value); // BT-71
        else
            out.leaf("ram:GlobalID", delivery.locationId.value, {{"schemeID", delivery.locationId.scheme}});
        out.leaf("ram:Name", delivery.recipientName); // BT-70
        writeAddress(out, delivery.address);          // BG-15
        out.close();
    }
    if (!delivery.date.empty()) { // BT-72
        out.open("ram:ActualDeliverySupplyChainEvent");
        writeDateTime(out, "ram:OccurrenceDateTime", delivery.date);
        out.close();
    }
    writeReferencedId(out, "ram:DespatchAdviceReferencedDocument", invoice.despatchAdviceReference);   // BT-16
    writeReferencedId(out, "ram:ReceivingAdviceReferencedDocument", invoice.receivingAdviceReference); // BT-15
    out.close();
}

// The first non-empty value of a term that CII holds once for all payment means.
std::string onceForAll(const std::vector<InvoicePaymentMeans>& means, std::string InvoicePaymentMeans::*member)
{
    // Returns the first non-empty value in the order of means, or an empty string; e.g. payment
    // IDs "", "R1", "R1" give "R1".
    for (const auto& entry : means)
        if (!(entry.*member).empty())
            return entry.*member;
    return {};
}

// True when some non-empty value differs from onceForAll's value, and empties never count: "",
// "R1", "R1" gives false, while "R1", "R2" gives true, and ciiRefusals then refuses.
bool differsBetweenMeans(const std::vector<InvoicePaymentMeans>& means, std::string InvoicePaymentMeans::*member)
{
    const std::string first = onceForAll(means, member);
    for (const auto& entry : means)
        if (!(entry.*member).empty() && entry.*member != first)
            return true;
    return false;
}

void writeSettlement(XmlOut& out, const Invoice& invoice)
{
    out.open("ram:ApplicableHeaderTradeSettlement");
    // Creditor identifiers come first; ciiRefusals lets through at most one.
    for (const auto& creditorId : creditorIds(invoice)) // BT-90
        out.leaf("ram:CreditorReferenceID", creditorId);
    // One payment reference stands for all means: the first non-empty one. ciiRefusals refuses
    // means whose references differ before anything is written.
    out.leaf("ram:PaymentReference", onceForAll(invoice.paymentMeans, &InvoicePaymentMeans::paymentId)); // BT-83
    out.leaf("ram:TaxCurrencyCode", invoice.taxCurrency);                                                // BT-6
    out.leaf("ram:InvoiceCurrencyCode", invoice.currency);                                               // BT-5
    // The payee writes only its identifiers, name and legal identifier; ciiRefusals refuses its
    // other terms.
    if (hasParty(invoice.payee)) {                                                                       // BG-10
        const InvoiceParty& payee = invoice.payee;
        out.open("ram:PayeeTradeParty");
        writePartyIds(out, payee.identifiers);  // BT-60
        out.leaf("ram:Name", partyName(payee)); // BT-59
        if (!payee.legalId.value.empty()) {     // BT-61
            out.open("ram:SpecifiedLegalOrganization");
            out.leaf("ram:ID", payee.legalId.value, {{"schemeID", payee.legalId.scheme}});
            out.close();
        }
        out.close();
    }
    for (const auto& means : invoice.paymentMeans) { // BG-16
        out.open("ram:SpecifiedTradeSettlementPaymentMeans");
        out.leaf("ram:TypeCode", means.code);                // BT-81
        out.leaf("ram:Information", means.codeName);         // BT-82
        if (anyText({means.cardNumber, means.cardHolder})) { // BG-18
            out.open("ram:ApplicableTradeSettlementFinancialCard");
            out.leaf("ram:ID", means.cardNumber);
            out.leaf("ram:CardholderName", means.cardHolder);
            out.close();
        }
        if (!means.debitedAccount.empty()) { // BT-91
            out.open("ram:PayerPartyDebtorFinancialAccount");
            out.leaf("ram:IBANID", means.debitedAccount);
            out.close();
        }
        if (anyText({means.iban, means.accountName})) { // BG-17
            out.open("ram:PayeePartyCreditorFinancialAccount");
            out.leaf("ram:IBANID", means.iban);             // BT-84
            out.leaf("ram:AccountName", means.accountName); // BT-85
            out.close();
        }
        if (!means.bic.empty()) { // BT-86
            out.open("ram:PayeeSpecifiedCreditorFinancialInstitution");
            out.leaf("ram:BICID", means.bic);
            out.close();
        }
        out.close();
    }
    // The tax point date and its code belong to the invoice, but here they sit inside a tax
    // breakdown, so each goes into the first subtotal only. E.g. with three subtotals, the date
    // appears in the first ApplicableTradeTax and in neither of the other two.
    bool taxPointDateWritten = false;
    for (const auto& subtotal : invoice.taxSubtotals) { // BG-23
        out.open("ram:ApplicableTradeTax");
        out.leaf("ram:CalculatedAmount", subtotal.taxAmount); // BT-117
        out.leaf("ram:TypeCode", "VAT");
        out.leaf("ram:ExemptionReason", subtotal.exemptionReason);   // BT-120
        out.leaf("ram:BasisAmount", subtotal.taxableAmount);         // BT-116
        out.leaf("ram:CategoryCode", subtotal.category);             // BT-118
        out.leaf("ram:ExemptionReasonCode", subtotal.exemptionCode); // BT-121
        if (!invoice.taxPointDate.empty() && !taxPointDateWritten) { // BT-7, once for the invoice
            taxPointDateWritten = true;
            out.open("ram:TaxPointDate");
            out.leaf("udt:DateString", ciiDate(invoice.taxPointDate), {{"format", "102"}});
            out.close();
        }
        // Comparing addresses finds the first element; front() is reached only inside the loop, so
        // the vector is not empty here.
        if (&subtotal == &invoice.taxSubtotals.front()) // BT-8, once for the invoice
            out.leaf("ram:DueDateTypeCode", invoice.taxPointDateCode);
        out.leaf("ram:RateApplicablePercent", subtotal.percent); // BT-119
        out.close();
    }
    if (anyText({invoice.period.start, invoice.period.end})) { // BG-14
        out.open("ram:BillingSpecifiedPeriod");
        writeDateTime(out, "ram:StartDateTime", invoice.period.start);
        writeDateTime(out, "ram:EndDateTime", invoice.period.end);
        out.close();
    }
    for (const auto& entry : invoice.allowancesCharges) // BG-20, BG-21
        writeAllowanceCharge(out, entry, true);
    // Like the payment reference, the mandate is held once for all means. The payment terms block
    // is written when there are terms, a due date or a mandate.
    const std::string mandate = onceForAll(invoice.paymentMeans, &InvoicePaymentMeans::mandate);
    if (anyText({invoice.paymentTerms, invoice.dueDate, mandate})) {
        out.open("ram:SpecifiedTradePaymentTerms");
        out.leaf("ram:Description", paymentTermsText(invoice.paymentTerms)); // BT-20
        writeDateTime(out, "ram:DueDateDateTime", invoice.dueDate);          // BT-9
        out.leaf("ram:DirectDebitMandateID", mandate);                       // BT-89
        out.close();
    }
    const InvoiceTotals& totals = invoice.totals; // BG-22
    out.open("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
    writeTerms(out, totals, kTotalsBeforeTax);
    // BT-110 and BT-111 share one element and differ by their currency attribute: the invoice
    // currency comes first, then the tax currency.
    out.leaf("ram:TaxTotalAmount", totals.taxTotal, {{"currencyID", invoice.currency}});               // BT-110
    out.leaf("ram:TaxTotalAmount", totals.taxTotalTaxCurrency, {{"currencyID", invoice.taxCurrency}}); // BT-111
    writeTerms(out, totals, kTotalsAfterTax);
    out.close();
    // At most one preceding invoice reaches this loop, because ciiRefusals refuses more.
    for (const auto& preceding : invoice.precedingInvoices) { // BG-3
        out.open("ram:InvoiceReferencedDocument");
        out.leaf("ram:IssuerAssignedID", preceding.id); // BT-25
        if (!preceding.date.empty()) {                  // BT-26
            out.open("ram:FormattedIssueDateTime");
            out.leaf("qdt:DateTimeString", ciiDate(preceding.date), {{"format", "102"}});
            out.close();
        }
        out.close();
    }
    if (!invoice.accountingCost.empty()) { // BT-19
        out.open("ram:ReceivableSpecifiedTradeAccountingAccount");
        out.leaf("ram:ID", invoice.accountingCost);
        out.close();
    }
    out.close();
}

// "#AAC#text": a note of UBL with its subject code (BT-21) in front of the text (BT-22).
std::pair<std::string_view, std::string_view> splitNote(std::string_view note)
{
    // A note counts as coded only with at least five characters, '#' at positions 0 and 4, and
    // three capital letters between them. "#AAC#Paid" gives content "Paid" and subject "AAC";
    // "#aac#Paid" and "#AB#x" stay whole, with an empty subject.
    if (note.size() >= 5 && note[0] == '#' && note[4] == '#') {
        const std::string_view code = note.substr(1, 3);
        bool letters = true;
        for (const char c : code)
            letters = letters && c >= 'A' && c <= 'Z';
        if (letters)
            return {note.substr(5), code};
    }
    return {note, {}};
}

} // namespace

// Lists in German each term of the invoice that the CII output has no room for; an empty list
// means writeCiiInvoice can write the invoice. The line checks stop at the first offending line
// and name its id, so each refusal appears once.
std::vector<std::string> ciiRefusals(const Invoice& invoice)
{
    std::vector<std::string> refused;
    for (const auto& line : invoice.lines) {
        // A line with a level above zero is a sub-line.
        if (line.level > 0) {
            refused.push_back("Unterpositionen (Erweiterung der XRechnung, Position " + line.id + ")");
            break;
        }
    }
    for (const auto& line : invoice.lines) {
        if (!line.priceDiscount.empty() && line.grossPrice.empty()) {
            refused.push_back("Preisnachlass ohne Bruttopreis (BT-147 ohne BT-148, Position " + line.id + ")");
            break;
        }
    }
    if (invoice.precedingInvoices.size() > 1)
        refused.push_back("mehr als eine vorausgegangene Rechnung (BG-3)");
    if (creditorIds(invoice).size() > 1)
        refused.push_back("zwei Gl\xe4ubiger-Identifikationsnummern (BT-90)");
    if (!invoice.prepaidPayments.empty())
        refused.push_back("Vorauszahlungen (Erweiterung der XRechnung)");
    if (differsBetweenMeans(invoice.paymentMeans, &InvoicePaymentMeans::paymentId))
        refused.push_back("verschiedene Verwendungszwecke je Zahlungsart (BT-83)");
    if (differsBetweenMeans(invoice.paymentMeans, &InvoicePaymentMeans::mandate))
        refused.push_back("verschiedene Mandatsreferenzen je Zahlungsart (BT-89)");
    // The payee is written with its identifiers, name and legal identifier only, so every other
    // term it has is refused here.
    const InvoiceParty& payee = invoice.payee;
    if (!payee.name.empty() && !payee.tradingName.empty() && payee.name != payee.tradingName)
        refused.push_back("zwei Namen des Zahlungsempf\xe4ngers (BT-59)");
    if (anyText({payee.endpoint.value, payee.vatId, payee.taxNumber, payee.legalForm, payee.contactName,
                 payee.telephone, payee.email}) ||
        anyOf(payee.address, kAddressTerms))
        refused.push_back("Anschrift, Kontakt oder Steuernummern des Zahlungsempf\xe4ngers (BG-10)");
    // The tax representative keeps its name, address and VAT identifier; its tax number,
    // identifiers, legal data and contact data are refused.
    const InvoiceParty& agent = invoice.taxRepresentative;
    if (!agent.name.empty() && !agent.tradingName.empty() && agent.name != agent.tradingName)
        refused.push_back("zwei Namen des Steuervertreters (BT-62)");
    if (anyText({agent.endpoint.value, agent.taxNumber, agent.legalId.value, agent.legalForm, agent.contactName,
                 agent.telephone, agent.email}) ||
        !agent.identifiers.empty())
        refused.push_back("Kennungen oder Kontakt des Steuervertreters (BG-11)");
    // The tax point date and its code can only be written inside a tax subtotal, so neither may
    // stand without one.
    if (!invoice.taxPointDate.empty() && invoice.taxSubtotals.empty())
        refused.push_back("Liefer- und Leistungsdatum der Umsatzsteuer ohne Aufschl\xfcsselung (BT-7)");
    if (!invoice.taxPointDateCode.empty() && invoice.taxSubtotals.empty())
        refused.push_back("Code des Steuerzeitpunkts ohne Aufschl\xfcsselung (BT-8)");
    // A damaged attachment is refused, naming the first one found.
    for (const auto& attachment : invoice.attachments) {
        if (attachment.damaged) {
            refused.push_back("besch\xe4"
                              "digter Anhang (BG-24, Anhang " +
                              attachment.id + ")");
            break;
        }
    }
    return refused;
}

std::string writeCiiInvoice(const Invoice& invoice, CiiGuideline guideline)
{
    // Nothing is written when any term would be lost. The refusals are joined with ", ", e.g. two
    // refusals A and B end the message with "keinen Platz: A, B.".
    if (const auto refused = ciiRefusals(invoice); !refused.empty()) {
        std::string list;
        for (const auto& term : refused)
            list += (list.empty() ? "" : ", ") + term;
        throw EKMError("Die Rechnung kann nicht in der CII-Syntax geschrieben werden; diese Angaben haben dort "
                       "keinen Platz: " +
                       list + ".");
    }
    XmlOut out;
    out.openRoot(kCiiRoot, kCiiNamespaces);

    out.open("rsm:ExchangedDocumentContext");
    if (!invoice.profileId.empty()) { // BT-23
        out.open("ram:BusinessProcessSpecifiedDocumentContextParameter");
        out.leaf("ram:ID", invoice.profileId);
        out.close();
    }
    out.open("ram:GuidelineSpecifiedDocumentContextParameter"); // BT-24
    // The guideline argument chooses which identifier constant goes into BT-24.
    out.leaf("ram:ID", guideline == CiiGuideline::XRechnung ? kXRechnungGuidelineId : kEn16931GuidelineId);
    out.close();
    out.close();

    out.open("rsm:ExchangedDocument");
    out.leaf("ram:ID", invoice.number);                         // BT-1
    out.leaf("ram:TypeCode", invoice.typeCode);                 // BT-3
    writeDateTime(out, "ram:IssueDateTime", invoice.issueDate); // BT-2
    // Each note becomes an IncludedNote, which splitNote divides into content and subject code.
    for (const auto& note : invoice.notes) {                    // BG-1
        const auto [content, subject] = splitNote(note);
        out.open("ram:IncludedNote");
        out.leaf("ram:Content", content);
        out.leaf("ram:SubjectCode", subject);
        out.close();
    }
    out.close();

    // The lines come before the header agreement, delivery and settlement, as the transaction's
    // order requires; take then returns the finished text.
    out.open("rsm:SupplyChainTradeTransaction");
    for (const auto& line : invoice.lines) // BG-25
        writeLine(out, line);
    writeAgreement(out, invoice);
    writeDelivery(out, invoice);
    writeSettlement(out, invoice);
    out.close();
    return out.take();
}
