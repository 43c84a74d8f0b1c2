/*
 * Reads the per-order prefix length text and strips that many leading characters from invoice
 * numbers before escaping them for the XML.
 */
#include "writer/invoice_number.h"

#include "common/number_parse.h"
#include "rules/text_rules.h"
#include "writer/per_order_state.h"

std::string& InvoiceNumberPrefixLength()
{
    return perOrderState().invoiceNumberPrefixLength;
}

int invoiceNumberPrefixCount()
{
    return wholeNumber<int>(trimText(InvoiceNumberPrefixLength())).value_or(0);
}

std::string invoiceNumberWithoutPrefix(std::string_view number)
{
    const int prefix = invoiceNumberPrefixCount();
    std::string_view rest = number;
    // The prefix is dropped only when it is shorter than the number: prefix 3 turns "RE-1001" into
    // "1001", while prefix 7 leaves "RE-1001" whole.
    if (prefix > 0 && static_cast<std::size_t>(prefix) < number.size())
        rest = number.substr(static_cast<std::size_t>(prefix));
    std::string escaped = XMLText(rest);
    // Dropping the prefix may leave only blanks; an empty identifier would make the invoice invalid.
    if (escaped.empty())
        escaped = XMLText(number);
    return escaped;
}
