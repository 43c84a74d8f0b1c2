#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "invoice/invoice_model.h"
#include "preview/invoice_reader.h"

class QXmlStreamReader;

// What the readers of e-invoices share (inside the preview library; Qt Core in its interface): the refusals of input that is no XML invoice, named in German
// (Windows-1252, raised as EKMError), and the decoding of an embedded document.

// Raises when bytes are above the size limit, empty, a PDF, a ZIP archive or no XML at all.
void refuseNonXmlInvoice(std::string_view bytes);

// Raises the refusal of a document type declaration.
[[noreturn]] void failDoctype();

// Raises the refusal of XML that is not well-formed, naming the reader's line and column.
[[noreturn]] void failNotWellFormed(const QXmlStreamReader& xml);

// The message of a file above the size limit (name empty: "Die Datei").
[[nodiscard]] std::string oversizeMessage(const std::string& name, std::uintmax_t size);

// Fills the embedded content of an attachment from base64 text (broken into lines or not); content that is no
// valid base64 marks the attachment damaged and leaves its data empty.
void decodeEmbedded(InvoiceAttachment& attachment, const QString& base64);
