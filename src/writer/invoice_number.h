#pragma once

#include <string>

// The number of leading characters to drop from invoice numbers, as text (Kalmora's setup value 15004);
// process-wide, set by the billing query of the order load and empty until it ran.
[[nodiscard]] std::string& InvoiceNumberPrefixLength();
// The integer that InvoiceNumberPrefixLength() holds, 0 when it holds none.
[[nodiscard]] int InvoiceNumberPrefixCount();
