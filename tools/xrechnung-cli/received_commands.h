#pragma once

#include <optional>

// What xrechnung-cli does with an e-invoice that arrived (UBL, CII or a hybrid PDF):
//
//   xrechnung-cli --extract <invoice.pdf> <out.xml>   the invoice file inside a hybrid PDF, byte for byte
//   xrechnung-cli --check <invoice>                   the receiver's findings and notes; exit 0 without
//                                                     findings, 1 with some or when the file cannot be read

// The exit code of such a call, or nothing when the arguments ask for neither.
[[nodiscard]] std::optional<int> runReceivedCommand(int argc, char** argv);

// The usage lines of these commands.
[[nodiscard]] const char* receivedUsage();
