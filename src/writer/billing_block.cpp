/*
 * Turns the process-wide billing table into a single XmlLines entry of "<cac:BillingReference>"
 * blocks. Alongside, it builds the short text of billed numbers and German dates that the advance
 * allowance of the invoice uses. Each row's number loses its prefix through
 * invoiceNumberWithoutPrefix, and rows left with no number are skipped in both outputs.
 */
#include "writer/billing_block.h"

#include "rules/text_rules.h"
#include "writer/header_block.h"
#include "writer/invoice_number.h"
#include "writer/per_order_state.h"

namespace {

constexpr const char* kCrLf = "\r\n";
// Cap applied after trimText, so the leading blank that the first row's " " + number adds never
// counts toward it.
constexpr std::size_t kBilledNumbersLimit = 200;

std::string referenceBlock(const std::string& number, const std::string& isoDate)
{
    // Every line ends in CR LF here, so the whole set of blocks can be pushed as one text; the
    // date line is left out when isoDate is empty.
    std::string block = "<cac:BillingReference>\r\n"
                        "      <cac:InvoiceDocumentReference>\r\n"
                        "         <cbc:ID>" +
                        number + "</cbc:ID>\r\n";
    if (!isoDate.empty())
        block += "         <cbc:IssueDate>" + isoDate + "</cbc:IssueDate>\r\n";
    block += "      </cac:InvoiceDocumentReference>\r\n"
             "   </cac:BillingReference>\r\n";
    return block;
}

} // namespace

std::vector<BillingRow>& billingTable()
{
    return perOrderState().billingRows;
}

std::string billedInvoiceNumber(const std::string& invoiceNumber)
{
    return invoiceNumberWithoutPrefix(invoiceNumber);
}

void appendBillingReferences(XmlLines& lines, TKMJSONObject& /*order*/, std::string& billedInvoiceNumbers)
{
    billedInvoiceNumbers.clear();
    std::string collected;
    std::string separator;
    for (const BillingRow& row : billingTable()) {
        const std::string number = billedInvoiceNumber(row.InvoiceNumber);
        if (number.empty())
            continue;
        billedInvoiceNumbers += " " + number;
        std::string isoDate;
        if (row.Date != 0) {
            isoDate = XMLText(dateToXmlText(row.Date));
            billedInvoiceNumbers += " [" + dateToGermanText(row.Date) + "]";
        }
        // The separator is empty before the first block and CR LF after it; since each block
        // already ends in CR LF, this leaves one empty line between blocks.
        collected += separator + referenceBlock(number, isoDate);
        separator = kCrLf;
    }
    // Example: row "R1" with a date and row "R2" without one give " R1 [dd.mm.yyyy] R2", trimmed
    // to "R1 [dd.mm.yyyy] R2".
    billedInvoiceNumbers = ShortenText(trimText(billedInvoiceNumbers), kBilledNumbersLimit);
    if (!collected.empty())
        lines.push_back(collected);
}
