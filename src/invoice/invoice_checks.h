#pragma once

#include <string>
#include <vector>

#include "invoice/invoice_model.h"

// What the receiver of an e-invoice must check, over the invoice model: findings (a term EN 16931 requires is
// missing, BR-01 to BR-16; the sums do not add up to the cent; an amount is no number; an IBAN's check digits
// are wrong) and notes (the due date has passed, the document is a credit note, the Leitweg-ID's check digits
// do not match). Each text is plain German (Windows-1252) and names the values. Never raises.

struct InvoiceCheck
{
    bool finding = true; // false: a note, which does not make the invoice faulty
    std::string rule;    // the business rule or term, "BR-01", "BR-CO-10", "BT-84", ...
    std::string text;
};

// today: yyyy-mm-dd, for the due date.
[[nodiscard]] std::vector<InvoiceCheck> checkReceivedInvoice(const Invoice& invoice, const std::string& today);

// The number of findings (not notes) among checks.
[[nodiscard]] std::size_t findingCount(const std::vector<InvoiceCheck>& checks);
