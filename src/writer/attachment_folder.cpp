/*
 * Keeps an invoice's attachment list, a Windows-1252 text of one file name per line, in step with
 * the folder that holds the attachment files. listAttachmentFolder takes a snapshot of the
 * folder's regular files and symbolic links, and findListedFile matches a line against it, first
 * exactly and then ignoring case. SyncAttachmentFolder uses both, with firstVanishedAttachment, to
 * decide which lines stay and, on request, which files are deleted. The extension table gates
 * which names count as attachments. The ".url" helpers read and write internet shortcut files, the
 * form in which a link is attached. The folder string is joined to names with no separator added,
 * so it must end with one.
 */
#include "writer/attachment_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "common/text_lines.h"
#include "rules/text_rules.h"

namespace {

// The first line of every shortcut file; ReadUrlFile compares it exactly, with letter case
// counting.
constexpr std::string_view kUrlSection = "[InternetShortcut]";
constexpr std::string_view kCrLf = "\r\n";

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A file of its own in the folder: a symbolic link could lead anywhere and counts as missing.
// Whether the folder or any folder on its way is a symbolic link: what lies behind it belongs elsewhere.
bool folderReachedThroughLink(const std::filesystem::path& folder)
{
    std::error_code error;
    // A folder whose absolute form cannot be built counts as reached through a link, so nothing is
    // deleted in it.
    std::filesystem::path current = std::filesystem::absolute(folder, error);
    if (error)
        return true;
    // "/a/b/" has an empty file name; stepping to "/a/b" makes the first check fall on the folder
    // itself.
    if (current.filename().empty())
        current = current.parent_path();
    for (;;) {
        // An ancestor that cannot be examined is not counted as a link; only a confirmed symbolic
        // link stops the walk.
        const auto status = std::filesystem::symlink_status(current, error);
        if (!error && status.type() == std::filesystem::file_type::symlink)
            return true;
        const std::filesystem::path parent = current.parent_path();
        // At the root, parent_path returns the path itself, which ends the loop.
        if (parent.empty() || parent == current)
            return false;
        current = parent;
    }
}

// Removes every occurrence of the pattern, letter case ignored.
std::string removeAllIgnoringCase(std::string text, std::string_view pattern)
{
    const std::string lowerPattern = cp1252LowerCase(pattern);
    for (;;) {
        // The text is lowered again after each removal, so the positions stay in step with the
        // shortened text.
        const std::string lower = cp1252LowerCase(text);
        const auto pos = lower.find(lowerPattern);
        if (pos == std::string::npos)
            return text;
        text.erase(pos, pattern.size());
    }
}

} // namespace

std::string_view fileNamePart(std::string_view path)
{
    // Both separators count: "a\\b/c.pdf" gives "c.pdf", and a name with no separator comes back
    // whole.
    const auto pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

bool sameTextCp1252(std::string_view a, std::string_view b)
{
    // Texts of different sizes fail at once, without being lowered.
    return a.size() == b.size() && cp1252LowerCase(a) == cp1252LowerCase(b);
}

std::uint64_t fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // A missing file and an empty file both give 0.
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::vector<TFolderEntry> listAttachmentFolder(const std::string& attachmentFolder)
{
    std::vector<TFolderEntry> entries;
    std::error_code error;
    // A folder that cannot be opened gives an empty list; an error while iterating ends the list
    // early.
    for (std::filesystem::directory_iterator it(pathFromCp1252(attachmentFolder), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        // symlink_status does not follow links, so a link is listed as a link whatever it points
        // to.
        const auto status = it->symlink_status(typeError);
        if (typeError)
            continue;
        TFolderEntry entry;
        entry.regular = status.type() == std::filesystem::file_type::regular;
        entry.link = status.type() == std::filesystem::file_type::symlink;
        if (!entry.regular && !entry.link)
            continue;
        // A name that Windows-1252 cannot hold is not the system's to use or delete.
        const std::filesystem::path fileName = it->path().filename();
        entry.name = cp1252FromPath(fileName);
        // A name that does not come back unchanged from Windows-1252 is skipped.
        if (pathFromCp1252(entry.name) != fileName)
            continue;
        entry.path = it->path();
        entries.push_back(std::move(entry));
    }
    return entries;
}

const TFolderEntry* findListedFile(const std::vector<TFolderEntry>& entries, std::string_view line)
{
    if (!isPlainAttachmentName(line))
        return nullptr;
    const TFolderEntry* caseless = nullptr;
    for (const auto& entry : entries) {
        // Links are never matched, so a line naming one finds nothing.
        if (!entry.regular)
            continue;
        // An exact match wins even over an earlier caseless one: with entries "A.PDF" and "a.pdf",
        // the line "a.pdf" gets the second.
        if (entry.name == line)
            return &entry;
        if (caseless == nullptr && sameTextCp1252(entry.name, line))
            caseless = &entry;
    }
    return caseless;
}

std::uint64_t fileSize(const std::string& cp1252Path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(pathFromCp1252(cp1252Path), error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

const std::array<TAcceptedMimeType, 7>& AcceptedMimeTypes()
{
    // Extensions are lowercase with their dot, in the form that lowerFileExtension returns.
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

std::string lowerFileExtension(std::string_view path)
{
    const std::string_view name = fileNamePart(path);
    // Only the name part is searched: "x.tar.PDF" gives ".pdf", while "a.b/c" gives an empty
    // extension.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return cp1252LowerCase(name.substr(dot));
}

bool IsAcceptedFile(std::string_view path)
{
    const std::string extension = lowerFileExtension(path);
    return std::any_of(AcceptedMimeTypes().begin(), AcceptedMimeTypes().end(),
                       [&](const TAcceptedMimeType& type) { return type.Extension == extension; });
}

bool IsUrlFile(std::string_view path)
{
    return lowerFileExtension(path) == ".url";
}

const TAcceptedMimeType& MimeTypeOf(std::string_view path)
{
    const std::string extension = lowerFileExtension(path);
    for (const auto& type : AcceptedMimeTypes())
        if (type.Extension == extension)
            return type;
    // Throws for any unaccepted extension, so callers check IsAcceptedFile first.
    throw EKMError("Falscher MIME Typ");
}

bool ReadUrlFile(const std::string& path, int& counter, std::string& link)
{
    // Cleared first, so on any false return the link is empty.
    link.clear();
    const auto bytes = readFileBytes(pathFromCp1252(path));
    if (!bytes)
        return false;
    std::vector<std::string> fileLines = splitAttachmentList(*bytes);
    // Padding to two lines lets empty or one-line files reach the checks below without an
    // out-of-range index.
    while (fileLines.size() < 2)
        fileLines.emplace_back();
    if (fileLines[0] != kUrlSection)
        return false;
    // The four characters "URL=" are dropped without being compared.
    link = fileLines[1].size() > 4 ? fileLines[1].substr(4) : std::string();
    if (link.empty())
        return false;
    // The counter grows only on success.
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
    // Truncation comes before cleaning, so the final name can be shorter than 200 characters.
    if (name.size() > 200)
        name.resize(200);
    std::string cleaned;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || std::string_view("\\?|><:/*\"").find(c) != std::string_view::npos)
            continue;
        cleaned += c;
    }
    cleaned = trimText(cleaned);

    std::string fileName = cleaned + ".url";
    std::error_code error;
    // Numbers are tried from 1 upward ("x.url", "x.1.url", "x.2.url") until no file of that name
    // is in the attachment folder; an error from exists also ends the search.
    for (int n = 1; std::filesystem::exists(pathFromCp1252(attachmentFolder + fileName), error); ++n)
        fileName = cleaned + "." + std::to_string(n) + ".url";

    // The file is written to the temporary "xre.tmp" folder, not to the attachment folder; path
    // receives its Windows-1252 form.
    const std::filesystem::path target = programTempFolder() / "xre.tmp" / pathFromCp1252(fileName);
    path = cp1252FromPath(target);
    WriteUrlFile(link, path);
    // Failure is reported only by WriteUrlFile's exception, never by false.
    return true;
}

bool tooLargeToEmbed(std::uint64_t bytes)
{
    // Strictly greater, so a file of exactly the limit may still be embedded.
    return bytes > kMaxEmbeddedFileBytes;
}

std::string tooLargeToEmbedText()
{
    // The leading space expects the file name to be placed before this text.
    return " ist größer als 7 MB und kann nicht in die XRechnung eingebettet werden. Legen Sie das Dokument im Netz ab "
           "und "
           "geben Sie mit \"+Url\" die Adresse an, unter der es zu finden ist."_cp1252;
}

// A listed name with no entry of that name in the folder at all; a symbolic link or a folder of that name is
// there and is left to the tidy step.
std::string firstVanishedAttachment(std::string_view attachmentList, const std::string& attachmentFolder)
{
    // With no folder, nothing is reported as vanished.
    if (attachmentFolder.empty())
        return {};
    const std::vector<std::string> names = splitAttachmentList(attachmentList);
    std::vector<TFolderEntry> entries;
    bool listed = false;
    for (const std::string& name : names) {
        if (!isPlainAttachmentName(name) || !IsAcceptedFile(name))
            continue;
        // The folder is listed at most once, and only when some line qualifies.
        if (!listed) {
            entries = listAttachmentFolder(attachmentFolder);
            listed = true;
        }
        const bool present = std::any_of(entries.begin(), entries.end(),
                                         [&](const TFolderEntry& entry) { return sameTextCp1252(entry.name, name); });
        std::error_code error;
        // The direct check catches a name that the listing left out but that still exists.
        if (!present &&
            !std::filesystem::exists(std::filesystem::symlink_status(pathFromCp1252(attachmentFolder + name), error)))
            return name;
    }
    return {};
}

std::string vanishedAttachmentMessage(std::string_view name)
{
    return "Die Datei des Anhangs " + std::string(name) +
           " ist nicht mehr im Ordner der Anhänge. Entfernen Sie den Anhang aus der Liste oder fügen Sie "
           "die Datei erneut hinzu."_cp1252;
}

bool isPlainAttachmentName(std::string_view name)
{
    // Rejects "sub/a.pdf", "C:x.pdf" and any control character, so a line can name nothing outside
    // the folder.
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
        // A missing file still counts, with 0 bytes.
        totals.totalBytes += fileSize(path);
        ++totals.count;
    }
    return totals;
}

std::vector<std::string> splitAttachmentList(std::string_view text)
{
    return splitLines(text);
}

void SyncAttachmentFolder(std::string& attachmentList, const std::string& attachmentFolder, AttachmentTidy tidy)
{
    std::vector<std::string> names = splitAttachmentList(attachmentList);
    // With no folder, no line matches and vanished is false for each, so the whole list is
    // emptied.
    const std::vector<TFolderEntry> entries =
        attachmentFolder.empty() ? std::vector<TFolderEntry>() : listAttachmentFolder(attachmentFolder);
    // A line with a folder part could pull a file from anywhere into the invoice: it counts as missing. A listed
    // file that vanished stays listed: the user decides whether it goes or comes back.
    const auto vanished = [&](const std::string& name) {
        return isPlainAttachmentName(name) && IsAcceptedFile(name) &&
               firstVanishedAttachment(name, attachmentFolder) == name;
    };
    // A line stays when it names a regular file or has vanished; duplicate lines are kept as they
    // are.
    std::erase_if(names,
                  [&](const std::string& name) { return findListedFile(entries, name) == nullptr && !vanished(name); });

    // Deleting is only for the folder's own files: never in a folder reached through a link, never a file
    // with a name that Windows-1252 cannot hold (listAttachmentFolder leaves those out), never a link's target.
    if (tidy == AttachmentTidy::DeleteUnlisted && !attachmentFolder.empty() &&
        !folderReachedThroughLink(pathFromCp1252(attachmentFolder))) {
        for (const auto& entry : entries) {
            // A remaining line spares a file even when the case differs: the line "A.PDF" keeps
            // "a.pdf".
            const bool listed = std::any_of(names.begin(), names.end(),
                                            [&](const std::string& line) { return sameTextCp1252(line, entry.name); });
            if (!listed)
                deleteFileRetry(entry.path, true);
        }
    }

    // Every line, the last included, ends in CRLF; an empty list gives an empty text.
    attachmentList.clear();
    for (const auto& name : names)
        attachmentList += name + std::string(kCrLf);
}
