/*
 * Checks raw input bytes and XML reader state for things that cannot be an XML invoice, and raises
 * EKMError with a German message that names the problem. refuseNonXmlInvoice looks only at the
 * size and the first bytes, so it can run before any parsing. Readers call failDoctype and
 * failNotWellFormed while parsing. decodeEmbedded turns base64 attachment text into the model's
 * bytes.
 */
#include "preview/xml_input.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include "common/error.h"

void refuseNonXmlInvoice(std::string_view bytes)
{
    // Size is checked first, so an oversized file is refused before its content is looked at. The
    // empty name makes the message begin with "Die Datei".
    if (bytes.size() > kInvoiceMaxFileSize)
        throw EKMError(oversizeMessage({}, bytes.size()));
    std::string_view start = bytes;
    // A UTF-8 byte order mark and then leading spaces, tabs and line breaks are skipped. Input
    // that begins with a BOM, a newline and then '<' passes.
    if (start.substr(0, 3) == "\xEF\xBB\xBF")
        start.remove_prefix(3);
    while (!start.empty() &&
           (start.front() == ' ' || start.front() == '\t' || start.front() == '\r' || start.front() == '\n'))
        start.remove_prefix(1);
    // Input that holds only a BOM or whitespace counts as empty.
    if (start.empty())
        throw EKMError("Die Datei ist leer.");
    if (start.substr(0, 5) == "%PDF-")
        throw EKMError("Die Datei ist ein PDF-Dokument, keine XRechnung (XML). Eine ZUGFeRD-Rechnung tr\xe4gt "
                       "ihre XML-Daten als Anhang des PDF.");
    if (start.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        throw EKMError("Die Datei ist ein ZIP-Archiv (oder ein Office-Dokument), keine XRechnung (XML).");
    // Anything not starting with '<' is refused here. Input that starts with '<' is left to the
    // XML reader, which judges whether it is well-formed.
    if (start.front() != '<')
        throw EKMError("Die Datei ist kein XML-Dokument und damit keine XRechnung.");
}

void failDoctype()
{
    throw EKMError("Die Datei enth\xe4lt eine Dokumenttypdeklaration (DOCTYPE). Solche Dateien werden aus "
                   "Sicherheitsgr\xfcnden nicht gelesen; eine XRechnung hat keine.");
}

void failNotWellFormed(const QXmlStreamReader& xml)
{
    throw EKMError("Die Datei ist kein wohlgeformtes XML-Dokument (Fehler in Zeile " +
                   std::to_string(xml.lineNumber()) + ", Spalte " + std::to_string(xml.columnNumber()) + ").");
}

std::string oversizeMessage(const std::string& name, std::uintmax_t size)
{
    return (name.empty() ? std::string("Die Datei") : "Die Datei " + name) + " ist mit " +
           std::to_string(size / (1024 * 1024)) +
           " MB gr\xf6\xdf"
           "er als die Grenze der Vorschau von " +
           std::to_string(kInvoiceMaxFileSize / (1024 * 1024)) + " MB und wird nicht gelesen.";
}

void decodeEmbedded(InvoiceAttachment& attachment, const QString& base64)
{
    // Base64 in XML may be broken into lines; anything else that is not base64 marks the content damaged.
    QByteArray encoded = base64.toLatin1();
    // Whitespace is stripped before decoding, so line breaks do not count as errors and the length
    // check below sees only base64 characters.
    encoded.replace(' ', QByteArray()).replace('\t', QByteArray()).replace('\r', QByteArray());
    encoded.replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    attachment.embedded = true;
    // The content is also marked damaged when the stripped length is not a multiple of four, for
    // example 6 characters, even if the decoder accepted it.
    attachment.damaged = !decoded || (encoded.size() % 4) != 0;
    // The data is assigned only when the content is intact.
    if (!attachment.damaged)
        attachment.data.assign(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
}
