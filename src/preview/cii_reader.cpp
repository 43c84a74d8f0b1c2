/*
 * Parses a CII invoice with a streaming XML reader into the Invoice model. CiiReader keeps the
 * slash-joined path of the open elements below the root. When an element starts, opener tables may
 * append a new entry to a repeated group or reset a pending value. When it ends, closer tables or
 * row tables decide where its trimmed text goes, and CiiState holds the invoice together with the
 * values that wait for their place. Rows of a repeated group write into that group's last entry,
 * so its opener must have run first; finish() then places the remittance information, mandate,
 * creditor identifier and line levels.
 */
#include "preview/cii_reader.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/encoding.h"
#include "common/error.h"
#include "preview/xml_input.h"

// The CII syntax as tables: each table maps the path of an element (its local names joined by "/", below the
// element that opens the table's scope) to the model member its text fills. A new term is one row. Elements that
// open a repeated group (a line, an allowance, a tax subtotal, a payment means ...) have rows in the opener
// tables; the few terms that CII keeps elsewhere than the model (the remittance information beside the payment
// means, the mandate in the payment terms) are put in place when the document ends.

namespace {

// The root's namespace must equal this exactly; read() refuses a missing namespace or any other
// one.
constexpr std::string_view kCiiNs = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";

// startElement and endElement compare m_joined exactly against this path to open and close a line;
// take() strips it from deeper paths.
constexpr std::string_view kLine = "SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem";
// Prefixes of the three header blocks, which kHeaderScopes strips before it looks up a row.
constexpr std::string_view kAgreement = "SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement";
constexpr std::string_view kDelivery = "SupplyChainTradeTransaction/ApplicableHeaderTradeDelivery";
constexpr std::string_view kSettlement = "SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement";

// What an element carries besides its text.
struct Attributes
{
    // When an element carries both schemeID and listID, the one read last wins, because
    // startElement assigns each attribute in turn.
    std::string scheme; // schemeID or listID
    std::string unitCode, mimeCode, fileName, currency, format;
};

// The invoice being filled and the values that wait for their place.
struct CiiState
{
    Invoice invoice;
    // Filled between the opener and the closer of a header AdditionalReferencedDocument; the
    // closer moves it into the invoice and resets it.
    InvoiceAttachment document; // the open AdditionalReferencedDocument of the header
    std::string documentScheme; // its ReferenceTypeCode (the scheme of BT-18)
    std::string noteSubject, noteContent;
    // Settlement values that CII keeps apart from the payment means and the parties; finish()
    // spreads them over the model.
    std::string paymentReference, mandate, creditorId;
    // Kept parallel to invoice.lines: startElement appends to both at once, so entry i here
    // belongs to line i in finish().
    std::vector<std::string> parentLineIds; // per line: the extension's ParentLineID
    InvoiceId lineDocument;                 // the open AdditionalReferencedDocument of a line
    std::string lineDocumentType;
};

// Strips "prefix/" from the front of path; false (path unchanged) when it does not start so.
bool take(std::string_view& path, std::string_view prefix)
{
    // The path must be longer than the prefix, with a '/' right after it. take on "A/B/C" with
    // "A/B" leaves "C", while "A/B" and "A/BC/D" stay unchanged, so a prefix never matches an
    // element name that only starts with the same letters.
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
        return false;
    path.remove_prefix(prefix.size() + 1);
    return true;
}

// A date of format 102 (yyyymmdd) as yyyy-mm-dd; any other form as written.
std::string date(std::string text, const Attributes& attributes)
{
    // Only eight digits, with no format attribute or with format 102, are reformatted: "12345678"
    // becomes "1234-56-78". A seven-digit text, or any other format, is returned as written.
    if ((!attributes.format.empty() && attributes.format != "102") || text.size() != 8 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return text;
    return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
}

void append(std::string& to, std::string text)
{
    // Repeated elements, such as several note contents or payment term descriptions, collect here
    // one per line; the first gets no leading newline.
    to = to.empty() ? std::move(text) : to + "\n" + text;
}

// Every key is a string literal, so the views in the map stay valid, and lookups take a view of
// m_joined without copying it.
template <typename Assign> using Table = std::unordered_map<std::string_view, Assign>;

template <typename Assign> const Assign* find(const Table<Assign>& table, std::string_view path)
{
    // Null when no row matches; callers then drop the element's text, since the model has no place
    // for it.
    const auto it = table.find(path);
    return it == table.end() ? nullptr : &it->second;
}

// --- header: the document, its agreement, delivery and settlement -------------------------------------------

using HeaderAssign = void (*)(CiiState&, std::string&&, const Attributes&);

// One instantiation per member pointer turns each row into a plain function that fits
// HeaderAssign.
template <auto Member> void put(CiiState& s, std::string&& text, const Attributes&)
{
    s.invoice.*Member = std::move(text);
}

template <auto Member> void putDate(CiiState& s, std::string&& text, const Attributes& attributes)
{
    s.invoice.*Member = date(std::move(text), attributes);
}

// For a member of a struct nested in the invoice, such as totals, delivery or period.
template <auto Group, auto Member> void put2(CiiState& s, std::string&& text, const Attributes&)
{
    (s.invoice.*Group).*Member = std::move(text);
}

template <auto Group, auto Member> void putDate2(CiiState& s, std::string&& text, const Attributes& attributes)
{
    (s.invoice.*Group).*Member = date(std::move(text), attributes);
}

// The text into the last entry of a repeated group of the invoice.
template <auto Group, auto Member> void putLast(CiiState& s, std::string&& text, const Attributes&)
{
    // Without an entry the text is dropped instead of being written past the end; that happens
    // only when no opener ran for the group.
    if (!(s.invoice.*Group).empty())
        (s.invoice.*Group).back().*Member = std::move(text);
}

// Writes into the pending header document, not the invoice; the closer decides where it ends up.
template <auto Member> void putDocument(CiiState& s, std::string&& text, const Attributes&)
{
    s.document.*Member = std::move(text);
}

// Paths start just below the root. This is the last scope in kHeaderScopes, and its empty prefix
// matches any path; note content and subject wait in the state until the note's closer joins them.
const Table<HeaderAssign> kDocumentRows = {
    {"ExchangedDocumentContext/BusinessProcessSpecifiedDocumentContextParameter/ID", put<&Invoice::profileId>},
    {"ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID", put<&Invoice::customizationId>},
    {"ExchangedDocument/ID", put<&Invoice::number>},
    {"ExchangedDocument/TypeCode", put<&Invoice::typeCode>},
    {"ExchangedDocument/IssueDateTime/DateTimeString", putDate<&Invoice::issueDate>},
    {"ExchangedDocument/IncludedNote/Content",
     [](CiiState& s, std::string&& text, const Attributes&) { append(s.noteContent, std::move(text)); }},
    {"ExchangedDocument/IncludedNote/SubjectCode",
     [](CiiState& s, std::string&& text, const Attributes&) { s.noteSubject = std::move(text); }},
};

// Paths below kAgreement. The AdditionalReferencedDocument rows fill s.document, which the header
// closer places by its type code.
const Table<HeaderAssign> kAgreementRows = {
    {"BuyerReference", put<&Invoice::buyerReference>},
    {"SellerOrderReferencedDocument/IssuerAssignedID", put<&Invoice::salesOrderReference>},
    {"BuyerOrderReferencedDocument/IssuerAssignedID", put<&Invoice::orderReference>},
    {"ContractReferencedDocument/IssuerAssignedID", put<&Invoice::contractReference>},
    {"SpecifiedProcuringProject/ID", put<&Invoice::projectReference>},
    {"AdditionalReferencedDocument/IssuerAssignedID", putDocument<&InvoiceAttachment::id>},
    {"AdditionalReferencedDocument/URIID", putDocument<&InvoiceAttachment::uri>},
    {"AdditionalReferencedDocument/TypeCode", putDocument<&InvoiceAttachment::typeCode>},
    {"AdditionalReferencedDocument/Name", putDocument<&InvoiceAttachment::description>},
    {"AdditionalReferencedDocument/ReferenceTypeCode",
     [](CiiState& s, std::string&& text, const Attributes&) { s.documentScheme = std::move(text); }},
    {"AdditionalReferencedDocument/AttachmentBinaryObject",
     [](CiiState& s, std::string&& text, const Attributes& attributes) {
         decodeEmbedded(s.document, QString::fromStdString(text));
         // The MIME code and file name come from this element's attributes, not from its text.
         s.document.mimeCode = attributes.mimeCode;
         s.document.fileName = attributes.fileName;
     }},
};

// ID and GlobalID both fill the single location identifier, so whichever comes later in the
// document replaces the other; only GlobalID keeps a scheme.
const Table<HeaderAssign> kDeliveryRows = {
    {"ShipToTradeParty/ID",
     [](CiiState& s, std::string&& text, const Attributes&) {
         s.invoice.delivery.locationId = {std::move(text), {}};
     }},
    {"ShipToTradeParty/GlobalID",
     [](CiiState& s, std::string&& text, const Attributes& attributes) {
         s.invoice.delivery.locationId = {std::move(text), attributes.scheme};
     }},
    {"ShipToTradeParty/Name", put2<&Invoice::delivery, &InvoiceDelivery::recipientName>},
    {"ActualDeliverySupplyChainEvent/OccurrenceDateTime/DateTimeString",
     putDate2<&Invoice::delivery, &InvoiceDelivery::date>},
    {"DespatchAdviceReferencedDocument/IssuerAssignedID", put<&Invoice::despatchAdviceReference>},
    {"ReceivingAdviceReferencedDocument/IssuerAssignedID", put<&Invoice::receivingAdviceReference>},
};

// Paths below kSettlement. Header allowances and charges are missing here because assign() sends
// them to kAllowanceRows before it tries the scopes.
const Table<HeaderAssign> kSettlementRows = {
    {"PaymentReference", [](CiiState& s, std::string&& text, const Attributes&) { s.paymentReference = text; }},
    {"CreditorReferenceID", [](CiiState& s, std::string&& text, const Attributes&) { s.creditorId = text; }},
    {"TaxCurrencyCode", put<&Invoice::taxCurrency>},
    {"InvoiceCurrencyCode", put<&Invoice::currency>},
    {"SpecifiedTradeSettlementPaymentMeans/TypeCode", putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::code>},
    {"SpecifiedTradeSettlementPaymentMeans/Information",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::codeName>},
    {"SpecifiedTradeSettlementPaymentMeans/ApplicableTradeSettlementFinancialCard/ID",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::cardNumber>},
    {"SpecifiedTradeSettlementPaymentMeans/ApplicableTradeSettlementFinancialCard/CardholderName",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::cardHolder>},
    {"SpecifiedTradeSettlementPaymentMeans/PayerPartyDebtorFinancialAccount/IBANID",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::debitedAccount>},
    {"SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/IBANID",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::iban>},
    {"SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/ProprietaryID",
     [](CiiState& s, std::string&& text, const Attributes&) {
         // An account without IBAN; the IBAN wins where both are given.
         if (!s.invoice.paymentMeans.empty() && s.invoice.paymentMeans.back().iban.empty())
             s.invoice.paymentMeans.back().iban = std::move(text);
     }},
    {"SpecifiedTradeSettlementPaymentMeans/PayeePartyCreditorFinancialAccount/AccountName",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::accountName>},
    {"SpecifiedTradeSettlementPaymentMeans/PayeeSpecifiedCreditorFinancialInstitution/BICID",
     putLast<&Invoice::paymentMeans, &InvoicePaymentMeans::bic>},
    {"ApplicableTradeTax/CalculatedAmount", putLast<&Invoice::taxSubtotals, &InvoiceTaxSubtotal::taxAmount>},
    {"ApplicableTradeTax/BasisAmount", putLast<&Invoice::taxSubtotals, &InvoiceTaxSubtotal::taxableAmount>},
    {"ApplicableTradeTax/CategoryCode", putLast<&Invoice::taxSubtotals, &InvoiceTaxSubtotal::category>},
    {"ApplicableTradeTax/RateApplicablePercent", putLast<&Invoice::taxSubtotals, &InvoiceTaxSubtotal::percent>},
    {"ApplicableTradeTax/ExemptionReason", putLast<&Invoice::taxSubtotals, &InvoiceTaxSubtotal::exemptionReason>},
    {"ApplicableTradeTax/ExemptionReasonCode", putLast<&Invoice::taxSubtotals, &InvoiceTaxSubtotal::exemptionCode>},
    {"ApplicableTradeTax/TaxPointDate/DateString", putDate<&Invoice::taxPointDate>},
    {"ApplicableTradeTax/DueDateTypeCode", put<&Invoice::taxPointDateCode>},
    {"BillingSpecifiedPeriod/StartDateTime/DateTimeString", putDate2<&Invoice::period, &InvoicePeriod::start>},
    {"BillingSpecifiedPeriod/EndDateTime/DateTimeString", putDate2<&Invoice::period, &InvoicePeriod::end>},
    {"SpecifiedTradePaymentTerms/Description",
     [](CiiState& s, std::string&& text, const Attributes&) { append(s.invoice.paymentTerms, std::move(text)); }},
    {"SpecifiedTradePaymentTerms/DueDateDateTime/DateTimeString",
     [](CiiState& s, std::string&& text, const Attributes& attributes) {
         // Only the first due date is kept; a due date in a later payment terms element leaves it
         // unchanged.
         if (s.invoice.dueDate.empty())
             s.invoice.dueDate = date(std::move(text), attributes);
     }},
    {"SpecifiedTradePaymentTerms/DirectDebitMandateID",
     [](CiiState& s, std::string&& text, const Attributes&) { s.mandate = std::move(text); }},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/LineTotalAmount",
     put2<&Invoice::totals, &InvoiceTotals::lineTotal>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/ChargeTotalAmount",
     put2<&Invoice::totals, &InvoiceTotals::chargeTotal>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/AllowanceTotalAmount",
     put2<&Invoice::totals, &InvoiceTotals::allowanceTotal>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/TaxBasisTotalAmount",
     put2<&Invoice::totals, &InvoiceTotals::taxExclusive>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/TaxTotalAmount",
     [](CiiState& s, std::string&& text, const Attributes& attributes) {
         // A second tax total states the tax in the tax currency.
         const Invoice& inv = s.invoice;
         // The choice uses currency codes that were already read, so they must come before the
         // summation. With invoice currency EUR and tax currency SEK, an amount with currencyID
         // "SEK" goes to taxTotalTaxCurrency and one with "EUR" goes to taxTotal. When both
         // currencies are equal, every amount goes to taxTotal.
         if (!inv.taxCurrency.empty() && attributes.currency == inv.taxCurrency && inv.taxCurrency != inv.currency)
             s.invoice.totals.taxTotalTaxCurrency = std::move(text);
         else
             s.invoice.totals.taxTotal = std::move(text);
     }},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/RoundingAmount",
     put2<&Invoice::totals, &InvoiceTotals::rounding>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/GrandTotalAmount",
     put2<&Invoice::totals, &InvoiceTotals::taxInclusive>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/TotalPrepaidAmount",
     put2<&Invoice::totals, &InvoiceTotals::prepaid>},
    {"SpecifiedTradeSettlementHeaderMonetarySummation/DuePayableAmount",
     put2<&Invoice::totals, &InvoiceTotals::payable>},
    {"InvoiceReferencedDocument/IssuerAssignedID", putLast<&Invoice::precedingInvoices, &InvoiceDocumentReference::id>},
    {"InvoiceReferencedDocument/FormattedIssueDateTime/DateTimeString",
     [](CiiState& s, std::string&& text, const Attributes& attributes) {
         // The date goes to the preceding invoice that was opened last; without one it is dropped.
         if (!s.invoice.precedingInvoices.empty())
             s.invoice.precedingInvoices.back().date = date(std::move(text), attributes);
     }},
    {"ReceivableSpecifiedTradeAccountingAccount/ID", put<&Invoice::accountingCost>},
};

// A prefix stripped from the path, and the rows looked up with what remains.
struct HeaderScope
{
    std::string_view prefix; // empty: paths from the root element
    const Table<HeaderAssign>& rows;
};

// Order matters: assign() uses the first scope whose prefix matches and stops there. The empty
// prefix matches any path, so if the document rows came earlier, agreement, delivery and
// settlement paths would be looked up there and lost.
const HeaderScope kHeaderScopes[] = {
    {kAgreement, kAgreementRows},
    {kDelivery, kDeliveryRows},
    {kSettlement, kSettlementRows},
    {{}, kDocumentRows},
};

// Elements of the header that open (or close) a repeated group.
using GroupEvent = void (*)(CiiState&);

// Keyed by the full path below the root, and run by startElement only outside a line. Each one
// appends the entry that the group's rows then fill, or resets the pending values.
const Table<GroupEvent> kHeaderOpeners = {
    {"ExchangedDocument/IncludedNote",
     [](CiiState& s) {
         // Clearing at the start keeps one note's subject from carrying over to a later note that
         // has none.
         s.noteSubject.clear();
         s.noteContent.clear();
     }},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument",
     [](CiiState& s) {
         s.document = InvoiceAttachment{};
         s.documentScheme.clear();
     }},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeAllowanceCharge",
     [](CiiState& s) { s.invoice.allowancesCharges.emplace_back(); }},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax",
     [](CiiState& s) { s.invoice.taxSubtotals.emplace_back(); }},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/SpecifiedTradeSettlementPaymentMeans",
     [](CiiState& s) { s.invoice.paymentMeans.emplace_back(); }},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/InvoiceReferencedDocument",
     [](CiiState& s) { s.invoice.precedingInvoices.emplace_back(); }},
};

// Run by endElement in place of an assignment when the group's element ends.
const Table<GroupEvent> kHeaderClosers = {
    {"ExchangedDocument/IncludedNote",
     [](CiiState& s) {
         // UBL carries the subject code inside the note's text; so does the model.
         s.invoice.notes.push_back(s.noteSubject.empty() ? s.noteContent : "#" + s.noteSubject + "#" + s.noteContent);
     }},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/AdditionalReferencedDocument",
     [](CiiState& s) {
         // The type code 50 names the tender or lot, 130 the invoiced object; the rest are supporting documents.
         if (s.document.typeCode == "50")
             s.invoice.tenderReference = s.document.id;
         else if (s.document.typeCode == "130")
             s.invoice.invoicedObject = InvoiceId{s.document.id, s.documentScheme};
         else
             s.invoice.attachments.push_back(std::move(s.document));
         // Reset after the move, so the next document does not build on a moved-from value.
         s.document = InvoiceAttachment{};
     }},
};

// --- parties and addresses ------------------------------------------------------------------------------------

const Table<std::string InvoiceAddress::*> kAddressRows = {
    {"LineOne", &InvoiceAddress::street},          {"LineTwo", &InvoiceAddress::additionalStreet},
    {"LineThree", &InvoiceAddress::line},          {"CityName", &InvoiceAddress::city},
    {"PostcodeCode", &InvoiceAddress::postalZone}, {"CountrySubDivisionName", &InvoiceAddress::subdivision},
    {"CountryID", &InvoiceAddress::country},
};

using PartyAssign = void (*)(InvoiceParty&, std::string&&, const Attributes&);

template <auto Member> void putParty(InvoiceParty& party, std::string&& text, const Attributes&)
{
    party.*Member = std::move(text);
}

// Paths below a party scope's prefix, shared by seller, buyer, tax representative and payee. ID
// and GlobalID each append another identifier, so one party can collect several.
const Table<PartyAssign> kPartyRows = {
    {"ID",
     [](InvoiceParty& p, std::string&& text, const Attributes&) {
         p.identifiers.push_back({std::move(text), {}});
     }},
    {"GlobalID",
     [](InvoiceParty& p, std::string&& text, const Attributes& attributes) {
         p.identifiers.push_back({std::move(text), attributes.scheme});
     }},
    {"Name", putParty<&InvoiceParty::name>},
    {"Description", putParty<&InvoiceParty::legalForm>},
    {"SpecifiedLegalOrganization/ID",
     [](InvoiceParty& p, std::string&& text, const Attributes& attributes) {
         p.legalId = {std::move(text), attributes.scheme};
     }},
    {"SpecifiedLegalOrganization/TradingBusinessName", putParty<&InvoiceParty::tradingName>},
    {"DefinedTradeContact/PersonName", putParty<&InvoiceParty::contactName>},
    {"DefinedTradeContact/DepartmentName",
     [](InvoiceParty& p, std::string&& text, const Attributes&) {
         // A department stands in only for a missing contact name; a PersonName read later still
         // replaces it.
         if (p.contactName.empty())
             p.contactName = std::move(text);
     }},
    {"DefinedTradeContact/TelephoneUniversalCommunication/CompleteNumber", putParty<&InvoiceParty::telephone>},
    {"DefinedTradeContact/EmailURIUniversalCommunication/URIID", putParty<&InvoiceParty::email>},
    {"URIUniversalCommunication/URIID",
     [](InvoiceParty& p, std::string&& text, const Attributes& attributes) {
         p.endpoint = {std::move(text), attributes.scheme};
     }},
    {"SpecifiedTaxRegistration/ID",
     [](InvoiceParty& p, std::string&& text, const Attributes& attributes) {
         // VA: a VAT identifier; FC: a tax number.
         (attributes.scheme == "VA" ? p.vatId : p.taxNumber) = std::move(text);
     }},
};

// Where one party of the invoice sits in the document, and how its Name element is read.
struct PartyScope
{
    std::string_view prefix;
    InvoiceParty Invoice::*party;
    bool nameIsPartyName; // the payee's and tax representative's name is no registration name (as in UBL)
};

// assign() strips each prefix before it looks up the address rows or the party rows; the first
// prefix that matches ends the search.
const PartyScope kPartyScopes[] = {
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty", &Invoice::seller, false},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/BuyerTradeParty", &Invoice::buyer, false},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTaxRepresentativeTradeParty",
     &Invoice::taxRepresentative, true},
    {"SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/PayeeTradeParty", &Invoice::payee, true},
};

// assign() checks this before the delivery scope, so ship-to address elements reuse kAddressRows
// instead of needing one delivery row each.
constexpr std::string_view kShipToAddress =
    "SupplyChainTradeTransaction/ApplicableHeaderTradeDelivery/ShipToTradeParty/PostalTradeAddress";

// --- allowances and charges -----------------------------------------------------------------------------------

using AllowanceAssign = void (*)(InvoiceAllowanceCharge&, std::string&&);

template <auto Member> void putAllowance(InvoiceAllowanceCharge& entry, std::string&& text)
{
    entry.*Member = std::move(text);
}

// Shared by header and line allowances and charges; assign() and assignLine() pass the last entry
// of their group. Only the exact text "true" in ChargeIndicator makes a charge, and anything else,
// including "1", makes an allowance.
const Table<AllowanceAssign> kAllowanceRows = {
    {"ChargeIndicator/Indicator", [](InvoiceAllowanceCharge& e, std::string&& text) { e.charge = text == "true"; }},
    {"CalculationPercent", putAllowance<&InvoiceAllowanceCharge::percent>},
    {"BasisAmount", putAllowance<&InvoiceAllowanceCharge::baseAmount>},
    {"ActualAmount", putAllowance<&InvoiceAllowanceCharge::amount>},
    {"ReasonCode", putAllowance<&InvoiceAllowanceCharge::reasonCode>},
    {"Reason", putAllowance<&InvoiceAllowanceCharge::reason>},
    {"CategoryTradeTax/CategoryCode", putAllowance<&InvoiceAllowanceCharge::taxCategory>},
    {"CategoryTradeTax/RateApplicablePercent", putAllowance<&InvoiceAllowanceCharge::taxPercent>},
};

// --- lines ------------------------------------------------------------------------------------------------------

using LineAssign = void (*)(CiiState&, InvoiceLine&, std::string&&, const Attributes&);

template <auto Member> void putLine(CiiState&, InvoiceLine& line, std::string&& text, const Attributes&)
{
    line.*Member = std::move(text);
}

template <auto Group, auto Member>
void putLineDate(CiiState&, InvoiceLine& line, std::string&& text, const Attributes& attributes)
{
    (line.*Group).*Member = date(std::move(text), attributes);
}

// Gross and net price both carry a basis quantity, and both write here, so the one later in the
// document wins together with its unit code.
void putBaseQuantity(CiiState&, InvoiceLine& line, std::string&& text, const Attributes& attributes)
{
    line.baseQuantity = std::move(text);
    line.baseUnitCode = attributes.unitCode;
}

// Paths below kLine. ParentLineID writes to parentLineIds.back(); that entry always exists inside
// a line because startElement appends it together with the line.
const Table<LineAssign> kLineRows = {
    {"AssociatedDocumentLineDocument/LineID", putLine<&InvoiceLine::id>},
    {"AssociatedDocumentLineDocument/ParentLineID",
     [](CiiState& s, InvoiceLine&, std::string&& text, const Attributes&) {
         s.parentLineIds.back() = std::move(text);
     }},
    {"AssociatedDocumentLineDocument/IncludedNote/Content",
     [](CiiState&, InvoiceLine& line, std::string&& text, const Attributes&) { append(line.note, std::move(text)); }},
    {"SpecifiedTradeProduct/GlobalID",
     [](CiiState&, InvoiceLine& line, std::string&& text, const Attributes& attributes) {
         line.standardItemId = {std::move(text), attributes.scheme};
     }},
    {"SpecifiedTradeProduct/SellerAssignedID", putLine<&InvoiceLine::sellerItemId>},
    {"SpecifiedTradeProduct/BuyerAssignedID", putLine<&InvoiceLine::buyerItemId>},
    {"SpecifiedTradeProduct/Name", putLine<&InvoiceLine::itemName>},
    {"SpecifiedTradeProduct/Description", putLine<&InvoiceLine::description>},
    {"SpecifiedTradeProduct/ApplicableProductCharacteristic/Description",
     [](CiiState&, InvoiceLine& line, std::string&& text, const Attributes&) {
         // Name and value go to the characteristic that the opener appended; without one the text
         // is dropped.
         if (!line.attributes.empty())
             line.attributes.back().name = std::move(text);
     }},
    {"SpecifiedTradeProduct/ApplicableProductCharacteristic/Value",
     [](CiiState&, InvoiceLine& line, std::string&& text, const Attributes&) {
         if (!line.attributes.empty())
             line.attributes.back().value = std::move(text);
     }},
    {"SpecifiedTradeProduct/DesignatedProductClassification/ClassCode",
     [](CiiState&, InvoiceLine& line, std::string&& text, const Attributes& attributes) {
         line.classifications.push_back({std::move(text), attributes.scheme});
     }},
    {"SpecifiedTradeProduct/OriginTradeCountry/ID", putLine<&InvoiceLine::originCountry>},
    {"SpecifiedLineTradeAgreement/BuyerOrderReferencedDocument/LineID", putLine<&InvoiceLine::orderLineReference>},
    {"SpecifiedLineTradeAgreement/GrossPriceProductTradePrice/ChargeAmount", putLine<&InvoiceLine::grossPrice>},
    {"SpecifiedLineTradeAgreement/GrossPriceProductTradePrice/BasisQuantity", putBaseQuantity},
    {"SpecifiedLineTradeAgreement/GrossPriceProductTradePrice/AppliedTradeAllowanceCharge/ActualAmount",
     putLine<&InvoiceLine::priceDiscount>},
    {"SpecifiedLineTradeAgreement/NetPriceProductTradePrice/ChargeAmount", putLine<&InvoiceLine::price>},
    {"SpecifiedLineTradeAgreement/NetPriceProductTradePrice/BasisQuantity", putBaseQuantity},
    {"SpecifiedLineTradeDelivery/BilledQuantity",
     [](CiiState&, InvoiceLine& line, std::string&& text, const Attributes& attributes) {
         // The unit code comes from the BilledQuantity element's unitCode attribute; if the
         // attribute is absent it is left empty.
         line.quantity = std::move(text);
         line.unitCode = attributes.unitCode;
     }},
    {"SpecifiedLineTradeSettlement/ApplicableTradeTax/CategoryCode", putLine<&InvoiceLine::taxCategory>},
    {"SpecifiedLineTradeSettlement/ApplicableTradeTax/RateApplicablePercent", putLine<&InvoiceLine::taxPercent>},
    {"SpecifiedLineTradeSettlement/BillingSpecifiedPeriod/StartDateTime/DateTimeString",
     putLineDate<&InvoiceLine::period, &InvoicePeriod::start>},
    {"SpecifiedLineTradeSettlement/BillingSpecifiedPeriod/EndDateTime/DateTimeString",
     putLineDate<&InvoiceLine::period, &InvoicePeriod::end>},
    {"SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount",
     putLine<&InvoiceLine::netAmount>},
    {"SpecifiedLineTradeSettlement/AdditionalReferencedDocument/IssuerAssignedID",
     [](CiiState& s, InvoiceLine&, std::string&& text, const Attributes&) { s.lineDocument.value = text; }},
    {"SpecifiedLineTradeSettlement/AdditionalReferencedDocument/TypeCode",
     [](CiiState& s, InvoiceLine&, std::string&& text, const Attributes&) { s.lineDocumentType = text; }},
    {"SpecifiedLineTradeSettlement/AdditionalReferencedDocument/ReferenceTypeCode",
     [](CiiState& s, InvoiceLine&, std::string&& text, const Attributes&) { s.lineDocument.scheme = text; }},
    {"SpecifiedLineTradeSettlement/ReceivableSpecifiedTradeAccountingAccount/ID",
     putLine<&InvoiceLine::accountingCost>},
};

using LineEvent = void (*)(CiiState&, InvoiceLine&);

// Paths below kLine, run by startElement while a line is open, on the line opened last.
const Table<LineEvent> kLineOpeners = {
    {"SpecifiedLineTradeSettlement/SpecifiedTradeAllowanceCharge",
     [](CiiState&, InvoiceLine& line) { line.allowancesCharges.emplace_back(); }},
    {"SpecifiedTradeProduct/ApplicableProductCharacteristic",
     [](CiiState&, InvoiceLine& line) { line.attributes.emplace_back(); }},
    {"SpecifiedLineTradeSettlement/AdditionalReferencedDocument",
     [](CiiState& s, InvoiceLine&) {
         // Reset at the start, so a document without a reference or type does not reuse the
         // previous one's values.
         s.lineDocument = {};
         s.lineDocumentType.clear();
     }},
};

const Table<LineEvent> kLineClosers = {
    {"SpecifiedLineTradeSettlement/AdditionalReferencedDocument",
     [](CiiState& s, InvoiceLine& line) {
         // Only a line document with type code 130 is kept, as the line's object identifier; other
         // line documents are dropped.
         if (s.lineDocumentType == "130")
             line.objectId = s.lineDocument;
     }},
};

// Line allowance paths are stripped of this prefix and then go to the shared kAllowanceRows.
constexpr std::string_view kLineAllowance = "SpecifiedLineTradeSettlement/SpecifiedTradeAllowanceCharge";

// --- the reader ---------------------------------------------------------------------------------------------------

class CiiReader
{
public:
    // fromRawData does not copy, so the text xml points to must outlive the reader; readCiiText
    // keeps the reader inside the call.
    explicit CiiReader(std::string_view xml)
        : m_xml(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())))
    {
    }

    Invoice read();

private:
    void startElement();
    void endElement();
    void assign(std::string_view path, std::string&& text, const Attributes& attributes);
    void assignLine(std::string_view path, std::string&& text, const Attributes& attributes);
    void finish();

    QXmlStreamReader m_xml;
    CiiState m_state;
    std::vector<std::size_t> m_lengths; // per open element below the root: the length of m_joined before it
    std::string m_joined;               // the local names below the root element joined with "/"
    QString m_text;                     // text of the innermost open element
    // Stack of the attributes of the open elements, parallel to m_lengths; endElement uses the
    // innermost entry and then pops it.
    std::vector<Attributes> m_attributes;
    // True from the start of a line element to its end; meanwhile paths below kLine go to the line
    // tables instead of the header's.
    bool m_inLine = false;
};

Invoice CiiReader::read()
{
    // The root element decides what the document is; a DTD is refused wherever it appears.
    while (!m_xml.atEnd()) {
        // Skips the prolog (declaration, comments, processing instructions) up to the first
        // element.
        const auto token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD)
            failDoctype();
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    // Also catches input without any element, where the loop stops at the end without a start
    // token.
    if (m_xml.hasError() || !m_xml.isStartElement())
        failNotWellFormed(m_xml);
    const std::string rootName = m_xml.name().toString().toStdString();
    const std::string rootNs = m_xml.namespaceUri().toString().toStdString();
    // Only the local name and the namespace URI are compared, so whatever prefix the root uses
    // does not matter.
    if (rootName != "CrossIndustryInvoice" || rootNs != kCiiNs)
        throw EKMError("Die Datei ist keine Rechnung in der CII-Syntax, sondern ein XML-Dokument mit dem "
                       "Wurzelelement \x84" +
                       toCp1252FromUtf8(rootName) + "\x93" +
                       (rootNs.empty() ? std::string() : " (Namensraum " + toCp1252FromUtf8(rootNs) + ")") + ".");

    // The root never passes through startElement, so m_lengths and m_joined hold only the elements
    // below it.
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::DTD:
            failDoctype();
        case QXmlStreamReader::StartElement:
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            if (!m_lengths.empty()) // else the root element's end
                endElement();
            break;
        case QXmlStreamReader::Characters:
            // An element's text can arrive in several Characters tokens; they are joined until the
            // element ends.
            m_text += m_xml.text();
            break;
        // An entity reference token is refused as not well formed instead of being kept as text.
        case QXmlStreamReader::EntityReference:
            failNotWellFormed(m_xml);
        default:
            break;
        }
    }
    if (m_xml.hasError())
        failNotWellFormed(m_xml);
    // Placement waits for the whole document, because the payment reference, mandate, creditor
    // identifier and parent line IDs can be read apart from the entries they belong to.
    finish();
    return std::move(m_state.invoice);
}

void CiiReader::startElement()
{
    // With m_joined "A/B" and a new element C, 3 is pushed and m_joined becomes "A/B/C";
    // endElement shrinks it back to length 3. The first element below the root pushes 0 and gets
    // no leading '/'.
    m_lengths.push_back(m_joined.size());
    if (!m_joined.empty())
        m_joined += '/';
    // Only the local name goes into the path: element prefixes never appear in it, and namespaces
    // below the root are not checked.
    m_joined += m_xml.name().toString().toStdString();
    // Any text of a parent before its first child is discarded here, so mostly leaf text reaches
    // the rows.
    m_text.clear();

    Attributes attributes;
    for (const auto& attribute : m_xml.attributes()) {
        const auto name = attribute.name();
        // Attribute values are trimmed, so surrounding blanks never reach schemes, codes or
        // currencies.
        const auto value = attribute.value().toString().trimmed().toStdString();
        if (name == u"schemeID" || name == u"listID")
            attributes.scheme = value;
        else if (name == u"unitCode")
            attributes.unitCode = value;
        else if (name == u"mimeCode")
            attributes.mimeCode = value;
        else if (name == u"filename")
            attributes.fileName = value;
        else if (name == u"currencyID")
            attributes.currency = value;
        else if (name == u"format")
            attributes.format = value;
    }
    m_attributes.push_back(std::move(attributes));

    const std::string_view path = m_joined;
    // A line element appends a line and its parent slot and runs no opener; its own end later only
    // clears m_inLine.
    if (path == kLine) {
        m_state.invoice.lines.emplace_back();
        m_state.parentLineIds.emplace_back();
        m_inLine = true;
        return;
    }
    std::string_view rest = path;
    // Inside a line, line paths are stripped of kLine and checked only against the line openers.
    if (m_inLine && take(rest, kLine)) {
        if (const auto* open = find(kLineOpeners, rest))
            (*open)(m_state, m_state.invoice.lines.back());
    } else if (const auto* open = find(kHeaderOpeners, path)) {
        (*open)(m_state);
    }
}

void CiiReader::endElement()
{
    const std::string_view path = m_joined;
    std::string_view rest = path;
    // The line's own end assigns no text and leaves the line as the last entry, where it stays.
    if (path == kLine) {
        m_inLine = false;
    } else if (m_inLine && take(rest, kLine)) {
        // A closer takes the place of the assignment, so the text of an element found in
        // kLineClosers is not assigned.
        if (const auto* close = find(kLineClosers, rest))
            (*close)(m_state, m_state.invoice.lines.back());
        else
            assignLine(rest, m_text.trimmed().toStdString(), m_attributes.back());
    } else if (const auto* close = find(kHeaderClosers, path)) {
        (*close)(m_state);
    } else {
        // The attributes passed belong to the element that is ending, because m_attributes.back()
        // is popped only afterwards.
        assign(path, m_text.trimmed().toStdString(), m_attributes.back());
    }
    // Clearing drops the child's text, so it does not become part of the parent's text.
    m_text.clear();
    m_attributes.pop_back();
    // Cuts the path back to its length before this element opened, so the parent's path is current
    // again.
    m_joined.resize(m_lengths.back());
    m_lengths.pop_back();
}

void CiiReader::assignLine(std::string_view path, std::string&& text, const Attributes& attributes)
{
    InvoiceLine& line = m_state.invoice.lines.back();
    std::string_view rest = path;
    if (take(rest, kLineAllowance)) {
        // Allowance rows use the stripped rest, but kLineRows uses the whole path below the line,
        // because its keys start there.
        if (const auto* put = find(kAllowanceRows, rest); put && !line.allowancesCharges.empty())
            (*put)(line.allowancesCharges.back(), std::move(text));
    } else if (const auto* put = find(kLineRows, path)) {
        (*put)(m_state, line, std::move(text), attributes);
    }
}

void CiiReader::assign(std::string_view path, std::string&& text, const Attributes& attributes)
{
    std::string_view rest = path;
    // The ship-to address is checked first, since its path also lies below kDelivery and the
    // delivery rows have no address rows.
    if (take(rest, kShipToAddress)) {
        if (const auto* member = find(kAddressRows, rest))
            m_state.invoice.delivery.address.** member = std::move(text);
        return;
    }
    // The first matching party scope ends the search, so party paths without a row are dropped
    // rather than tried in the header scopes.
    for (const auto& scope : kPartyScopes) {
        rest = path;
        if (!take(rest, scope.prefix))
            continue;
        InvoiceParty& party = m_state.invoice.*scope.party;
        // Every party reads PostalTradeAddress through the same kAddressRows.
        if (take(rest, "PostalTradeAddress")) {
            if (const auto* member = find(kAddressRows, rest))
                party.address.** member = std::move(text);
        } else if (rest == "Name" && scope.nameIsPartyName) {
            party.tradingName = std::move(text);
        } else if (const auto* put = find(kPartyRows, rest)) {
            (*put)(party, std::move(text), attributes);
        }
        return;
    }
    rest = path;
    // A header allowance needs both prefixes stripped; its rows then act on the last entry that
    // the header opener appended.
    if (take(rest, kSettlement) && take(rest, "SpecifiedTradeAllowanceCharge")) {
        if (const auto* put = find(kAllowanceRows, rest); put && !m_state.invoice.allowancesCharges.empty())
            (*put)(m_state.invoice.allowancesCharges.back(), std::move(text));
        return;
    }
    // Exactly one scope ends the search: the first whose prefix matches, and the empty prefix of
    // the last scope matches any remaining path.
    for (const auto& scope : kHeaderScopes) {
        rest = path;
        if (!scope.prefix.empty() && !take(rest, scope.prefix))
            continue;
        if (const auto* put = find(scope.rows, rest))
            (*put)(m_state, std::move(text), attributes);
        return;
    }
}

void CiiReader::finish()
{
    Invoice& inv = m_state.invoice;
    // A type code of 381 marks a credit note; any other code, or none, leaves creditNote false.
    inv.creditNote = inv.typeCode == "381";
    // UBL names the remittance information (BT-83) in every payment means, CII once for all of them.
    for (auto& means : inv.paymentMeans)
        if (means.paymentId.empty())
            means.paymentId = m_state.paymentReference;
    // The mandate (BT-89) belongs to the direct debit.
    if (!m_state.mandate.empty()) {
        // Every payment means with code 59 or 49, or with a debited account, gets the mandate.
        // Without such a means the first one gets it, and when the invoice has no payment means
        // one is created for it.
        bool placed = false;
        for (auto& means : inv.paymentMeans)
            if (means.code == "59" || means.code == "49" || !means.debitedAccount.empty()) {
                means.mandate = m_state.mandate;
                placed = true;
            }
        if (!placed) {
            if (inv.paymentMeans.empty())
                inv.paymentMeans.emplace_back();
            inv.paymentMeans.front().mandate = m_state.mandate;
        }
    }
    // The bank-assigned creditor identifier (BT-90) is an identifier of the payee, or of the seller without one.
    if (!m_state.creditorId.empty()) {
        // The payee's tradingName is the only sign of a payee here, because the payee scope stores
        // its Name there.
        InvoiceParty& party = inv.payee.tradingName.empty() ? inv.seller : inv.payee;
        // Appended after the identifiers read from the party itself.
        party.identifiers.push_back({m_state.creditorId, "SEPA"});
    }
    // The extension's sub-lines name their parent line: one level below it.
    std::unordered_map<std::string, int> levels;
    // A line takes its parent's level plus one, capped at 2. A parent at level 1 gives its child
    // 2, and that child's own children stay at 2. A parent that comes later, or is missing, leaves
    // the line's level unchanged.
    for (std::size_t i = 0; i < inv.lines.size(); ++i) {
        InvoiceLine& line = inv.lines[i];
        const std::string& parent = m_state.parentLineIds[i];
        if (!parent.empty())
            if (const auto it = levels.find(parent); it != levels.end())
                line.level = std::min(it->second + 1, 2);
        // emplace keeps the first line of a repeated id; only lines already seen can be parents,
        // so a parent must come before its children.
        levels.emplace(line.id, line.level);
    }
}

} // namespace

Invoice readCiiText(std::string_view xml)
{
    refuseNonXmlInvoice(xml);
    // The reader views xml without copying; it lives only within this call, while the caller's
    // text is still valid.
    CiiReader reader(xml);
    return reader.read();
}
