#pragma once

#include <string>
#include <vector>

#include "common/date_value.h"
#include "writer/xml_lines.h"

class TKMJSONObject;

// References to the earlier (advance) invoices of a final invoice: one "<cac:BillingReference>" block per row
// of the billing table, which the billing query of the order load fills (together with
// InvoiceNumberPrefixLength() of the header block). The writer itself never queries.

// One earlier invoice: Kalmora's invoice number ("ID_ORDER") and invoice date ("Date", 0 for none).
struct BillingRow
{
    std::string InvoiceNumber;
    TDateTime Date = 0;
};

// The billing table of the last billing query; process-wide, empty until the first query.
[[nodiscard]] std::vector<BillingRow>& billingTable();

// The invoice number as the reference shows it: "ID_ORDER" less the first invoiceNumberPrefixCount()
// characters, escaped. When the prefix would leave nothing, the whole number is kept (an empty identifier
// is rejected by the official rules); "" only for an empty "ID_ORDER".
[[nodiscard]] std::string billedInvoiceNumber(const std::string& invoiceNumber);

// Appends all billing reference blocks as one entry (blocks divided by an empty line, every line ending
// in CR LF) unless the table is empty, and sets billedInvoiceNumbers to the allowance text
// "<number> [dd.mm.yyyy] ..." (at most 200 characters). Rows without an invoice number are left out; a row
// without a date gets no "<cbc:IssueDate>" and no date in the text. Never throws for table content.
void appendBillingReferences(XmlLines& lines, TKMJSONObject& order, std::string& billedInvoiceNumbers);
