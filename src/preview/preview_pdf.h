#pragma once

#include <string>

#include "invoice/invoice_model.h"

struct PreviewPdfOptions
{
    std::string invoiceFileName; // UTF-8, shown in the footer of every page
    std::string previewDate;     // UTF-8 ("dd.mm.yyyy"), shown in the footer
};

// The preview page as a PDF (the bytes of the file): A4, the positions table's header repeated on every page
// it continues on, "Seite n von m" with the file name and the date in the footer, fonts embedded, text
// selectable. Made with Qt Gui (QTextDocument and QPdfWriter): needs a QGuiApplication (the offscreen
// platform serves). Raises EKMError when the PDF cannot be made.
[[nodiscard]] std::string previewPdf(const Invoice& invoice, const PreviewPdfOptions& options);
