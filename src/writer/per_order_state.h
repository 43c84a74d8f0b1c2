#pragma once

#include <string>
#include <vector>

#include "writer/billing_block.h"
#include "writer/tax_totals.h"

// The writer's process-wide state of one order, in one place: each such value is a member here (its accessor
// elsewhere returns the member), so resetPerOrderState puts every one back, including the next one added. The
// check table belongs to the field rules below the writer; resetPerOrderState puts it back as well.
struct PerOrderState
{
    std::vector<BillingRow> billingRows;   // billingTable()
    std::string invoiceNumberPrefixLength; // InvoiceNumberPrefixLength()
    TAdvancePayment advancePayment;        // AdvancePayment()
};

// The one PerOrderState of the process, made on first use.
[[nodiscard]] PerOrderState& perOrderState();

// Puts the process-wide state of one order back to that of a fresh process: the current order document of the
// model, the check table of the field rules and the writer's PerOrderState (the billing table with the invoice number's
// prefix length, the advance-payment record).
void resetPerOrderState();
