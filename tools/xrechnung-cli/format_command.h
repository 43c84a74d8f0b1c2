#pragma once

#include <optional>
#include <string>

#include "syntax/invoice_format.h"

class OrderSession;

// The formats of xrechnung-cli: --format for the order's invoice, and the conversion of any e-invoice file.
//
//   xrechnung-cli --convert <in.xml|in.pdf> <out> --to xrechnung-ubl|xrechnung-cii|zugferd|zugferd-xrechnung
//
// The output file is replaced only when the new one is complete.

// Makes the session write the format; false (with the message in refusal, Windows-1252) when this build cannot.
[[nodiscard]] bool chooseInvoiceFormat(OrderSession& session, InvoiceFormat format, std::string& refusal);

// The exit code of a conversion call, or nothing when the arguments ask for none.
[[nodiscard]] std::optional<int> runConvertCommand(int argc, char** argv);

// The usage lines of --format and --convert.
[[nodiscard]] const char* formatUsage();

// Runs fn with a Qt Gui application where a format needs one (the PDF is drawn with Qt Gui), or plainly.
int withFormatApplication(InvoiceFormat format, char* program, int (*fn)(void*), void* context);
