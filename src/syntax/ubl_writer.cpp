/*
 * Turns the invoice model into UBL Invoice XML text. A UblWriter holds the invoice by reference
 * and one XmlOut, which appends elements in the order they are called, so the order of calls in
 * write and its helpers is the element order of the output. write goes through the header,
 * references, parties, delivery, payment, allowances, tax and totals, then the lines, and line
 * nests sub-lines by recursion. Helpers such as wrapped, period and address open a container only
 * when some of its text is non-empty, and XmlOut itself drops empty leaves and empty attributes.
 */
#include "syntax/ubl_writer.h"

#include "syntax/xml_out.h"

namespace {

// Written raw into the root start tag by openRoot, so it begins with a space and is not escaped;
// the unprefixed Invoice element takes the first namespace, the cac: and cbc: elements the other
// two.
constexpr std::string_view kUblNamespaces =
    " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""
    " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
    " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"";

// One simple term of an aggregate: its UBL element and the model's member, in the schema's order.
template <typename T> struct Term
{
    std::string_view element;
    // A pointer to a string member, read as value.*member, which lets one table drive both the
    // emptiness test in anyOf and the loops that write the leaves.
    std::string T::*member;
};

// Address line and country are not in this table: each sits in its own aggregate, so address
// writes them after these leaves.
constexpr Term<InvoiceAddress> kAddressTerms[] = {
    {"cbc:StreetName", &InvoiceAddress::street},                     // BT-35, BT-50, BT-64, BT-75
    {"cbc:AdditionalStreetName", &InvoiceAddress::additionalStreet}, // BT-36, BT-51, BT-65, BT-76
    {"cbc:CityName", &InvoiceAddress::city},                         // BT-37, BT-52, BT-66, BT-77
    {"cbc:PostalZone", &InvoiceAddress::postalZone},                 // BT-38, BT-53, BT-67, BT-78
    {"cbc:CountrySubentity", &InvoiceAddress::subdivision},          // BT-39, BT-54, BT-68, BT-79
};

// LegalMonetaryTotal writes these in the array's order, so the order here is the element order of
// the output.
constexpr Term<InvoiceTotals> kTotalsTerms[] = {
    {"cbc:LineExtensionAmount", &InvoiceTotals::lineTotal},       // BT-106
    {"cbc:TaxExclusiveAmount", &InvoiceTotals::taxExclusive},     // BT-109
    {"cbc:TaxInclusiveAmount", &InvoiceTotals::taxInclusive},     // BT-112
    {"cbc:AllowanceTotalAmount", &InvoiceTotals::allowanceTotal}, // BT-107
    {"cbc:ChargeTotalAmount", &InvoiceTotals::chargeTotal},       // BT-108
    {"cbc:PrepaidAmount", &InvoiceTotals::prepaid},               // BT-113
    {"cbc:PayableRoundingAmount", &InvoiceTotals::rounding},      // BT-114
    {"cbc:PayableAmount", &InvoiceTotals::payable},               // BT-115
};

// True when at least one member named by the table is non-empty; N is deduced from the array, so a
// table of any length fits.
template <typename T, std::size_t N> bool anyOf(const T& value, const Term<T> (&terms)[N])
{
    for (const auto& term : terms)
        if (!(value.*term.member).empty())
            return true;
    return false;
}

// True when any of the texts is non-empty; an empty list gives false.
bool anyText(std::initializer_list<std::string_view> texts)
{
    for (const auto text : texts)
        if (!text.empty())
            return true;
    return false;
}

// "20240301" (format 102 of CII) -> "2024-03-01"; an ISO date and other text unchanged.
std::string ublDate(const std::string& date)
{
    // Only exactly eight digits are rewritten: "2024-3-1" has eight characters but contains
    // dashes, so find_first_not_of finds one and the text comes back as it is.
    if (date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos)
        return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
    return date;
}

class UblWriter
{
public:
    // Keeps only a reference, so the invoice must outlive the writer.
    explicit UblWriter(const Invoice& invoice) : m_invoice(invoice) {}
    std::string write(std::string_view customizationId);

private:
    // Every amount carries the document currency as currencyID; an empty value writes nothing, and
    // an empty currency drops only the attribute.
    void amount(std::string_view element, const std::string& value)
    {
        m_out.leaf(element, value, {{"currencyID", m_invoice.currency}});
    }
    // Writes outer around a single inner leaf, and nothing at all when value is empty, so no empty
    // container appears.
    void wrapped(std::string_view outer, std::string_view inner, const std::string& value,
                 std::initializer_list<XmlAttribute> attributes = {})
    {
        if (value.empty())
            return;
        m_out.open(outer);
        m_out.leaf(inner, value, attributes);
        m_out.close();
    }
    void period(const InvoicePeriod& period, const std::string& taxPointDateCode = {});
    void address(std::string_view element, const InvoiceAddress& address);
    void party(std::string_view element, const InvoiceParty& party, bool wrapInParty);
    void allowanceCharge(const InvoiceAllowanceCharge& entry, bool withTax);
    void taxCategory(std::string_view element, const std::string& category, const std::string& percent,
                     const std::string& exemptionCode = {}, const std::string& exemptionReason = {});
    void documentReference(const InvoiceAttachment& attachment);
    std::size_t line(std::size_t index);

    const Invoice& m_invoice;
    XmlOut m_out;
};

void UblWriter::period(const InvoicePeriod& period, const std::string& taxPointDateCode)
{
    // A period is written only when it has a start, an end or a tax point date code; the leaves
    // inside still drop whichever of these is empty.
    if (!anyText({period.start, period.end, taxPointDateCode}))
        return;
    m_out.open("cac:InvoicePeriod");
    m_out.leaf("cbc:StartDate", ublDate(period.start));
    m_out.leaf("cbc:EndDate", ublDate(period.end));
    m_out.leaf("cbc:DescriptionCode", taxPointDateCode); // BT-8
    m_out.close();
}

void UblWriter::address(std::string_view element, const InvoiceAddress& address)
{
    // The street terms, the line and the country together decide whether the address element
    // appears at all.
    if (!anyOf(address, kAddressTerms) && !anyText({address.line, address.country}))
        return;
    m_out.open(element);
    for (const auto& term : kAddressTerms)
        m_out.leaf(term.element, address.*term.member);
    wrapped("cac:AddressLine", "cbc:Line", address.line); // BT-162, BT-163, BT-164, BT-165
    wrapped("cac:Country", "cbc:IdentificationCode", address.country);
    m_out.close();
}

void UblWriter::party(std::string_view element, const InvoiceParty& party, bool wrapInParty)
{
    // Each open here has its close below: one for element and, with wrapInParty, a second for
    // cac:Party, so the two wrapInParty branches must match.
    m_out.open(element);
    if (wrapInParty)
        m_out.open("cac:Party");
    // Written without a check: leaf drops it when the endpoint value is empty, and the schemeID
    // attribute goes with it.
    m_out.leaf("cbc:EndpointID", party.endpoint.value, {{"schemeID", party.endpoint.scheme}});
    for (const auto& id : party.identifiers)
        wrapped("cac:PartyIdentification", "cbc:ID", id.value, {{"schemeID", id.scheme}});
    wrapped("cac:PartyName", "cbc:Name", party.tradingName);
    address("cac:PostalAddress", party.address);
    // The VAT number and the tax number share one shape, cac:PartyTaxScheme with the scheme "VAT"
    // or "FC"; an empty one is skipped, so a party has zero, one or two of them.
    for (const auto& [id, scheme] : {std::pair<std::string_view, std::string_view>{party.vatId, "VAT"},
                                     std::pair<std::string_view, std::string_view>{party.taxNumber, "FC"}}) {
        if (id.empty())
            continue;
        m_out.open("cac:PartyTaxScheme");
        m_out.leaf("cbc:CompanyID", id);
        // wrapped takes a std::string, so the scheme's view is copied here.
        wrapped("cac:TaxScheme", "cbc:ID", std::string(scheme));
        m_out.close();
    }
    // The legal entity opens when the name, the legal identifier or the legal form is given; the
    // name becomes RegistrationName.
    if (anyText({party.name, party.legalId.value, party.legalForm})) {
        m_out.open("cac:PartyLegalEntity");
        m_out.leaf("cbc:RegistrationName", party.name);
        m_out.leaf("cbc:CompanyID", party.legalId.value, {{"schemeID", party.legalId.scheme}});
        m_out.leaf("cbc:CompanyLegalForm", party.legalForm);
        m_out.close();
    }
    if (anyText({party.contactName, party.telephone, party.email})) {
        m_out.open("cac:Contact");
        m_out.leaf("cbc:Name", party.contactName);
        m_out.leaf("cbc:Telephone", party.telephone);
        m_out.leaf("cbc:ElectronicMail", party.email);
        m_out.close();
    }
    if (wrapInParty)
        m_out.close();
    m_out.close();
}

void UblWriter::taxCategory(std::string_view element, const std::string& category, const std::string& percent,
                            const std::string& exemptionCode, const std::string& exemptionReason)
{
    // Written in full once called; callers decide whether a tax category is wanted, and the scheme
    // is always VAT.
    m_out.open(element);
    m_out.leaf("cbc:ID", category);
    m_out.leaf("cbc:Percent", percent);
    m_out.leaf("cbc:TaxExemptionReasonCode", exemptionCode);
    m_out.leaf("cbc:TaxExemptionReason", exemptionReason);
    wrapped("cac:TaxScheme", "cbc:ID", "VAT");
    m_out.close();
}

void UblWriter::allowanceCharge(const InvoiceAllowanceCharge& entry, bool withTax)
{
    m_out.open("cac:AllowanceCharge");
    // The indicator is always written, so every entry states whether it is an allowance or a
    // charge.
    m_out.leaf("cbc:ChargeIndicator", entry.charge ? "true" : "false");
    m_out.leaf("cbc:AllowanceChargeReasonCode", entry.reasonCode);
    m_out.leaf("cbc:AllowanceChargeReason", entry.reason);
    m_out.leaf("cbc:MultiplierFactorNumeric", entry.percent);
    amount("cbc:Amount", entry.amount);
    amount("cbc:BaseAmount", entry.baseAmount);
    // Document-level entries pass withTax true and always get a tax category; line-level entries
    // get one only when their category or percent is given.
    if (withTax || anyText({entry.taxCategory, entry.taxPercent}))
        taxCategory("cac:TaxCategory", entry.taxCategory, entry.taxPercent);
    m_out.close();
}

void UblWriter::documentReference(const InvoiceAttachment& attachment)
{
    m_out.open("cac:AdditionalDocumentReference");
    m_out.leaf("cbc:ID", attachment.id);
    // A type code of "916" becomes empty text, so leaf writes no DocumentTypeCode for it; any
    // other code is written as given.
    m_out.leaf("cbc:DocumentTypeCode", attachment.typeCode == "916" ? std::string() : attachment.typeCode);
    m_out.leaf("cbc:DocumentDescription", attachment.description);
    // The attachment element appears for embedded data, an external URI or both; embedded data is
    // base64-encoded, with its mime code and file name as attributes.
    if (attachment.embedded || !attachment.uri.empty()) {
        m_out.open("cac:Attachment");
        if (attachment.embedded)
            m_out.leaf("cbc:EmbeddedDocumentBinaryObject", base64Of(attachment.data),
                       {{"mimeCode", attachment.mimeCode}, {"filename", attachment.fileName}});
        wrapped("cac:ExternalReference", "cbc:URI", attachment.uri);
        m_out.close();
    }
    m_out.close();
}

// Writes the line at index with its sub-lines (the lines after it one level deeper); returns the index after them.
std::size_t UblWriter::line(std::size_t index)
{
    const InvoiceLine& line = m_invoice.lines[index];
    // Level 0 is a top-level line; any deeper level is written as a sub-line inside the element of
    // the line before it.
    m_out.open(line.level == 0 ? "cac:InvoiceLine" : "cac:SubInvoiceLine");
    m_out.leaf("cbc:ID", line.id);                                                    // BT-126
    m_out.leaf("cbc:Note", line.note);                                                // BT-127
    m_out.leaf("cbc:InvoicedQuantity", line.quantity, {{"unitCode", line.unitCode}}); // BT-129, BT-130
    amount("cbc:LineExtensionAmount", line.netAmount);                                // BT-131
    m_out.leaf("cbc:AccountingCost", line.accountingCost);                            // BT-133
    period(line.period);                                                              // BG-26
    wrapped("cac:OrderLineReference", "cbc:LineID", line.orderLineReference);         // BT-132
    // The object identifier becomes a document reference with the type code "130", written only
    // when the identifier has a value.
    if (!line.objectId.value.empty()) {                                               // BT-128
        m_out.open("cac:DocumentReference");
        m_out.leaf("cbc:ID", line.objectId.value, {{"schemeID", line.objectId.scheme}});
        m_out.leaf("cbc:DocumentTypeCode", "130");
        m_out.close();
    }
    for (const auto& entry : line.allowancesCharges) // BG-27, BG-28
        allowanceCharge(entry, false);
    m_out.open("cac:Item");
    m_out.leaf("cbc:Description", line.description);                       // BT-154
    m_out.leaf("cbc:Name", line.itemName);                                 // BT-153
    wrapped("cac:BuyersItemIdentification", "cbc:ID", line.buyerItemId);   // BT-156
    wrapped("cac:SellersItemIdentification", "cbc:ID", line.sellerItemId); // BT-155
    wrapped("cac:StandardItemIdentification", "cbc:ID", line.standardItemId.value,
            {{"schemeID", line.standardItemId.scheme}});                        // BT-157
    wrapped("cac:OriginCountry", "cbc:IdentificationCode", line.originCountry); // BT-159
    for (const auto& classification : line.classifications)                     // BT-158
        wrapped("cac:CommodityClassification", "cbc:ItemClassificationCode", classification.value,
                {{"listID", classification.scheme}});
    if (anyText({line.taxCategory, line.taxPercent})) // BT-151, BT-152
        taxCategory("cac:ClassifiedTaxCategory", line.taxCategory, line.taxPercent);
    for (const auto& attribute : line.attributes) { // BG-32
        m_out.open("cac:AdditionalItemProperty");
        m_out.leaf("cbc:Name", attribute.name);
        m_out.leaf("cbc:Value", attribute.value);
        m_out.close();
    }
    m_out.close();
    m_out.open("cac:Price");
    amount("cbc:PriceAmount", line.price);                                                // BT-146
    m_out.leaf("cbc:BaseQuantity", line.baseQuantity, {{"unitCode", line.baseUnitCode}}); // BT-149, BT-150
    // The price's allowance appears when a discount or a gross price is given; a gross price
    // without a discount gets an Amount of "0".
    if (anyText({line.priceDiscount, line.grossPrice})) {
        m_out.open("cac:AllowanceCharge");
        m_out.leaf("cbc:ChargeIndicator", "false");
        amount("cbc:Amount", line.priceDiscount.empty() ? std::string("0") : line.priceDiscount); // BT-147
        amount("cbc:BaseAmount", line.grossPrice);                                                // BT-148
        m_out.close();
    }
    m_out.close();
    std::size_t next = index + 1;
    // Sub-lines are the lines right after this one with a greater level. With levels 0, 1, 1, 0:
    // line(0) calls line(1), which returns 2, then line(2), which returns 3; lines[3] has level 0,
    // so the loop stops and 3 is returned.
    while (next < m_invoice.lines.size() && m_invoice.lines[next].level > line.level)
        next = this->line(next);
    // Closed only after its sub-lines, so they are nested inside it, after its Price.
    m_out.close();
    return next;
}

std::string UblWriter::write(std::string_view customizationId)
{
    const Invoice& inv = m_invoice;
    // openRoot starts the element stack; take at the end closes it.
    m_out.openRoot("Invoice", kUblNamespaces);
    // BT-24 comes from the caller, not from the invoice model.
    m_out.leaf("cbc:CustomizationID", customizationId);  // BT-24
    m_out.leaf("cbc:ProfileID", inv.profileId);          // BT-23
    m_out.leaf("cbc:ID", inv.number);                    // BT-1
    m_out.leaf("cbc:IssueDate", ublDate(inv.issueDate)); // BT-2
    m_out.leaf("cbc:DueDate", ublDate(inv.dueDate));     // BT-9
    m_out.leaf("cbc:InvoiceTypeCode", inv.typeCode);     // BT-3
    for (const auto& note : inv.notes)                   // BG-1
        m_out.leaf("cbc:Note", note);
    m_out.leaf("cbc:TaxPointDate", ublDate(inv.taxPointDate)); // BT-7
    m_out.leaf("cbc:DocumentCurrencyCode", inv.currency);      // BT-5
    m_out.leaf("cbc:TaxCurrencyCode", inv.taxCurrency);        // BT-6
    m_out.leaf("cbc:AccountingCost", inv.accountingCost);      // BT-19
    m_out.leaf("cbc:BuyerReference", inv.buyerReference);      // BT-10
    period(inv.period, inv.taxPointDateCode);                  // BG-14, BT-8
    // The order reference appears when either the buyer's or the seller's order reference is
    // given.
    if (anyText({inv.orderReference, inv.salesOrderReference})) {
        m_out.open("cac:OrderReference");
        // UBL wants the order's identifier beside the seller's; "NA" says there is none, as EN 16931 allows.
        m_out.leaf("cbc:ID", inv.orderReference.empty() ? std::string("NA") : inv.orderReference); // BT-13
        m_out.leaf("cbc:SalesOrderID", inv.salesOrderReference);                                   // BT-14
        m_out.close();
    }
    for (const auto& preceding : inv.precedingInvoices) { // BG-3
        m_out.open("cac:BillingReference");
        m_out.open("cac:InvoiceDocumentReference");
        m_out.leaf("cbc:ID", preceding.id);
        m_out.leaf("cbc:IssueDate", ublDate(preceding.date));
        m_out.close();
        m_out.close();
    }
    // Each of these four references is left out entirely when empty, through wrapped.
    wrapped("cac:DespatchDocumentReference", "cbc:ID", inv.despatchAdviceReference); // BT-16
    wrapped("cac:ReceiptDocumentReference", "cbc:ID", inv.receivingAdviceReference); // BT-15
    wrapped("cac:OriginatorDocumentReference", "cbc:ID", inv.tenderReference);       // BT-17
    wrapped("cac:ContractDocumentReference", "cbc:ID", inv.contractReference);       // BT-12
    if (!inv.invoicedObject.value.empty()) {                                         // BT-18
        m_out.open("cac:AdditionalDocumentReference");
        m_out.leaf("cbc:ID", inv.invoicedObject.value, {{"schemeID", inv.invoicedObject.scheme}});
        m_out.leaf("cbc:DocumentTypeCode", "130");
        m_out.close();
    }
    for (const auto& attachment : inv.attachments) // BG-24
        documentReference(attachment);
    wrapped("cac:ProjectReference", "cbc:ID", inv.projectReference); // BT-11
    // Seller and buyer are always written, each wrapped in cac:Party; payee and tax representative
    // are written without that wrapper, and only when hasParty finds a name, trading name, legal
    // identifier, VAT number or identifier.
    party("cac:AccountingSupplierParty", inv.seller, true);          // BG-4
    party("cac:AccountingCustomerParty", inv.buyer, true);           // BG-7
    const auto hasParty = [](const InvoiceParty& p) {
        return anyText({p.name, p.tradingName, p.legalId.value, p.vatId}) || !p.identifiers.empty();
    };
    if (hasParty(inv.payee))
        party("cac:PayeeParty", inv.payee, false); // BG-10
    if (hasParty(inv.taxRepresentative))
        party("cac:TaxRepresentativeParty", inv.taxRepresentative, false); // BG-11
    const InvoiceDelivery& delivery = inv.delivery;
    // Delivery opens for a date, a location identifier, a recipient, an address term or a country;
    // the location below uses the same test without the date and recipient, so a delivery with
    // only a date holds just ActualDeliveryDate.
    if (anyText({delivery.date, delivery.locationId.value, delivery.recipientName}) ||
        anyOf(delivery.address, kAddressTerms) || !delivery.address.country.empty()) {
        m_out.open("cac:Delivery");
        m_out.leaf("cbc:ActualDeliveryDate", ublDate(delivery.date)); // BT-72
        if (!delivery.locationId.value.empty() || anyOf(delivery.address, kAddressTerms) ||
            !delivery.address.country.empty()) {
            m_out.open("cac:DeliveryLocation");
            m_out.leaf("cbc:ID", delivery.locationId.value, {{"schemeID", delivery.locationId.scheme}}); // BT-71
            address("cac:Address", delivery.address);                                                    // BG-15
            m_out.close();
        }
        if (!delivery.recipientName.empty()) { // BT-70
            m_out.open("cac:DeliveryParty");
            wrapped("cac:PartyName", "cbc:Name", delivery.recipientName);
            m_out.close();
        }
        m_out.close();
    }
    for (const auto& means : inv.paymentMeans) { // BG-16
        m_out.open("cac:PaymentMeans");
        // The name attribute is dropped when codeName is empty.
        m_out.leaf("cbc:PaymentMeansCode", means.code, {{"name", means.codeName}}); // BT-81, BT-82
        m_out.leaf("cbc:PaymentID", means.paymentId);                               // BT-83
        if (anyText({means.cardNumber, means.cardHolder})) {                        // BG-18
            m_out.open("cac:CardAccount");
            m_out.leaf("cbc:PrimaryAccountNumberID", means.cardNumber);
            // UBL wants the card's network; EN 16931 has no term for it.
            m_out.leaf("cbc:NetworkID", "NA");
            m_out.leaf("cbc:HolderName", means.cardHolder);
            m_out.close();
        }
        if (anyText({means.iban, means.accountName, means.bic})) { // BG-17
            m_out.open("cac:PayeeFinancialAccount");
            m_out.leaf("cbc:ID", means.iban);
            m_out.leaf("cbc:Name", means.accountName);
            wrapped("cac:FinancialInstitutionBranch", "cbc:ID", means.bic);
            m_out.close();
        }
        if (anyText({means.mandate, means.debitedAccount})) { // BG-19
            m_out.open("cac:PaymentMandate");
            m_out.leaf("cbc:ID", means.mandate);
            wrapped("cac:PayerFinancialAccount", "cbc:ID", means.debitedAccount);
            m_out.close();
        }
        m_out.close();
    }
    // paymentTermsText may add a line break after a cash discount line; empty terms stay empty,
    // and wrapped then writes nothing.
    wrapped("cac:PaymentTerms", "cbc:Note", paymentTermsText(inv.paymentTerms)); // BT-20
    for (const auto& payment : inv.prepaidPayments) {                            // the extension's payments in advance
        m_out.open("cac:PrepaidPayment");
        m_out.leaf("cbc:ID", payment.id);
        amount("cbc:PaidAmount", payment.amount);
        m_out.leaf("cbc:InstructionID", payment.instruction);
        m_out.close();
    }
    // true: document-level allowances and charges always carry a tax category.
    for (const auto& entry : inv.allowancesCharges) // BG-20, BG-21
        allowanceCharge(entry, true);
    // The first TaxTotal is always opened, even when the tax total and the subtotals are empty.
    m_out.open("cac:TaxTotal");
    amount("cbc:TaxAmount", inv.totals.taxTotal);   // BT-110
    for (const auto& subtotal : inv.taxSubtotals) { // BG-23
        m_out.open("cac:TaxSubtotal");
        amount("cbc:TaxableAmount", subtotal.taxableAmount);
        amount("cbc:TaxAmount", subtotal.taxAmount);
        taxCategory("cac:TaxCategory", subtotal.category, subtotal.percent, subtotal.exemptionCode,
                    subtotal.exemptionReason);
        m_out.close();
    }
    m_out.close();
    if (!inv.totals.taxTotalTaxCurrency.empty()) { // BT-111
        m_out.open("cac:TaxTotal");
        // Written through leaf rather than amount, because this total is in the tax currency, not
        // the document currency.
        m_out.leaf("cbc:TaxAmount", inv.totals.taxTotalTaxCurrency, {{"currencyID", inv.taxCurrency}});
        m_out.close();
    }
    m_out.open("cac:LegalMonetaryTotal"); // BG-22
    for (const auto& term : kTotalsTerms)
        amount(term.element, inv.totals.*term.member);
    m_out.close();
    // line returns the index after a line and its sub-lines, so sub-lines already written inside
    // their parent are skipped here and each line is written once.
    for (std::size_t index = 0; index < inv.lines.size();)
        index = line(index);
    // take closes the Invoice root and moves the text out, so each writer yields its document
    // once.
    return m_out.take();
}

} // namespace

// A new writer for each call, since its XmlOut begins each document with the XML declaration and
// hands its text over in take.
std::string writeUblInvoice(const Invoice& invoice, std::string_view customizationId)
{
    return UblWriter(invoice).write(customizationId);
}
