#include "common/error.h"
#include "received/received_invoice.h"

// A build without qpdf reads no hybrid PDFs.
EmbeddedInvoice extractEmbeddedInvoice(std::string_view)
{
    throw EKMError("Die Datei ist ein PDF-Dokument. Diese Ausgabe des Programms liest keine ZUGFeRD- oder "
                   "Factur-X-Rechnungen.");
}
