#include "writer/invoice_number.h"

#include <charconv>

#include "writer/text_rules.h"

std::string& InvoiceNumberPrefixLength()
{
    static std::string prefixLength;
    return prefixLength;
}

int InvoiceNumberPrefixCount()
{
    const std::string text = TrimText(InvoiceNumberPrefixLength());
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}
