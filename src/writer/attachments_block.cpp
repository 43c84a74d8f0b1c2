#include "writer/attachments_block.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "writer/text_rules.h"

namespace {

constexpr std::string_view kUrlSection = "[InternetShortcut]";
constexpr std::string_view kCrLf = "\r\n";

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string_view fileNamePart(std::string_view path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

bool sameTextCp1252(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && cp1252LowerCase(a) == cp1252LowerCase(b);
}

// One entry of the attachment folder as the tidy step sees it.
struct TFolderEntry
{
    std::filesystem::path path;
    std::string name;     // Windows-1252
    bool regular = false; // a file of its own, not reached through a link
    bool link = false;    // a symbolic link itself (never followed)
};

// Whether the folder or any folder on its way is a symbolic link: what lies behind it belongs elsewhere.
bool folderReachedThroughLink(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::path current = std::filesystem::absolute(folder, error);
    if (error)
        return true;
    if (current.filename().empty())
        current = current.parent_path();
    for (;;) {
        const auto status = std::filesystem::symlink_status(current, error);
        if (!error && status.type() == std::filesystem::file_type::symlink)
            return true;
        const std::filesystem::path parent = current.parent_path();
        if (parent.empty() || parent == current)
            return false;
        current = parent;
    }
}

// The files and links directly in the folder whose names Windows-1252 can hold; any other name is not the
// system's to use or delete.
std::vector<TFolderEntry> listFolder(const std::string& attachmentFolder)
{
    std::vector<TFolderEntry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(pathFromCp1252(attachmentFolder), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        const auto status = it->symlink_status(typeError);
        if (typeError)
            continue;
        TFolderEntry entry;
        entry.regular = status.type() == std::filesystem::file_type::regular;
        entry.link = status.type() == std::filesystem::file_type::symlink;
        if (!entry.regular && !entry.link)
            continue;
        const std::filesystem::path fileName = it->path().filename();
        entry.name = cp1252FromPath(fileName);
        if (pathFromCp1252(entry.name) != fileName)
            continue;
        entry.path = it->path();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The regular file that a list line names, found as Windows finds it: the exact name first, else the name
// with letter case ignored. Lines with a folder part and symbolic links count as missing.
const TFolderEntry* findListedFile(const std::vector<TFolderEntry>& entries, std::string_view line)
{
    if (!IsPlainAttachmentName(line))
        return nullptr;
    const TFolderEntry* caseless = nullptr;
    for (const auto& entry : entries) {
        if (!entry.regular)
            continue;
        if (entry.name == line)
            return &entry;
        if (caseless == nullptr && sameTextCp1252(entry.name, line))
            caseless = &entry;
    }
    return caseless;
}

std::uint64_t fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::uint64_t fileSize(const std::string& cp1252Path)
{
    return fileSize(pathFromCp1252(cp1252Path));
}

// Removes every occurrence of the pattern, letter case ignored.
std::string removeAllIgnoringCase(std::string text, std::string_view pattern)
{
    const std::string lowerPattern = cp1252LowerCase(pattern);
    for (;;) {
        const std::string lower = cp1252LowerCase(text);
        const auto pos = lower.find(lowerPattern);
        if (pos == std::string::npos)
            return text;
        text.erase(pos, pattern.size());
    }
}

void appendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const auto v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const auto v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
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

const std::array<TAcceptedMimeType, 7>& AcceptedMimeTypes()
{
    static const std::array<TAcceptedMimeType, 7> kTypes = {{
        {"PDF Dateien", "application/pdf", ".pdf"},
        {"PNG Dateien", "image/png", ".png"},
        {"JPG Dateien", "image/jpeg", ".jpg"},
        {"CSV Dateien", "text/csv", ".csv"},
        {"Excel Tabellen", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
        {"Openoffice Tabellen", "application/vnd.oasis.opendocument.spreadsheet", ".ods"},
        {"ExternalReference", "InternetShortcut", ".url"},
    }};
    return kTypes;
}

std::string LowerFileExtension(std::string_view path)
{
    const std::string_view name = fileNamePart(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return cp1252LowerCase(name.substr(dot));
}

bool IsAcceptedFile(std::string_view path)
{
    const std::string extension = LowerFileExtension(path);
    return std::any_of(AcceptedMimeTypes().begin(), AcceptedMimeTypes().end(),
                       [&](const TAcceptedMimeType& type) { return type.Extension == extension; });
}

bool IsUrlFile(std::string_view path)
{
    return LowerFileExtension(path) == ".url";
}

const TAcceptedMimeType& MimeTypeOf(std::string_view path)
{
    const std::string extension = LowerFileExtension(path);
    for (const auto& type : AcceptedMimeTypes())
        if (type.Extension == extension)
            return type;
    throw EKMError("Falscher MIME Typ");
}

bool ReadUrlFile(const std::string& path, int& counter, std::string& link)
{
    link.clear();
    const auto bytes = readFileBytes(pathFromCp1252(path));
    if (!bytes)
        return false;
    std::vector<std::string> fileLines = SplitAttachmentList(*bytes);
    while (fileLines.size() < 2)
        fileLines.emplace_back();
    if (fileLines[0] != kUrlSection)
        return false;
    // The four characters "URL=" are dropped without being compared.
    link = fileLines[1].size() > 4 ? fileLines[1].substr(4) : std::string();
    if (link.empty())
        return false;
    ++counter;
    return true;
}

void WriteUrlFile(const std::string& link, const std::string& path)
{
    const std::string content = std::string(kUrlSection) + std::string(kCrLf) + "URL=" + link + std::string(kCrLf);
    if (!saveFileBytes(pathFromCp1252(path), content))
        throw EKMError("Cannot create file \"" + path + "\".");
}

bool CreateUrlFile(const std::string& link, std::string& path, const std::string& attachmentFolder)
{
    std::string name = link;
    for (const std::string_view prefix : {"https://www.", "http://www.", "https://", "http://"})
        name = removeAllIgnoringCase(std::move(name), prefix);
    if (name.size() > 200)
        name.resize(200);
    std::string cleaned;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || std::string_view("\\?|><:/*\"").find(c) != std::string_view::npos)
            continue;
        cleaned += c;
    }
    cleaned = TrimText(cleaned);

    std::string fileName = cleaned + ".url";
    std::error_code error;
    for (int n = 1; std::filesystem::exists(pathFromCp1252(attachmentFolder + fileName), error); ++n)
        fileName = cleaned + "." + std::to_string(n) + ".url";

    const std::filesystem::path target = programTempFolder() / "xre.tmp" / pathFromCp1252(fileName);
    path = cp1252FromPath(target);
    WriteUrlFile(link, path);
    return true;
}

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

bool IsPlainAttachmentName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return isPathSeparator(c) || c == ':' || static_cast<unsigned char>(c) < 32; });
}

TAttachmentTotals AttachmentTotals(const std::vector<std::string>& paths)
{
    TAttachmentTotals totals;
    for (const auto& path : paths) {
        if (!IsAcceptedFile(path))
            continue;
        totals.totalBytes += fileSize(path);
        ++totals.count;
    }
    return totals;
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

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    appendBase64(out, bytes);
    return out;
}

std::vector<std::string> SplitAttachmentList(std::string_view text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        result.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        result.emplace_back(text.substr(start));
    return result;
}

void SyncAttachmentFolder(std::string& attachmentList, const std::string& attachmentFolder)
{
    std::vector<std::string> names = SplitAttachmentList(attachmentList);
    const std::vector<TFolderEntry> entries =
        attachmentFolder.empty() ? std::vector<TFolderEntry>() : listFolder(attachmentFolder);
    // A line with a folder part could pull a file from anywhere into the invoice: it counts as missing.
    std::erase_if(names, [&](const std::string& name) { return findListedFile(entries, name) == nullptr; });

    // Deleting is only for the folder's own files: never in a folder reached through a link, never a file
    // with a name that Windows-1252 cannot hold (listFolder leaves those out), never a link's target.
    if (!attachmentFolder.empty() && !folderReachedThroughLink(pathFromCp1252(attachmentFolder))) {
        for (const auto& entry : entries) {
            const bool listed = std::any_of(names.begin(), names.end(),
                                            [&](const std::string& line) { return sameTextCp1252(line, entry.name); });
            if (!listed)
                deleteFileRetry(entry.path, true);
        }
    }

    attachmentList.clear();
    for (const auto& name : names)
        attachmentList += name + std::string(kCrLf);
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

void AppendAttachmentBlocks(std::vector<std::string>& lines, std::string& attachmentList,
                            const std::string& attachmentFolder)
{
    SyncAttachmentFolder(attachmentList, attachmentFolder);
    int linkCounter = kFirstLinkCounter;

    // The identifiers come from the names as listed; the files are read under their names on disk, which
    // may differ in letter case.
    std::vector<std::string> paths = SplitAttachmentList(attachmentList);
    const std::vector<TFolderEntry> entries =
        attachmentFolder.empty() ? std::vector<TFolderEntry>() : listFolder(attachmentFolder);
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
        throw EKMError("Zuviele Anh\xe4nge,oder die Gesamtgr\xf6\xdf"
                       "e \xfc"
                       "berschreitet 20 MB");

    const std::vector<std::string> ids = AssignAttachmentIds(paths);
    std::string collected;
    // One allocation for the whole block keeps the peak memory near the size of the finished text.
    collected.reserve(static_cast<std::size_t>(totals.totalBytes / 3 * 4 + totals.count * 512 + 64));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (!IsAcceptedFile(path))
            continue;
        if (IsUrlFile(path)) {
            std::string link;
            if (!ReadUrlFile(cp1252FromPath(files[i]), linkCounter, link))
                continue;
            collected += "  <cac:AdditionalDocumentReference>\r\n"
                         "      <cbc:ID>" +
                         std::to_string(linkCounter) +
                         "</cbc:ID>\r\n"
                         "      <cac:Attachment>\r\n"
                         "         <cac:ExternalReference>\r\n"
                         "            <cbc:URI>" +
                         XMLText(UrlEncode(link)) +
                         "</cbc:URI>\r\n"
                         "         </cac:ExternalReference>\r\n"
                         "      </cac:Attachment>\r\n"
                         "   </cac:AdditionalDocumentReference>\r\n";
            continue;
        }
        const TAcceptedMimeType& type = MimeTypeOf(path);
        const std::string& id = ids[i];
        std::string bytes = readEmbeddedFile(files[i], path);
        collected += "<cac:AdditionalDocumentReference>\r\n      <cbc:ID>" + id +
                     "</cbc:ID>\r\n      <cbc:DocumentDescription>" + id +
                     "</cbc:DocumentDescription>\r\n      <cac:Attachment>\r\n"
                     "         <cbc:EmbeddedDocumentBinaryObject mimeCode=\"" +
                     type.MimeCode + "\" filename=\"" + id + "\">";
        appendBase64(collected, bytes);
        bytes = std::string();
        collected += "</cbc:EmbeddedDocumentBinaryObject>\r\n      </cac:Attachment>\r\n"
                     "   </cac:AdditionalDocumentReference>\r\n";
    }
    if (!collected.empty())
        lines.push_back(std::move(collected));
}
