/*
 * Reads an XRechnung in UBL syntax, an Invoice or a CreditNote, from bytes or a file into the
 * Invoice model used by the preview. readPreviewFile checks the size and reads the file, then
 * readPreviewText checks the size again and refuses content that is plainly not XML by its first
 * bytes, before UblReader streams once through the XML with QXmlStreamReader. The reader keeps a
 * stack of open element names, joined into a slash path relative to the root. Start tags open
 * repeated groups (lines, allowances, tax subtotals, payment means and more) by appending an empty
 * entry; end tags pass the trimmed text and attributes to assign functions that fill the latest
 * entry of each group. Refusals leave as EKMError with a German message.
 */
#include "preview/preview_reader.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <fstream>
#include <string>
#include <system_error>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"

namespace {

// Namespace URIs that read() compares with the root element's namespace: UBL Invoice, UBL
// CreditNote and the CII invoice, which is refused with a message of its own.
constexpr std::string_view kUblInvoiceNs = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
constexpr std::string_view kUblCreditNoteNs = "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
constexpr std::string_view kCiiNs = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";

// QString::toStdString yields UTF-8, so every text stored in the Invoice is UTF-8.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Strips "prefix/" from the front of path; false (path unchanged) when it does not start so.
bool take(std::string_view& path, std::string_view prefix)
{
    // The path must be longer than the prefix and have '/' right after it. So
    // take("Delivery/ActualDeliveryDate", "Delivery") leaves "ActualDeliveryDate", while
    // "Delivery" alone and "DeliveryTerms/ID" do not match.
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix || path[prefix.size()] != '/')
        return false;
    path.remove_prefix(prefix.size() + 1);
    return true;
}

// What an element carries besides its text.
struct Attributes
{
    std::string scheme; // schemeID or listID
    // Each value is trimmed, and empty when the element lacks the attribute. startElement pushes
    // one Attributes per open element, so endElement still sees the attributes of the element it
    // closes.
    std::string unitCode, mimeCode, fileName, name, currency;
};

// A single-pass streaming parser over one UBL document. read() can be used only once, because it
// moves the collected Invoice out. m_path, m_attributes and m_opensLine are parallel stacks with
// one entry per open element below the root; startElement pushes them and endElement pops them
// together.
class UblReader
{
public:
    // fromRawData does not copy, so the bytes behind xml must stay valid while the reader is used;
    // both callers keep them alive until read() returns.
    explicit UblReader(std::string_view xml)
        : m_xml(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())))
    {
    }

    Invoice read();

private:
    void startElement();
    void endElement();
    void assignHeader(std::string_view path, std::string text, const Attributes& attributes);
    void assignLine(InvoiceLine& line, std::string_view path, std::string text, const Attributes& attributes);
    void assignParty(InvoiceParty& party, std::string_view path, std::string text, const Attributes& attributes);
    static void assignAddress(InvoiceAddress& address, std::string_view path, std::string text);
    static void assignAllowanceCharge(InvoiceAllowanceCharge& entry, std::string_view path, std::string text);
    [[noreturn]] void failNotWellFormed();
    void finishDocumentReference();

    QXmlStreamReader m_xml;
    Invoice m_invoice;
    std::vector<std::string> m_path; // local names below the root element
    std::string m_joined;            // m_path joined with "/"
    // Cleared when any element starts or ends, so after a child closes it holds only the parent's
    // text that follows the child; only the text of leaf elements is used.
    QString m_text;                  // text of the innermost open element
    std::vector<Attributes> m_attributes;
    std::string m_pendingCompanyId; // PartyTaxScheme: the identifier comes before its scheme
    InvoiceAttachment m_document;   // the open AdditionalDocumentReference
    // The scheme of the open reference's ID, used only when the reference names the invoiced
    // object.
    std::string m_documentIdScheme;
    // Example: an InvoiceLine at index 4 with a SubInvoiceLine inside gives {4, 5}, and the back
    // is the line whose fields are being read.
    std::vector<std::size_t> m_openLines; // indices of the open line and its open sub-lines
    // Lets endElement know whether to pop m_openLines without comparing names again.
    std::vector<bool> m_opensLine;        // per open element: it opened a line
};

// "InvoiceLine/SubInvoiceLine/Item/Name" -> "Item/Name": strips the line and sub-line steps of a path.
bool takeLine(std::string_view& path)
{
    // Only paths that start with a line step count, so takeLine("Note") is false and header
    // elements never reach assignLine.
    if (!take(path, "InvoiceLine") && !take(path, "CreditNoteLine"))
        return false;
    // Strips nested sub-lines to any depth:
    // "InvoiceLine/SubInvoiceLine/SubInvoiceLine/Price/PriceAmount" becomes "Price/PriceAmount".
    // The loop body is empty because take does the work.
    while (take(path, "SubInvoiceLine") || take(path, "SubCreditNoteLine")) {
    }
    return true;
}

// Matches the local name only; startElement adds the rule about where a line may open.
bool isLineElement(std::string_view name)
{
    return name == "InvoiceLine" || name == "CreditNoteLine" || name == "SubInvoiceLine" || name == "SubCreditNoteLine";
}

Invoice UblReader::read()
{
    // The root element decides what the document is; a DTD is refused wherever it appears.
    while (!m_xml.atEnd()) {
        // The prolog may hold a declaration, comments and processing instructions. The loop skips
        // them until the root element starts, and stops earlier on a DTD.
        const auto token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD)
            throw EKMError("Die Datei enth\xe4lt eine Dokumenttypdeklaration (DOCTYPE). Solche Dateien werden aus "
                           "Sicherheitsgr\xfcnden nicht gelesen; eine XRechnung hat keine.");
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    if (m_xml.hasError() || !m_xml.isStartElement())
        failNotWellFormed();

    // name() is the local name, so a prefixed root such as "ubl:Invoice" still gives "Invoice";
    // the namespace is checked alongside it.
    const std::string rootName = utf8(m_xml.name().toString());
    const std::string rootNs = utf8(m_xml.namespaceUri().toString());
    // CII is recognised by its namespace, or by its root name whatever the namespace. It is
    // checked before the UBL cases so that it gets its own message.
    if (rootNs == kCiiNs || rootName == "CrossIndustryInvoice")
        throw EKMError("Die Datei ist eine elektronische Rechnung in der CII-Syntax (CrossIndustryInvoice). Die "
                       "Vorschau liest nur XRechnungen in der UBL-Syntax (Invoice, CreditNote).");
    if (rootName == "Invoice" && rootNs == kUblInvoiceNs) {
        m_invoice.creditNote = false;
    } else if (rootName == "CreditNote" && rootNs == kUblCreditNoteNs) {
        m_invoice.creditNote = true;
    } else {
        // Any other root is refused, quoting the root name and, if present, its namespace; this
        // includes Invoice in the CreditNote namespace or with no namespace.
        throw EKMError("Die Datei ist keine Rechnung oder Gutschrift in der UBL-Syntax, sondern ein XML-Dokument "
                       "mit dem Wurzelelement \x84" +
                       toCp1252FromUtf8(rootName) + "\x93" +
                       (rootNs.empty() ? std::string() : " (Namensraum " + toCp1252FromUtf8(rootNs) + ")") + ".");
    }

    // The root itself was never pushed onto m_path, so every path below is relative to it, e.g.
    // "InvoiceLine/ID".
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::DTD:
            throw EKMError("Die Datei enth\xe4lt eine Dokumenttypdeklaration (DOCTYPE). Solche Dateien werden aus "
                           "Sicherheitsgr\xfcnden nicht gelesen; eine XRechnung hat keine.");
        case QXmlStreamReader::StartElement:
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            // Only the root's end arrives with an empty m_path; it needs no handling.
            if (m_path.empty()) // the root element's end
                break;
            endElement();
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several Characters tokens, so the pieces are appended rather than
            // assigned.
            m_text += m_xml.text();
            break;
        // QXmlStreamReader reports references to entities it cannot resolve as this token, and
        // they are treated as malformed. failNotWellFormed never returns, so control never falls
        // into default.
        case QXmlStreamReader::EntityReference:
            failNotWellFormed();
        default:
            break;
        }
    }
    // The loop also ends on a parse error, so a truncated document, such as one without its
    // closing root tag, is refused here instead of returning partial data.
    if (m_xml.hasError())
        failNotWellFormed();
    // Moves the model out; the reader holds an emptied Invoice afterwards.
    return std::move(m_invoice);
}

void UblReader::failNotWellFormed()
{
    // The line and column are those of the stream where parsing stopped.
    throw EKMError("Die Datei ist kein wohlgeformtes XML-Dokument (Fehler in Zeile " +
                   std::to_string(m_xml.lineNumber()) + ", Spalte " + std::to_string(m_xml.columnNumber()) + ").");
}

void UblReader::startElement()
{
    // Local name only: namespace prefixes never enter the path, so cac and cbc steps match by name
    // alone.
    m_path.push_back(utf8(m_xml.name().toString()));
    // Example: with m_joined "TaxTotal", starting TaxSubtotal yields "TaxTotal/TaxSubtotal"; the
    // first element below the root gets no leading slash.
    if (m_path.size() > 1)
        m_joined += '/';
    m_joined += m_path.back();
    m_text.clear();

    Attributes attributes;
    // Attributes are matched by local name and only these six are kept; if an element carries both
    // schemeID and listID, the later one wins.
    for (const auto& attribute : m_xml.attributes()) {
        const auto name = attribute.name();
        if (name == u"schemeID" || name == u"listID")
            attributes.scheme = utf8(attribute.value().toString().trimmed());
        else if (name == u"unitCode")
            attributes.unitCode = utf8(attribute.value().toString().trimmed());
        else if (name == u"mimeCode")
            attributes.mimeCode = utf8(attribute.value().toString().trimmed());
        else if (name == u"filename")
            attributes.fileName = utf8(attribute.value().toString().trimmed());
        else if (name == u"name")
            attributes.name = utf8(attribute.value().toString().trimmed());
        else if (name == u"currencyID")
            attributes.currency = utf8(attribute.value().toString().trimmed());
    }
    m_attributes.push_back(std::move(attributes));

    // Elements that open a repeated group.
    const std::string_view path = m_joined;
    std::string_view linePath = path;
    // A line element opens a line only at the top level or inside an open line, so a line name
    // elsewhere is treated as a plain element. Example: "InvoiceLine" opens a line of level 0, and
    // "InvoiceLine/SubInvoiceLine" inside it opens one of level 1.
    const bool opensLine =
        isLineElement(m_path.back()) && (path == "InvoiceLine" || path == "CreditNoteLine" || !m_openLines.empty());
    m_opensLine.push_back(opensLine);
    if (opensLine) {
        // Sub-lines go into the same flat list right after their parent, in document order. The
        // level is the number of lines open around the new one.
        m_invoice.lines.emplace_back();
        m_invoice.lines.back().level = static_cast<int>(m_openLines.size());
        m_openLines.push_back(m_invoice.lines.size() - 1);
    } else if (path == "AllowanceCharge") {
        m_invoice.allowancesCharges.emplace_back();
    } else if (path == "TaxTotal/TaxSubtotal") {
        m_invoice.taxSubtotals.emplace_back();
    } else if (path == "PaymentMeans") {
        m_invoice.paymentMeans.emplace_back();
    } else if (path == "AdditionalDocumentReference") {
        // Reset for the new reference; finishDocumentReference stores it when the element ends.
        m_document = InvoiceAttachment{};
    } else if (path == "BillingReference/InvoiceDocumentReference") {
        m_invoice.precedingInvoices.emplace_back();
    } else if (path == "PrepaidPayment") {
        m_invoice.prepaidPayments.emplace_back();
    } else if (!m_openLines.empty()) {
        std::string_view rest = linePath;
        if (takeLine(rest)) {
            InvoiceLine& line = m_invoice.lines[m_openLines.back()];
            if (rest == "AllowanceCharge")
                line.allowancesCharges.emplace_back();
            else if (rest == "Item/AdditionalItemProperty")
                line.attributes.emplace_back();
        }
    }
}

void UblReader::endElement()
{
    const std::string_view path = m_joined;
    const Attributes& attributes = m_attributes.back();
    // The reference is stored only when its element closes, after all its children have filled
    // m_document.
    if (path == "AdditionalDocumentReference") {
        finishDocumentReference();
    } else if (path == "AdditionalDocumentReference/Attachment/EmbeddedDocumentBinaryObject") {
        // Base64 in XML may be broken into lines; anything else that is not base64 marks the content damaged.
        QByteArray encoded = m_text.toLatin1();
        // Removes line breaks and indentation, so "AAAA\n  BBBB" becomes "AAAABBBB" before
        // decoding.
        encoded.replace(' ', QByteArray()).replace('\t', QByteArray()).replace('\r', QByteArray());
        encoded.replace('\n', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        m_document.embedded = true;
        m_document.mimeCode = attributes.mimeCode;
        m_document.fileName = attributes.fileName;
        // Damaged when decoding aborts or the cleaned length is not a multiple of four, so a
        // 6-character text counts as damaged. Damaged content keeps its mime code and file name
        // but not its bytes.
        m_document.damaged = !decoded || (encoded.size() % 4) != 0;
        if (!m_document.damaged)
            m_document.data.assign(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
    } else {
        // Text is trimmed here, so the values stored by the assign functions never carry
        // surrounding whitespace.
        std::string text = utf8(m_text.trimmed());
        std::string_view rest = path;
        // An element that opened a line closes it, and its own text is dropped. Otherwise, paths
        // inside a line go to assignLine for the innermost open line and all others go to
        // assignHeader.
        if (m_opensLine.back())
            m_openLines.pop_back();
        else if (!m_openLines.empty() && takeLine(rest))
            assignLine(m_invoice.lines[m_openLines.back()], rest, std::move(text), attributes);
        else
            assignHeader(path, std::move(text), attributes);
    }
    // The stacks are popped only after the assign calls, because attributes refers to the top of
    // m_attributes.
    m_opensLine.pop_back();
    m_text.clear();
    m_attributes.pop_back();
    const std::size_t last = m_path.back().size();
    m_path.pop_back();
    // Cuts the last name and its slash: "TaxTotal/TaxSubtotal" has 20 characters, and removing
    // "TaxSubtotal" (11) plus 1 leaves 8, "TaxTotal". When the popped element was the only one
    // there is no slash, hence 0.
    m_joined.resize(m_path.empty() ? 0 : m_joined.size() - last - 1);
}

// Called from endElement when AdditionalDocumentReference closes. A later reference with type code
// 130 replaces an earlier invoiced object.
void UblReader::finishDocumentReference()
{
    // The document type 130 names the invoiced object; every other reference is a supporting document.
    if (m_document.typeCode == "130")
        m_invoice.invoicedObject = InvoiceId{m_document.id, m_documentIdScheme};
    else
        m_invoice.attachments.push_back(std::move(m_document));
    m_document = InvoiceAttachment{};
}

void UblReader::assignHeader(std::string_view path, std::string text, const Attributes& attributes)
{
    Invoice& inv = m_invoice;
    // Paths not listed fall through every branch and are dropped. The due date keeps the first
    // non-empty value of DueDate and PaymentMeans/PaymentDueDate, in document order; that test
    // comes before the PaymentMeans branch, which would otherwise receive the path.
    std::string_view rest = path;
    if (path == "CustomizationID")
        inv.customizationId = std::move(text);
    else if (path == "ProfileID")
        inv.profileId = std::move(text);
    else if (path == "ID")
        inv.number = std::move(text);
    else if (path == "IssueDate")
        inv.issueDate = std::move(text);
    else if (path == "DueDate" || path == "PaymentMeans/PaymentDueDate")
        inv.dueDate = inv.dueDate.empty() ? std::move(text) : inv.dueDate;
    else if (path == "InvoiceTypeCode" || path == "CreditNoteTypeCode")
        inv.typeCode = std::move(text);
    else if (path == "Note")
        inv.notes.push_back(std::move(text));
    else if (path == "TaxPointDate")
        inv.taxPointDate = std::move(text);
    else if (path == "DocumentCurrencyCode")
        inv.currency = std::move(text);
    else if (path == "TaxCurrencyCode")
        inv.taxCurrency = std::move(text);
    else if (path == "AccountingCost")
        inv.accountingCost = std::move(text);
    else if (path == "BuyerReference")
        inv.buyerReference = std::move(text);
    else if (path == "InvoicePeriod/StartDate")
        inv.period.start = std::move(text);
    else if (path == "InvoicePeriod/EndDate")
        inv.period.end = std::move(text);
    else if (path == "OrderReference/ID")
        inv.orderReference = std::move(text);
    else if (path == "OrderReference/SalesOrderID")
        inv.salesOrderReference = std::move(text);
    else if (path == "BillingReference/InvoiceDocumentReference/ID" && !inv.precedingInvoices.empty())
        inv.precedingInvoices.back().id = std::move(text);
    else if (path == "BillingReference/InvoiceDocumentReference/IssueDate" && !inv.precedingInvoices.empty())
        inv.precedingInvoices.back().date = std::move(text);
    else if (path == "DespatchDocumentReference/ID")
        inv.despatchAdviceReference = std::move(text);
    else if (path == "ReceiptDocumentReference/ID")
        inv.receivingAdviceReference = std::move(text);
    else if (path == "OriginatorDocumentReference/ID")
        inv.tenderReference = std::move(text);
    else if (path == "ContractDocumentReference/ID")
        inv.contractReference = std::move(text);
    else if (path == "ProjectReference/ID")
        inv.projectReference = std::move(text);
    else if (take(rest, "AdditionalDocumentReference")) {
        // Reference fields go to m_document until its end element arrives. The ID's scheme is kept
        // apart for the invoiced-object case.
        if (rest == "ID") {
            m_document.id = std::move(text);
            m_documentIdScheme = attributes.scheme;
        } else if (rest == "DocumentTypeCode") {
            m_document.typeCode = std::move(text);
        } else if (rest == "DocumentDescription") {
            m_document.description = std::move(text);
        } else if (rest == "Attachment/ExternalReference/URI") {
            m_document.uri = std::move(text);
        }
    } else if (take(rest, "AccountingSupplierParty") && take(rest, "Party"))
        assignParty(inv.seller, rest, std::move(text), attributes);
    else if (take(rest, "AccountingCustomerParty") && take(rest, "Party"))
        assignParty(inv.buyer, rest, std::move(text), attributes);
    else if (take(rest, "PayeeParty"))
        assignParty(inv.payee, rest, std::move(text), attributes);
    else if (take(rest, "TaxRepresentativeParty"))
        assignParty(inv.taxRepresentative, rest, std::move(text), attributes);
    else if (take(rest, "Delivery")) {
        // Delivery fields go straight into inv.delivery, so a second Delivery overwrites the first
        // field by field.
        if (rest == "ActualDeliveryDate")
            inv.delivery.date = std::move(text);
        else if (rest == "DeliveryLocation/ID")
            inv.delivery.locationId = InvoiceId{std::move(text), attributes.scheme};
        else if (take(rest, "DeliveryLocation") && take(rest, "Address"))
            assignAddress(inv.delivery.address, rest, std::move(text));
        else if (rest == "DeliveryParty/PartyName/Name")
            inv.delivery.recipientName = std::move(text);
    } else if (take(rest, "PaymentMeans") && !inv.paymentMeans.empty()) {
        // Payment means fields fill the latest PaymentMeans entry opened in startElement.
        InvoicePaymentMeans& means = inv.paymentMeans.back();
        if (rest == "PaymentMeansCode") {
            means.code = std::move(text);
            // codeName comes from the code element's name attribute.
            means.codeName = attributes.name;
        } else if (rest == "PaymentID")
            means.paymentId = std::move(text);
        else if (rest == "CardAccount/PrimaryAccountNumberID")
            means.cardNumber = std::move(text);
        else if (rest == "CardAccount/HolderName")
            means.cardHolder = std::move(text);
        else if (rest == "PayeeFinancialAccount/ID")
            means.iban = std::move(text);
        else if (rest == "PayeeFinancialAccount/Name")
            means.accountName = std::move(text);
        else if (rest == "PayeeFinancialAccount/FinancialInstitutionBranch/ID")
            means.bic = std::move(text);
        else if (rest == "PaymentMandate/ID")
            means.mandate = std::move(text);
        else if (rest == "PaymentMandate/PayerFinancialAccount/ID")
            means.debitedAccount = std::move(text);
    } else if (take(rest, "PrepaidPayment") && !inv.prepaidPayments.empty()) {
        // Prepaid payment fields fill the latest PrepaidPayment entry; the amount stays text like
        // every other amount.
        InvoicePrepaidPayment& payment = inv.prepaidPayments.back();
        if (rest == "ID")
            payment.id = std::move(text);
        else if (rest == "PaidAmount")
            payment.amount = std::move(text);
        else if (rest == "InstructionID")
            payment.instruction = std::move(text);
    } else if (path == "PaymentTerms/Note") {
        // Only one payment terms note is kept, and a later one replaces it.
        inv.paymentTerms = std::move(text);
    } else if (take(rest, "AllowanceCharge") && !inv.allowancesCharges.empty()) {
        // Header allowances and charges; the path has lost its "AllowanceCharge/" step.
        assignAllowanceCharge(inv.allowancesCharges.back(), rest, std::move(text));
    } else if (take(rest, "TaxTotal")) {
        // Example: currency EUR and tax currency SEK; a TaxAmount with currencyID SEK goes to
        // taxTotalTaxCurrency, and one with EUR goes to taxTotal. When the two currencies are
        // equal, every TaxAmount goes to taxTotal and the last one wins.
        if (rest == "TaxAmount") {
            // A second tax total states the tax in the tax currency.
            if (!inv.taxCurrency.empty() && attributes.currency == inv.taxCurrency && inv.taxCurrency != inv.currency)
                inv.totals.taxTotalTaxCurrency = std::move(text);
            else
                inv.totals.taxTotal = std::move(text);
        } else if (take(rest, "TaxSubtotal") && !inv.taxSubtotals.empty()) {
            InvoiceTaxSubtotal& subtotal = inv.taxSubtotals.back();
            if (rest == "TaxableAmount")
                subtotal.taxableAmount = std::move(text);
            else if (rest == "TaxAmount")
                subtotal.taxAmount = std::move(text);
            else if (rest == "TaxCategory/ID")
                subtotal.category = std::move(text);
            else if (rest == "TaxCategory/Percent")
                subtotal.percent = std::move(text);
            else if (rest == "TaxCategory/TaxExemptionReasonCode")
                subtotal.exemptionCode = std::move(text);
            else if (rest == "TaxCategory/TaxExemptionReason")
                subtotal.exemptionReason = std::move(text);
        }
    } else if (take(rest, "LegalMonetaryTotal")) {
        // Document totals are kept as their text, one field per element.
        InvoiceTotals& totals = inv.totals;
        if (rest == "LineExtensionAmount")
            totals.lineTotal = std::move(text);
        else if (rest == "TaxExclusiveAmount")
            totals.taxExclusive = std::move(text);
        else if (rest == "TaxInclusiveAmount")
            totals.taxInclusive = std::move(text);
        else if (rest == "AllowanceTotalAmount")
            totals.allowanceTotal = std::move(text);
        else if (rest == "ChargeTotalAmount")
            totals.chargeTotal = std::move(text);
        else if (rest == "PrepaidAmount")
            totals.prepaid = std::move(text);
        else if (rest == "PayableRoundingAmount")
            totals.rounding = std::move(text);
        else if (rest == "PayableAmount")
            totals.payable = std::move(text);
    }
}

void UblReader::assignLine(InvoiceLine& line, std::string_view path, std::string text, const Attributes& attributes)
{
    std::string_view rest = path;
    // Repeated notes are joined with a newline; the other scalar fields keep the last value.
    if (path == "ID")
        line.id = std::move(text);
    else if (path == "Note")
        line.note = line.note.empty() ? std::move(text) : line.note + "\n" + text;
    else if (path == "InvoicedQuantity" || path == "CreditedQuantity") {
        // The quantity keeps its unitCode attribute, e.g. "3" with "H87".
        line.quantity = std::move(text);
        line.unitCode = attributes.unitCode;
    } else if (path == "LineExtensionAmount")
        line.netAmount = std::move(text);
    else if (path == "AccountingCost")
        line.accountingCost = std::move(text);
    else if (path == "InvoicePeriod/StartDate")
        line.period.start = std::move(text);
    else if (path == "InvoicePeriod/EndDate")
        line.period.end = std::move(text);
    else if (path == "OrderLineReference/LineID")
        line.orderLineReference = std::move(text);
    else if (path == "DocumentReference/ID")
        line.objectId = InvoiceId{std::move(text), attributes.scheme};
    else if (take(rest, "AllowanceCharge") && !line.allowancesCharges.empty())
        assignAllowanceCharge(line.allowancesCharges.back(), rest, std::move(text));
    else if (take(rest, "Item")) {
        // Classifications accumulate. AdditionalItemProperty name and value go into the entry that
        // startElement opened for the property.
        if (rest == "Name")
            line.itemName = std::move(text);
        else if (rest == "Description")
            line.description = std::move(text);
        else if (rest == "SellersItemIdentification/ID")
            line.sellerItemId = std::move(text);
        else if (rest == "BuyersItemIdentification/ID")
            line.buyerItemId = std::move(text);
        else if (rest == "StandardItemIdentification/ID")
            line.standardItemId = InvoiceId{std::move(text), attributes.scheme};
        else if (rest == "OriginCountry/IdentificationCode")
            line.originCountry = std::move(text);
        else if (rest == "CommodityClassification/ItemClassificationCode")
            line.classifications.push_back(InvoiceId{std::move(text), attributes.scheme});
        else if (rest == "ClassifiedTaxCategory/ID")
            line.taxCategory = std::move(text);
        else if (rest == "ClassifiedTaxCategory/Percent")
            line.taxPercent = std::move(text);
        else if (rest == "AdditionalItemProperty/Name" && !line.attributes.empty())
            line.attributes.back().name = std::move(text);
        else if (rest == "AdditionalItemProperty/Value" && !line.attributes.empty())
            line.attributes.back().value = std::move(text);
    } else if (take(rest, "Price")) {
        // "Price/AllowanceCharge/Amount" gives priceDiscount and its BaseAmount gives grossPrice.
        // Because the path starts with Price, these never reach line.allowancesCharges.
        if (rest == "PriceAmount")
            line.price = std::move(text);
        else if (rest == "BaseQuantity") {
            line.baseQuantity = std::move(text);
            line.baseUnitCode = attributes.unitCode;
        } else if (rest == "AllowanceCharge/Amount")
            line.priceDiscount = std::move(text);
        else if (rest == "AllowanceCharge/BaseAmount")
            line.grossPrice = std::move(text);
    }
}

// The path is relative to the Party element, or to PayeeParty or TaxRepresentativeParty
// themselves.
void UblReader::assignParty(InvoiceParty& party, std::string_view path, std::string text, const Attributes& attributes)
{
    std::string_view rest = path;
    if (path == "EndpointID")
        party.endpoint = InvoiceId{std::move(text), attributes.scheme};
    else if (path == "PartyIdentification/ID")
        party.identifiers.push_back(InvoiceId{std::move(text), attributes.scheme});
    else if (path == "PartyName/Name")
        party.tradingName = std::move(text);
    else if (take(rest, "PostalAddress"))
        assignAddress(party.address, rest, std::move(text));
    else if (path == "PartyTaxScheme/CompanyID")
        m_pendingCompanyId = std::move(text);
    else if (path == "PartyTaxScheme/TaxScheme/ID") {
        // CompanyID waits in m_pendingCompanyId until TaxScheme/ID arrives: "VAT" makes it the VAT
        // ID, and any other scheme makes it the tax number. Example: CompanyID "DE123" followed by
        // scheme "VAT" gives vatId "DE123".
        if (text == "VAT")
            party.vatId = std::move(m_pendingCompanyId);
        else
            party.taxNumber = std::move(m_pendingCompanyId);
        // Cleared so that a CompanyID is never carried over to a later PartyTaxScheme or party.
        m_pendingCompanyId.clear();
    } else if (path == "PartyLegalEntity/RegistrationName")
        party.name = std::move(text);
    else if (path == "PartyLegalEntity/CompanyID")
        party.legalId = InvoiceId{std::move(text), attributes.scheme};
    else if (path == "PartyLegalEntity/CompanyLegalForm")
        party.legalForm = std::move(text);
    else if (path == "Contact/Name")
        party.contactName = std::move(text);
    else if (path == "Contact/Telephone")
        party.telephone = std::move(text);
    else if (path == "Contact/ElectronicMail")
        party.email = std::move(text);
}

// Shared by party postal addresses and the delivery address; the path is relative to the address
// element.
void UblReader::assignAddress(InvoiceAddress& address, std::string_view path, std::string text)
{
    if (path == "StreetName")
        address.street = std::move(text);
    else if (path == "AdditionalStreetName")
        address.additionalStreet = std::move(text);
    else if (path == "AddressLine/Line")
        address.line = std::move(text);
    else if (path == "CityName")
        address.city = std::move(text);
    else if (path == "PostalZone")
        address.postalZone = std::move(text);
    else if (path == "CountrySubentity")
        address.subdivision = std::move(text);
    else if (path == "Country/IdentificationCode")
        address.country = std::move(text);
}

void UblReader::assignAllowanceCharge(InvoiceAllowanceCharge& entry, std::string_view path, std::string text)
{
    // Only the exact text "true" marks a charge; "1" or "TRUE" counts as an allowance.
    if (path == "ChargeIndicator")
        entry.charge = text == "true";
    else if (path == "AllowanceChargeReasonCode")
        entry.reasonCode = std::move(text);
    else if (path == "AllowanceChargeReason")
        entry.reason = std::move(text);
    else if (path == "MultiplierFactorNumeric")
        entry.percent = std::move(text);
    else if (path == "Amount")
        entry.amount = std::move(text);
    else if (path == "BaseAmount")
        entry.baseAmount = std::move(text);
    else if (path == "TaxCategory/ID")
        entry.taxCategory = std::move(text);
    else if (path == "TaxCategory/Percent")
        entry.taxPercent = std::move(text);
}

// Names what a file that is no XML at all is, from its first bytes.
void refuseNonXml(std::string_view bytes)
{
    // Checks only the first meaningful bytes; well-formedness is left to UblReader.
    std::string_view start = bytes;
    // Skips a UTF-8 byte order mark.
    if (start.substr(0, 3) == "\xEF\xBB\xBF")
        start.remove_prefix(3);
    while (!start.empty() &&
           (start.front() == ' ' || start.front() == '\t' || start.front() == '\r' || start.front() == '\n'))
        start.remove_prefix(1);
    if (start.empty())
        throw EKMError("Die Datei ist leer.");
    if (start.substr(0, 5) == "%PDF-")
        throw EKMError("Die Datei ist ein PDF-Dokument, keine XRechnung (XML). Eine ZUGFeRD-Rechnung tr\xe4gt "
                       "ihre XML-Daten als Anhang des PDF.");
    // This signature opens files the message calls ZIP archives, which includes Office documents.
    if (start.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        throw EKMError("Die Datei ist ein ZIP-Archiv (oder ein Office-Dokument), keine XRechnung (XML).");
    // Content passes when it starts with '<', e.g. an XML declaration or the root element.
    if (start.front() != '<')
        throw EKMError("Die Datei ist kein XML-Dokument und damit keine XRechnung.");
}

} // namespace

Invoice readPreviewText(std::string_view xml)
{
    // Sizes in the message use integer division by 1024 * 1024, so they round down: a 5.9 MB file
    // shows as 5.
    if (xml.size() > kPreviewMaxFileSize)
        throw EKMError("Die Datei ist mit " + std::to_string(xml.size() / (1024 * 1024)) +
                       " MB gr\xf6\xdf"
                       "er als die Grenze der Vorschau von " +
                       std::to_string(kPreviewMaxFileSize / (1024 * 1024)) + " MB und wird nicht gelesen.");
    // Refuses common non-XML inputs with a specific message before the Qt parser runs.
    refuseNonXml(xml);
    UblReader reader(xml);
    return reader.read();
}

Invoice readPreviewFile(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // The name is built before the error test so that both messages can show it.
    const std::string name = cp1252FromPath(file);
    if (error)
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    // Checked before allocating, so an oversized file is never loaded; readPreviewText checks
    // again for its own callers.
    if (size > kPreviewMaxFileSize)
        throw EKMError("Die Datei " + name + " ist mit " + std::to_string(size / (1024 * 1024)) +
                       " MB gr\xf6\xdf"
                       "er als die Grenze der Vorschau von " +
                       std::to_string(kPreviewMaxFileSize / (1024 * 1024)) + " MB und wird nicht gelesen.");
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // The read fails if the file has become shorter than the size found above, and that is
    // reported as unreadable.
    if (!stream || !stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    return readPreviewText(bytes);
}
