/*
 * Derives what the viewer shows of a received invoice without touching a screen. receivedView sets
 * the title, orders the checks and builds one row per attachment. It uses cleanAttachmentName for
 * every name that is written to disk, and isDocumentName to decide which saved files may be
 * opened.
 */
#include "received/received_view.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isDeviceName(const std::string& name)
{
    // Windows takes these names as devices whatever the extension.
    std::string stem = lower(name.substr(0, name.find('.')));
    while (!stem.empty() && (stem.back() == ' '))
        stem.pop_back();
    static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* device : kDevices)
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

} // namespace

std::string cleanAttachmentName(const std::string& utf8, std::size_t index)
{
    std::string name = utf8;
    const auto separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name = name.substr(separator + 1);
    // Bytes of 0x80 and above are kept, so UTF-8 letters survive; control bytes and reserved
    // characters become "_".
    for (char& c : name)
        if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // Trailing dots and spaces go first, then leading spaces: "..." at index 2 ends empty and
    // becomes "anlage-3".
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    if (name.empty())
        return "anlage-" + std::to_string(index + 1);
    // The device check follows the trimming, so "nul." is seen as "nul" and saved as "_nul".
    if (isDeviceName(name))
        name = "_" + name;
    return name;
}

bool isDocumentName(const std::string& utf8)
{
    const auto dot = utf8.rfind('.');
    if (dot == std::string::npos)
        return false;
    static const char* const kDocuments[] = {"pdf", "png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp",
                                             "csv", "txt", "xml", "xlsx", "xls", "ods", "odt",  "docx"};
    // Only the text after the last dot counts, lowercased: "Scan.PDF" is a document, while
    // "a.pdf.exe" is not.
    const std::string extension = lower(utf8.substr(dot + 1));
    return std::any_of(std::begin(kDocuments), std::end(kDocuments),
                       [&](const char* known) { return extension == known; });
}

ReceivedView receivedView(const ReceivedInvoice& received, std::vector<InvoiceCheck> checks)
{
    const Invoice& inv = received.invoice;
    ReceivedView view;
    view.title = (inv.creditNote ? "Gutschrift " : "Rechnung ") + inv.number;
    // stable_partition keeps the original order within the findings and within the notes.
    std::stable_partition(checks.begin(), checks.end(), [](const InvoiceCheck& c) { return c.finding; });
    view.checks = std::move(checks);
    view.notice = received.notice;
    view.pdf = received.pdf;
    view.suggestedXmlName =
        received.embeddedName.empty() ? "rechnung.xml" : cleanAttachmentName(received.embeddedName, 0);
    for (std::size_t i = 0; i < inv.attachments.size(); ++i) {
        const InvoiceAttachment& a = inv.attachments[i];
        ReceivedAttachmentRow row;
        row.index = i;
        // The listed name falls back from file name to ID to URI, while the saved name below falls
        // back only to the ID.
        const std::string name = !a.fileName.empty() ? a.fileName : !a.id.empty() ? a.id : a.uri;
        row.label = name + (a.description.empty() ? "" : " \xe2\x80\x93 " + a.description) +
                    (a.embedded      ? (a.damaged ? " (besch\xc3\xa4"
                                                    "digt)"
                                                  : "")
                     : a.uri.empty() ? ""
                                     : " (extern: " + a.uri + ")");
        if (a.embedded) {
            row.savedName = cleanAttachmentName(a.fileName.empty() ? a.id : a.fileName, i);
            // Rows that are not embedded keep an empty saved name and are never openable.
            row.openable = !a.damaged && isDocumentName(row.savedName);
        }
        view.attachments.push_back(std::move(row));
    }
    return view;
}
