#include "writer/attachments_block.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "rules/text_rules.h"

namespace {

void appendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Megabytes of attachments go through here: encoded in chunks on the stack and appended, so the target
    // is neither zero-filled first nor grown step by step.
    constexpr std::size_t kChunk = 3 * 1024;
    char buffer[kChunk / 3 * 4];
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (bytes.size() - i >= 3) {
        const std::size_t end = i + std::min(kChunk, (bytes.size() - i) / 3 * 3);
        char* to = buffer;
        for (; i < end; i += 3, to += 4) {
            const unsigned v = (unsigned{from[i]} << 16) | (unsigned{from[i + 1]} << 8) | from[i + 2];
            to[0] = kAlphabet[(v >> 18) & 63];
            to[1] = kAlphabet[(v >> 12) & 63];
            to[2] = kAlphabet[(v >> 6) & 63];
            to[3] = kAlphabet[v & 63];
        }
        out.append(buffer, static_cast<std::size_t>(to - buffer));
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0)
        return;
    const unsigned v = (unsigned{from[i]} << 16) | (rest == 2 ? unsigned{from[i + 1]} << 8 : 0u);
    const char tail[4] = {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63],
                          rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
    out.append(tail, 4);
}

// Embedded files are read once, without the retries of the settings files.
std::string readEmbeddedFile(const std::filesystem::path& path, const std::string& cp1252Path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EKMError("Cannot open file \"" + cp1252Path + "\".");
    std::string bytes;
    const std::uint64_t size = fileSize(path);
    // The size was checked against the attachment limit; a file that grew since then is still read whole
    // but never more than the limit in one allocation up front.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxAttachmentBytes)));
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        throw EKMError("Cannot read file \"" + cp1252Path + "\".");
    return bytes;
}

} // namespace

std::string SafeFileName(std::string_view path)
{
    std::string result(path);
    const auto pos = result.find_last_of("/\\");
    for (std::size_t i = pos == std::string::npos ? 0 : pos + 1; i < result.size(); ++i) {
        const char c = result[i];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (!keep)
            result[i] = '-';
    }
    return result;
}

std::string UrlEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 127 || std::string_view(" #%*+<>").find(c) != std::string_view::npos) {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        } else {
            result += c;
        }
    }
    return result;
}

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::vector<std::string> AssignAttachmentIds(const std::vector<std::string>& paths)
{
    std::vector<std::string> ids;
    ids.reserve(paths.size());
    for (const auto& path : paths) {
        const std::string name = XMLText(SafeFileName(fileNamePart(path)));
        std::string candidate = name;
        for (int n = 1;
             std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return sameTextCp1252(id, candidate); });
             ++n)
            candidate = std::to_string(n) + "." + name;
        ids.push_back(std::move(candidate));
    }
    return ids;
}

void appendAttachmentBlocks(XmlLines& lines, std::string& attachmentList, const std::string& attachmentFolder,
                            AttachmentTidy tidy)
{
    SyncAttachmentFolder(attachmentList, attachmentFolder, tidy);
    int linkCounter = kFirstLinkCounter;

    // The identifiers come from the names as listed; the files are read under their names on disk, which
    // may differ in letter case.
    std::vector<std::string> paths = splitAttachmentList(attachmentList);
    const std::vector<TFolderEntry> entries =
        attachmentFolder.empty() ? std::vector<TFolderEntry>() : listAttachmentFolder(attachmentFolder);
    std::vector<std::filesystem::path> files;
    files.reserve(paths.size());
    TAttachmentTotals totals;
    for (auto& path : paths) {
        const TFolderEntry* entry = findListedFile(entries, path);
        files.push_back(entry != nullptr ? entry->path : pathFromCp1252(attachmentFolder + path));
        path = attachmentFolder + path;
        if (IsAcceptedFile(path)) {
            totals.totalBytes += fileSize(files.back());
            ++totals.count;
        }
    }
    if (totals.count > kMaxAttachmentCount || totals.totalBytes > kMaxAttachmentBytes)
        throw EKMError("Zuviele Anhänge,oder die Gesamtgröße überschreitet 20 MB"_cp1252);

    const std::vector<std::string> ids = AssignAttachmentIds(paths);
    // The block is written straight into the list's text, sized once for all files, which keeps the peak
    // memory near the size of the finished text.
    XmlLines::EntryWriter entry(lines, static_cast<std::size_t>(totals.totalBytes / 3 * 4 + totals.count * 512 + 64));
    std::string& collected = entry.text();
    // Every text of the block is plain ASCII (identifiers are safe file names, links are URL-encoded, the rest
    // is base64), and the writer marks each line end it writes: the finished block needs no second look.
    const auto line = [&](std::string_view text) {
        collected += text;
        entry.lineBreak();
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (!IsAcceptedFile(path))
            continue;
        if (IsUrlFile(path)) {
            std::string link;
            if (!ReadUrlFile(cp1252FromPath(files[i]), linkCounter, link))
                continue;
            line("  <cac:AdditionalDocumentReference>");
            line("      <cbc:ID>" + std::to_string(linkCounter) + "</cbc:ID>");
            line("      <cac:Attachment>");
            line("         <cac:ExternalReference>");
            line("            <cbc:URI>" + XMLText(UrlEncode(link)) + "</cbc:URI>");
            line("         </cac:ExternalReference>");
            line("      </cac:Attachment>");
            line("   </cac:AdditionalDocumentReference>");
            continue;
        }
        const TAcceptedMimeType& type = MimeTypeOf(path);
        const std::string& id = ids[i];
        std::string bytes = readEmbeddedFile(files[i], path);
        // An empty file would be an empty element, which the rules forbid; the user decides what it should be.
        if (bytes.empty())
            throw EKMError("Der Anhang " + std::string(fileNamePart(path)) +
                           " ist leer und kann nicht in die XRechnung eingebettet werden.");
        line("<cac:AdditionalDocumentReference>");
        line("      <cbc:ID>" + id + "</cbc:ID>");
        line("      <cbc:DocumentDescription>" + id + "</cbc:DocumentDescription>");
        line("      <cac:Attachment>");
        collected +=
            "         <cbc:EmbeddedDocumentBinaryObject mimeCode=\"" + type.MimeCode + "\" filename=\"" + id + "\">";
        appendBase64(collected, bytes);
        bytes = std::string();
        line("</cbc:EmbeddedDocumentBinaryObject>");
        line("      </cac:Attachment>");
        line("   </cac:AdditionalDocumentReference>");
    }
    if (!entry.empty())
        entry.finishPlain();
}
