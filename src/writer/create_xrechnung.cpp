#include "writer/create_xrechnung.h"

#include <cstdint>

#include "common/encoding.h"
#include "common/error.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "writer/attachments_block.h"
#include "writer/billing_block.h"
#include "writer/code_tables.h"
#include "writer/header_block.h"
#include "writer/invoice_lines.h"
#include "writer/parties_block.h"
#include "writer/tax_totals.h"
#include "writer/text_rules.h"

namespace {

void appendHead(std::vector<std::string>& lines)
{
    lines.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    lines.push_back("<ns0:Invoice xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
                    "CommonAggregateComponents-2\"");
    lines.push_back("xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"");
    lines.push_back("xmlns:cec=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\"");
    lines.push_back("xmlns:ns0=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">");
    lines.push_back("<cbc:CustomizationID>" + std::string(kCustomizationID) + "</cbc:CustomizationID>");
    lines.push_back("<cbc:ProfileID>" + std::string(kProfileID) + "</cbc:ProfileID>");
}

} // namespace

bool CreateXRechnung(TKMJSONObject& order, TSelfSetup& seller, TCustomerSetup& customer,
                     std::vector<std::string>& lines, const std::string& attachmentFolder)
{
    lines.clear();
    if (!order.IsValid())
        throw EKMError("KMJSONObject.KMJSONValid: false");
    if (!order.Document()["NettoPrices"].AsBoolean())
        throw EKMError("Es werden nur Auftr\xe4ge in Netto unterst\xfctzt.");

    // About forty lines per position; reserving them spares the list its growth copies.
    lines.reserve(256 + 40 * order.Parts()->Count());
    appendHead(lines);
    NormalizeParts(order);
    const TTaxCode taxCode = ExemptionChoice(order, customer.Tax0CodeID);

    AppendInvoiceIdAndDates(lines, order);
    AppendInvoiceTypeCode(lines, order);
    AppendInvoiceNote(lines, order);
    lines.push_back("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode> ");
    AppendBuyerReference(lines, customer);
    AppendInvoicePeriod(lines, customer);
    AppendOrderReference(lines, customer);
    std::string billedInvoiceNumbers;
    appendBillingReferences(lines, order, billedInvoiceNumbers);
    AppendOriginatorReference(lines, customer);
    AppendContractReference(lines, customer);
    AppendAttachmentBlocks(lines, customer.Attachments, attachmentFolder);
    AppendProjectReference(lines, customer);

    lines.push_back(" <cac:AccountingSupplierParty>");
    lines.push_back(" <cac:Party>");
    AppendSellerParty(lines, seller, customer);
    lines.push_back(" </cac:Party>");
    lines.push_back(" </cac:AccountingSupplierParty>");

    lines.push_back(" <cac:AccountingCustomerParty>");
    lines.push_back(" <cac:Party>");
    AppendBuyerParty(lines, order, seller, customer, taxCode);
    lines.push_back(" </cac:Party>");
    lines.push_back(" </cac:AccountingCustomerParty>");

    AppendDelivery(lines, order, customer, taxCode);

    lines.push_back(" <cac:PaymentMeans>");
    lines.push_back("    <cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>");
    AppendPaymentId(lines, order);
    lines.push_back("  <cac:PayeeFinancialAccount>");
    AppendPayeeAccount(lines, seller);
    lines.push_back(" <cac:FinancialInstitutionBranch>");
    AppendPayeeBranch(lines, seller);
    lines.push_back(" </cac:FinancialInstitutionBranch>");
    lines.push_back(" </cac:PayeeFinancialAccount>");
    lines.push_back(" </cac:PaymentMeans>");

    lines.push_back(" <cac:PaymentTerms>");
    AppendPaymentTermsNote(lines, order);
    lines.push_back(" </cac:PaymentTerms>");

    AppendAdvanceAllowance(lines, order, taxCode, billedInvoiceNumbers);
    AppendTaxTotals(lines, order, taxCode);
    AppendInvoiceLines(lines, order, taxCode);
    lines.push_back("</ns0:Invoice>");

    ConvertLinesToUtf8(lines);
    return true;
}

namespace {

// What the conversion needs to know of one entry, found in a single pass over its bytes.
struct EntryShape
{
    std::size_t lineCount = 1; // physical lines once the entry is followed by CR LF
    bool ascii = true;
};

EntryShape shapeOf(const std::string& entry)
{
    EntryShape shape;
    const char* p = entry.data();
    const char* const end = p + entry.size();
    for (; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte > '\r')
            shape.ascii = shape.ascii && byte < 0x80;
        else if (byte == '\n')
            ++shape.lineCount;
        else if (byte == '\r') {
            ++shape.lineCount;
            if (p + 1 != end && p[1] == '\n')
                ++p;
        }
    }
    return shape;
}

} // namespace

void ConvertLinesToUtf8(std::vector<std::string>& lines)
{
    // Works entry by entry and in place: every entry ends with CR LF in the joined text, so no line
    // break spans two entries. The list is first grown to its final length; then, from the last entry
    // to the first, each entry is moved (plain ASCII) or converted and split into its final slots, which
    // never lie before its own. Nothing but the longest entry exists twice at any time.
    const std::size_t count = lines.size();
    // One byte per entry spares the second scan of the plain entries, nearly all of them.
    std::vector<std::uint8_t> plain(count);
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const EntryShape shape = shapeOf(lines[i]);
        plain[i] = shape.ascii && shape.lineCount == 1;
        total += shape.lineCount;
    }
    std::size_t target = total;
    lines.resize(total);
    for (std::size_t i = count; i-- > 0;) {
        if (plain[i]) {
            if (--target != i)
                lines[target] = std::move(lines[i]);
            continue;
        }
        const EntryShape shape = shapeOf(lines[i]);
        // ASCII text (embedded attachments are) is already UTF-8.
        std::string utf8 = shape.ascii ? std::move(lines[i]) : toUtf8FromCp1252(lines[i]);
        std::string().swap(lines[i]);
        // The entry's lines go straight into their final slots [base, target): they lie at or after its
        // own slot, and every later entry already sits beyond them.
        const std::size_t base = target - shape.lineCount;
        std::size_t slot = base;
        std::size_t start = 0;
        for (std::size_t j = 0; j < utf8.size(); ++j) {
            if (utf8[j] != '\r' && utf8[j] != '\n')
                continue;
            lines[slot++].assign(utf8, start, j - start);
            if (utf8[j] == '\r' && j + 1 < utf8.size() && utf8[j + 1] == '\n')
                ++j;
            start = j + 1;
        }
        // The CR LF that the joined text puts after every entry ends its last line.
        if (start == 0)
            lines[slot] = std::move(utf8);
        else
            lines[slot].assign(utf8, start, utf8.size() - start);
        target = base;
    }
}

std::string InvoiceFileText(const std::vector<std::string>& lines)
{
    std::size_t size = 0;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string InvoiceFileName(const TKMJSONObject& order)
{
    if (!order.IsValid())
        throw EKMError("KMJSONObject.KMJSONValid: false");
    const std::string joined = (*order.Order())["PrintName"].AsText() + " " + (*order.Order())["PrintUID"].AsText() +
                               " " + (*order.Adress())["adresssmart"].AsText();
    std::string cleaned;
    for (const char c : joined) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 1 && byte <= 31) || std::string_view("\\?|><:/*\"").find(c) != std::string_view::npos)
            continue;
        cleaned += c;
    }
    std::string name = "xrechnung-" + TrimText(cleaned) + ".xml";
    for (auto& c : name)
        if (c == ' ')
            c = '-';
    return SafeFileName(cp1252LowerCase(name));
}
