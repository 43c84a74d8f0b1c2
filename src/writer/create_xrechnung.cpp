/*
 * Builds a whole XRechnung invoice for an order as UBL XML lines. CreateXRechnung checks the
 * order, then calls the block writers in the fixed order their elements take in the document,
 * pushing the wrapping elements itself, and converts the lines to UTF-8 once at the end. The
 * billing step must run before the advance allowance, because it fills billedInvoiceNumbers for
 * it. The attachment step may rewrite customer.Attachments and tidy the attachment folder.
 * invoiceFileText returns the finished text, and invoiceFileName returns a lower-cased, safe file
 * name built from the order.
 */
#include "writer/create_xrechnung.h"

#include <cstdint>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "common/error.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/check_table.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "writer/attachments_block.h"
#include "writer/billing_block.h"
#include "writer/header_block.h"
#include "writer/invoice_lines.h"
#include "writer/invoice_number.h"
#include "writer/parties_block.h"
#include "writer/tax_totals.h"

namespace {

// Opens the document: declaration, root element with its four namespace prefixes, then the
// customization and profile identifiers.
void appendHead(XmlLines& lines)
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

bool CreateXRechnung(TKMJSONObject& order, TSelfSetup& seller, TCustomerSetup& customer, XmlLines& lines,
                     const std::string& attachmentFolder, AttachmentTidy tidy)
{
    // Drops any earlier invoice from lines, and sets convertOnAppend before the first push so that
    // it applies to every line.
    lines.clear();
    lines.convertOnAppend();
    if (!order.IsValid())
        throw EKMError("KMJSONObject.KMJSONValid: false");
    // The lines and the tax breakdown both take "Total" as the net amount; the order object's own
    // "NettoPrices" must say so as well, or gross totals would be booked as net ones.
    if (!order.Document()["NettoPrices"].asBoolean() || !(*order.Order())["NettoPrices"].asBoolean())
        throw EKMError("Es werden nur Aufträge in Netto unterstützt."_cp1252);
    checkHasPositionLines(order);

    // About forty lines of some thirty bytes per position; reserving them spares the list its growth copies.
    const std::size_t expectedLines = 256 + 40 * order.Parts()->count();
    // Example: 10 positions give 256 + 400 = 656 lines and 32 * 656 = 20,992 bytes reserved.
    lines.reserve(expectedLines, 32 * expectedLines);
    appendHead(lines);
    // normalizeParts runs before exemptionChoice and every block writer, so all of them see the
    // normalized positions; taxCode is chosen once and passed to buyer, delivery, allowance,
    // totals and lines alike.
    normalizeParts(order);
    const TTaxCode taxCode = exemptionChoice(order, customer.Tax0CodeID);

    appendInvoiceIdAndDates(lines, order);
    appendInvoiceTypeCode(lines, order);
    appendInvoiceNote(lines, order);
    lines.push_back("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode> ");
    appendBuyerReference(lines, customer);
    appendInvoicePeriod(lines, customer);
    appendOrderReference(lines, customer);
    std::string billedInvoiceNumbers;
    // billedInvoiceNumbers is filled here and read by appendAdvanceAllowance far below, so these
    // two calls must keep their order.
    appendBillingReferences(lines, order, billedInvoiceNumbers);
    appendOriginatorReference(lines, customer);
    appendContractReference(lines, customer);
    // May raise EKMError for vanished, oversized or too many attachments, and may rewrite
    // customer.Attachments and delete unlisted files (per tidy) before the parties are written.
    appendAttachmentBlocks(lines, customer.Attachments, attachmentFolder, tidy);
    appendProjectReference(lines, customer);

    lines.push_back(" <cac:AccountingSupplierParty>");
    lines.push_back(" <cac:Party>");
    appendSellerParty(lines, seller, customer);
    lines.push_back(" </cac:Party>");
    lines.push_back(" </cac:AccountingSupplierParty>");

    lines.push_back(" <cac:AccountingCustomerParty>");
    lines.push_back(" <cac:Party>");
    appendBuyerParty(lines, order, seller, customer, taxCode);
    lines.push_back(" </cac:Party>");
    lines.push_back(" </cac:AccountingCustomerParty>");

    appendDelivery(lines, order, customer, taxCode);

    lines.push_back(" <cac:PaymentMeans>");
    lines.push_back("    <cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>");
    appendPaymentId(lines, order);
    lines.push_back("  <cac:PayeeFinancialAccount>");
    appendPayeeAccount(lines, seller);
    lines.push_back(" <cac:FinancialInstitutionBranch>");
    appendPayeeBranch(lines, seller);
    lines.push_back(" </cac:FinancialInstitutionBranch>");
    lines.push_back(" </cac:PayeeFinancialAccount>");
    lines.push_back(" </cac:PaymentMeans>");

    lines.push_back(" <cac:PaymentTerms>");
    appendPaymentTermsNote(lines, order);
    lines.push_back(" </cac:PaymentTerms>");

    appendAdvanceAllowance(lines, order, taxCode, billedInvoiceNumbers);
    appendTaxTotals(lines, order, taxCode);
    appendInvoiceLines(lines, order, taxCode);
    lines.push_back("</ns0:Invoice>");

    // The return value is always true: every failure above leaves by an exception.
    convertLinesToUtf8(lines);
    return true;
}

void convertLinesToUtf8(XmlLines& lines)
{
    lines.convertToUtf8();
}

std::string invoiceFileText(const XmlLines& lines)
{
    return lines.text();
}

std::string invoiceFileName(const TKMJSONObject& order)
{
    if (!order.IsValid())
        throw EKMError("KMJSONObject.KMJSONValid: false");
    // Example: PrintName "Rechnung", PrintUID "123" and adresssmart "Müller GmbH" give
    // "xrechnung-Rechnung 123 Müller GmbH.xml". Blanks become "-", then the name is lower-cased,
    // and SafeFileName turns "ü" into "-", giving "xrechnung-rechnung-123-m-ller-gmbh.xml".
    const std::string joined = (*order.Order())["PrintName"].asText() + " " + (*order.Order())["PrintUID"].asText() +
                               " " + (*order.Adress())["adresssmart"].asText();
    std::string cleaned;
    for (const char c : joined) {
        const auto byte = static_cast<unsigned char>(c);
        // Drops control bytes 1 to 31 and the characters Windows forbids in file names; a zero
        // byte passes here, but SafeFileName later turns it into "-".
        if ((byte >= 1 && byte <= 31) || std::string_view("\\?|><:/*\"").find(c) != std::string_view::npos)
            continue;
        cleaned += c;
    }
    std::string name = "xrechnung-" + trimText(cleaned) + ".xml";
    for (auto& c : name)
        if (c == ' ')
            c = '-';
    return SafeFileName(cp1252LowerCase(name));
}
