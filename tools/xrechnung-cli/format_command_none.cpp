/*
 * Provides the format commands for a build that writes only XRechnung UBL. Any other format and
 * every --convert call are refused with one message, and no Qt application is ever created.
 */
#include "format_command.h"

#include <iostream>
#include <optional>
#include <string>

#include "console_text.h"

namespace {

constexpr const char* kNotIncluded = "Andere Formate als XRechnung (UBL) sind in dieser Ausgabe des Programms nicht "
                                     "enthalten.";

} // namespace

bool chooseInvoiceFormat(OrderSession&, InvoiceFormat format, std::string& refusal)
{
    if (format == InvoiceFormat::XRechnungUbl)
        return true;
    refusal = kNotIncluded;
    return false;
}

// Without PDF output no Qt application is needed, so fn runs directly.
int withFormatApplication(InvoiceFormat, char*, int (*fn)(void*), void* context)
{
    return fn(context);
}

std::optional<int> runConvertCommand(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != "--convert")
        return std::nullopt;
    std::cerr << consoleText(kNotIncluded) << '\n';
    return 1;
}

const char* formatUsage()
{
    return "  --format         xrechnung-ubl (the only format of this build)\n";
}
