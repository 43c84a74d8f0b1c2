#pragma once

#include <optional>

// The preview of xrechnung-cli: an XRechnung file, or the invoice of an order that is not written, as an HTML
// page or a PDF.
//
//   xrechnung-cli --preview <invoice.xml> <out.html|out.pdf>
//   xrechnung-cli --db <database folder> --order <order file> --preview <out.html|out.pdf>
//   xrechnung-cli --host --preview <out.html|out.pdf>
//
// The format follows the extension of the output. Nothing but the output file is written.

// The exit code of a preview call, or nothing when the arguments ask for no preview.
[[nodiscard]] std::optional<int> runPreviewCommand(int argc, char** argv);

// The usage lines of the preview.
[[nodiscard]] const char* previewUsage();
