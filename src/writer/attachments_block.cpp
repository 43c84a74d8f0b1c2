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

// A count or a byte number with thousands separators ("20.971.520").
std::string grouped(std::uint64_t value)
{
    std::string text = std::to_string(value);
    for (int pos = static_cast<int>(text.size()) - 3; pos > 0; pos -= 3)
        text.insert(static_cast<std::size_t>(pos), ".");
    return text;
}

std::string bytesText(std::uint64_t value)
{
    return grouped(value) + (value == 1 ? " Byte" : " Bytes");
}

// The limit message, followed by which limit was passed and by how much.
std::string limitsMessage(const TAttachmentTotals& totals)
{
    std::string message = "Zuviele Anhänge,oder die Gesamtgröße überschreitet 20 MB."_cp1252;
    if (totals.count > kMaxAttachmentCount)
        message += " Es sind " + grouped(totals.count) + " Anhänge, "_cp1252 +
                   grouped(totals.count - kMaxAttachmentCount) + " mehr als die erlaubten " +
                   grouped(kMaxAttachmentCount) + ".";
    if (totals.totalBytes > kMaxAttachmentBytes)
        message += " Die Anhänge sind zusammen "_cp1252 + bytesText(totals.totalBytes) + " groß, "_cp1252 +
                   bytesText(totals.totalBytes - kMaxAttachmentBytes) + " mehr als die erlaubten " +
                   bytesText(kMaxAttachmentBytes) + ".";
    return message;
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

bool IsWebAddress(std::string_view link)
{
    if (std::any_of(link.begin(), link.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
        return false;
    const auto colon = link.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string scheme = cp1252LowerCase(link.substr(0, colon));
    if (scheme != "http" && scheme != "https" && scheme != "ftp")
        return false;
    if (link.substr(colon + 1, 2) != "//")
        return false;
    std::string_view authority = link.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && !port.starts_with(':'))
            return false;
    } else if (const auto portColon = authority.find(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon);
    }
    if (!port.empty() && !std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return !host.empty() && host.find_first_of(" \"<>\\^`{|}") == std::string_view::npos;
}

std::string invalidLinkMessage(std::string_view linkFileName, std::string_view link)
{
    return "Die Link-Datei " + std::string(linkFileName) + " enthält keine gültige Adresse: "_cp1252 +
           std::string(link) +
           ". Eine Adresse muss vollständig sein und mit http://, https:// oder ftp:// beginnen. Ändern Sie "
           "den Link mit einem Doppelklick in der Liste der Anhänge, oder entfernen Sie ihn."_cp1252;
}

std::string encodeUriBytes(std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    // The host may hold an IPv6 literal in brackets; anywhere else brackets are no part of a URI.
    std::size_t hostEnd = 0;
    if (const auto scheme = utf8.find("://"); scheme != std::string_view::npos) {
        hostEnd = utf8.find_first_of("/?#", scheme + 3);
        if (hostEnd == std::string_view::npos)
            hostEnd = utf8.size();
    }
    std::string result;
    result.reserve(utf8.size());
    bool fragment = false;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("-._~:/?@!$&'()*+,;=").find(c) != std::string_view::npos;
        if (c == '%')
            keep = i + 2 < utf8.size() && isHex(utf8[i + 1]) && isHex(utf8[i + 2]);
        else if (c == '#')
            keep = !fragment;
        else if (c == '[' || c == ']')
            keep = i < hostEnd;
        if (c == '#')
            fragment = true;
        if (keep) {
            result += c;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        }
    }
    return result;
}

std::string UrlEncode(std::string_view text)
{
    return encodeUriBytes(toUtf8FromCp1252(text));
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
    // A listed file that vanished would leave the invoice without it, without a word.
    if (const std::string vanished = firstVanishedAttachment(attachmentList, attachmentFolder); !vanished.empty())
        throw EKMError(vanishedAttachmentMessage(vanished));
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
            const std::uint64_t size = fileSize(files.back());
            if (!IsUrlFile(path) && tooLargeToEmbed(size))
                throw EKMError("Der Anhang " + std::string(fileNamePart(path)) + tooLargeToEmbedText());
            totals.totalBytes += size;
            ++totals.count;
        }
    }
    if (totals.count > kMaxAttachmentCount || totals.totalBytes > kMaxAttachmentBytes)
        throw EKMError(limitsMessage(totals));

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
            // Link files of every version hold the address as typed, in Windows-1252.
            if (!IsWebAddress(link))
                throw EKMError(invalidLinkMessage(fileNamePart(path), link));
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
