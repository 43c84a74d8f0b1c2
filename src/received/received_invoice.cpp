/*
 * Reads a received e-invoice from a file or from bytes. readReceivedFile reads the bytes under a
 * size limit. readReceivedBytes then sends a PDF through extractEmbeddedInvoice and takes anything
 * else as XML. Either way, the model and the syntax are read from the resulting XML, which is kept
 * in the result.
 */
#include "received/received_invoice.h"

#include <fstream>
#include <system_error>

#include "common/error.h"
#include "common/file_routines.h"
#include "common/local_clock.h"
#include "preview/invoice_reader.h"

bool isPdfBytes(std::string_view bytes)
{
    // Readers accept the header within the first kilobyte.
    return bytes.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

ReceivedInvoice readReceivedBytes(std::string bytes)
{
    ReceivedInvoice received;
    // A PDF without an embedded invoice raises inside extractEmbeddedInvoice, so received.pdf is
    // set only once the XML is out.
    if (isPdfBytes(bytes)) {
        EmbeddedInvoice embedded = extractEmbeddedInvoice(bytes);
        received.pdf = true;
        received.embeddedName = std::move(embedded.fileName);
        received.notice = std::move(embedded.notice);
        received.xml = std::move(embedded.xml);
    } else {
        received.xml = std::move(bytes);
    }
    received.invoice = readInvoiceText(received.xml);
    received.syntax = invoiceSyntax(received.xml);
    return received;
}

std::string readReceivedFileBytes(const std::filesystem::path& file)
{
    std::error_code error;
    // The size is checked before the file is opened, so an oversized file is never read into
    // memory.
    const auto size = std::filesystem::file_size(file, error);
    const std::string name = cp1252FromPath(file);
    if (error)
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    if (size > kReceivedMaxFileSize)
        throw EKMError("Die Datei " + name + " ist mit " + std::to_string(size / (1024 * 1024)) +
                       " MB gr\xf6\xdf"
                       "er als die Grenze von " +
                       std::to_string(kReceivedMaxFileSize / (1024 * 1024)) + " MB und wird nicht gelesen.");
    std::ifstream stream(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!stream || !stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EKMError("Die Datei " + name + " kann nicht gelesen werden.");
    return bytes;
}

ReceivedInvoice readReceivedFile(const std::filesystem::path& file)
{
    return readReceivedBytes(readReceivedFileBytes(file));
}

std::vector<InvoiceCheck> checkReceivedToday(const Invoice& invoice)
{
    return checkReceivedInvoice(invoice, dateToXmlText(nowLocal()));
}
