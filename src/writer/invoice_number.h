#pragma once

#include <string>
#include <string_view>

// The number of leading characters to drop from invoice numbers, as text (Kalmora's setup value 15004);
// process-wide, set by the billing query of the order load and empty until it ran.
[[nodiscard]] std::string& InvoiceNumberPrefixLength();
// The integer that InvoiceNumberPrefixLength() holds, 0 when it holds none.
[[nodiscard]] int invoiceNumberPrefixCount();
// The invoice number as the invoice shows it: less the first invoiceNumberPrefixCount() characters, escaped
// (XMLText). When the prefix would leave nothing, the whole number is kept (the official rules reject an empty
// identifier); "" only when the whole number escapes to nothing.
[[nodiscard]] std::string invoiceNumberWithoutPrefix(std::string_view number);
