#include "writer/create_xrechnung.h"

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
    AppendBillingReferences(lines, order, billedInvoiceNumbers);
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

void ConvertLinesToUtf8(std::vector<std::string>& lines)
{
    // Entry by entry instead of one joined text: every entry ends with CR LF in the joined text, so no
    // line break spans two entries, and the peak memory stays near twice the document.
    std::vector<std::string> result;
    result.reserve(lines.size() + lines.size() / 4);
    for (auto& entry : lines) {
        const std::string utf8 = toUtf8FromCp1252(entry);
        std::string().swap(entry);
        std::size_t start = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] != '\r' && utf8[i] != '\n')
                continue;
            result.emplace_back(utf8, start, i - start);
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        // The CR LF that the joined text puts after every entry ends its last line.
        result.emplace_back(utf8, start, utf8.size() - start);
    }
    lines = std::move(result);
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
