#pragma once

#include <string>
#include <vector>

#include "invoice/invoice_checks.h"
#include "received/received_invoice.h"

// What the viewer window shows of a received invoice besides its page, decided without a screen: the title, the
// checks in the order a receiver reads them, the attachments with the names they are saved under, and which
// actions the file allows. The window only copies this to its widgets.

struct ReceivedAttachmentRow
{
    std::size_t index = 0; // in Invoice::attachments
    std::string label;     // shown in the list (UTF-8)
    std::string savedName; // the cleaned file name in the temporary folder (UTF-8), empty when not embedded
    bool openable = false; // embedded, intact, and of a kind the desktop opens without running anything
};

struct ReceivedView
{
    std::string title;                // "Rechnung 4711" (UTF-8)
    std::vector<InvoiceCheck> checks; // findings first, then notes
    std::string notice;               // about the PDF's invoice files (Windows-1252)
    std::vector<ReceivedAttachmentRow> attachments;
    bool pdf = false;             // "PDF öffnen" and "Rechnungsdaten speichern …" apply
    std::string suggestedXmlName; // for "Rechnungsdaten speichern …" (UTF-8)
};

[[nodiscard]] ReceivedView receivedView(const ReceivedInvoice& received, std::vector<InvoiceCheck> checks);

// A file name from the invoice that cannot leave its folder nor name a device: only its last path part, reserved
// characters as "_", no trailing dots or spaces, a device name of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// with or without extension) with "_" in front; an empty name becomes "anlage-<n>" (n = index + 1). UTF-8.
[[nodiscard]] std::string cleanAttachmentName(const std::string& utf8, std::size_t index);

// True for names whose kind the desktop shows as a document (PDF, images, office files, text), never runs.
[[nodiscard]] bool isDocumentName(const std::string& utf8);
