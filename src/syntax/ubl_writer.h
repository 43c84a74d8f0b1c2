#pragma once

#include <string>
#include <string_view>

#include "invoice/invoice_model.h"

// The invoice as a UBL 2.1 Invoice (UTF-8) with customizationId as BT-24: for an invoice that arrived in another
// syntax. Sub-lines become the extension's SubInvoiceLine; a credit note is an Invoice with its type code (381).
// Every term of the model has its place in UBL; nothing is refused.
[[nodiscard]] std::string writeUblInvoice(const Invoice& invoice, std::string_view customizationId);
