#include "common/file_links.h"

#include <algorithm>
#include <system_error>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/folder_end.h"
#include "common/text_scan.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlaceholders[2] = {"[SERVER]", "[DB]"};
constexpr std::string_view kFileScheme = "file://";
constexpr const char* kAddressPrefixes[] = {
    "http:", "https:", "ftp:", "telnet:", "gopher:", "prospero:", "nntp:", "wais:", "mailto:", "news:", "www.", "ftp."};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The prefix is compared with ASCII case folding only, unlike findIgnoringCase.
    return text.size() >= prefix.size() && sameTextAscii(text.substr(0, prefix.size()), prefix);
}

std::size_t findIgnoringCase(std::string_view text, std::string_view what, std::size_t from = 0)
{
    // Both texts are uppercased byte for byte, so the position found is valid in the original text
    // as well.
    const std::string upperText = cp1252UpperCase(text);
    const std::string upperWhat = cp1252UpperCase(what);
    return upperText.find(upperWhat, from);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return text;
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool isLineEnd(char c)
{
    // A blank or a tab also ends a link.
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

// A link names only a regular file by its absolute path: never a device, a pipe or a folder, and never a path
// relative to wherever the program happens to run.
bool isLinkableFile(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const fs::path file = pathFromCp1252(path);
    std::error_code error;
    return file.is_absolute() && fs::is_regular_file(file, error);
}

std::vector<std::string> textLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR, LF and CR LF each end one line. "a\r\nb" gives "a" and "b"; "a\n" gives just "a",
        // because an empty last line is dropped. "a\n\nb" keeps an empty line in the middle.
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

class Collector
{
public:
    Collector(const TInternalRootClass& roots, std::size_t limit) : m_roots(roots), m_limit(limit) {}

    // Adds a file; false once the limit is reached.
    bool add(const std::string& path)
    {
        if (m_files.links.size() >= m_limit) {
            m_files.leftOut = true;
            return false;
        }
        std::string link = m_roots.linkForm(path);
        link = link.substr(kFileScheme.size(), link.size() - kFileScheme.size() - 2);
        const std::string upperLink = cp1252UpperCase(link);
        const std::string upperPath = cp1252UpperCase(path);
        // A file matches if either its uppercased link or its uppercased path is already known.
        // m_upper holds both forms for each file. A duplicate returns true and does not count
        // toward the limit.
        for (const std::string& known : m_upper)
            if (known == upperLink || known == upperPath)
                return true;
        m_upper.push_back(upperLink);
        m_upper.push_back(upperPath);
        m_files.links.push_back(std::move(link));
        return true;
    }

    // Adds the files below a folder, its subfolders first; false once the limit is reached.
    bool addFolder(const fs::path& folder)
    {
        std::error_code error;
        std::vector<fs::path> folders;
        std::vector<fs::path> files;
        // A listing error ends the listing without a report. Because symlink_status is used, links
        // are neither folders nor regular files here, so they are skipped.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const fs::file_status status = it->symlink_status(error);
            if (error)
                break;
            if (fs::is_directory(status))
                folders.push_back(it->path());
            else if (fs::is_regular_file(status))
                files.push_back(it->path());
        }
        // Sorting by path gives the same order on every run.
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        for (const fs::path& sub : folders)
            if (!addFolder(sub))
                return false;
        for (const fs::path& file : files)
            if (!add(cp1252FromPath(file)))
                return false;
        return true;
    }

    PastedFiles take() { return std::move(m_files); }

private:
    const TInternalRootClass& m_roots;
    std::size_t m_limit;
    PastedFiles m_files;
    std::vector<std::string> m_upper;
};

} // namespace

const char* rootPlaceholder(int index)
{
    // Only the low bit counts, so 2 gives "[SERVER]" and 3 gives "[DB]".
    return kPlaceholders[index & 1];
}

bool isWebOrMailAddress(std::string_view text)
{
    for (const char* prefix : kAddressPrefixes)
        if (startsWithIgnoringCase(text, prefix))
            return true;
    return text.find('@') != std::string_view::npos && text.find(":\\") == std::string_view::npos;
}

TInternalRootClass::TInternalRootClass(const fs::path& aliasBase, std::string globalRoot, UniversalName universal)
    : m_universal(std::move(universal))
{
    if (!globalRoot.empty())
        m_roots[1] = withFolderEnd(m_universal ? m_universal(globalRoot) : globalRoot);
    if (aliasBase.empty())
        return;
    std::string name = globalRoot;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
    // For a global root of "\\srv\data", the file name is "__srv_data-alias.txt". An empty global
    // root gives "-alias.txt".
    m_aliasFile = aliasBase / "KM-ClientRoot" / "default" / "Kalmora.Network.Alias.Docs.v2" / (name + "-alias.txt");
    if (const std::optional<std::string> bytes = readFileBytes(m_aliasFile)) {
        const std::string_view text = *bytes;
        const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
        const std::string_view trimmed = trimControls(first);
        // Only a non-empty first line sets root 0. The save below writes root 0 back, possibly
        // empty, as the file's whole content.
        if (!trimmed.empty())
            m_roots[0] = withFolderEnd(trimmed);
    }
    (void)saveFileBytes(m_aliasFile, m_roots[0]);
}

std::string TInternalRootClass::resolveLink(std::string_view linkText) const
{
    std::string text(linkText);
    if (startsWithIgnoringCase(text, kFileScheme))
        text.erase(0, kFileScheme.size());
    // Blanks are written as '*' in links, so they are restored before any file check.
    std::replace(text.begin(), text.end(), '*', ' ');
    if (isWebOrMailAddress(text))
        return {};
    // A link written with "/" on Windows names the file by its native path.
    if (isLinkableFile(text))
        return withNativeSeparators(std::move(text));
    // Root 0 is tried first, and every occurrence of its placeholder is replaced.
    for (int index = 0; index < 2; ++index) {
        if (m_roots[static_cast<std::size_t>(index)].empty())
            continue;
        const std::string candidate = replaceAll(text, kPlaceholders[index], m_roots[static_cast<std::size_t>(index)]);
        if (isLinkableFile(candidate))
            return withNativeSeparators(candidate);
    }
    for (const std::string& root : m_roots) {
        // The literal is two backslashes. "\\share\a.txt" with a root R is tried as R followed by
        // "share\a.txt".
        if (root.empty() || text.rfind("\\\\", 0) != 0)
            continue;
        const std::string candidate = root + text.substr(2);
        if (isLinkableFile(candidate))
            return withNativeSeparators(candidate);
    }
    return {};
}

std::string TInternalRootClass::linkForm(std::string_view path) const
{
    std::string link = m_universal ? m_universal(path) : std::string(path);
    // A path that already holds a placeholder is left as it is.
    const bool hasPlaceholder =
        link.find(kPlaceholders[0]) != std::string::npos || link.find(kPlaceholders[1]) != std::string::npos;
    for (int index = 0; index < 2 && !hasPlaceholder; ++index) {
        const std::string& root = m_roots[static_cast<std::size_t>(index)];
        if (root.empty())
            continue;
        const std::size_t at = findIgnoringCase(link, root);
        if (at == std::string::npos)
            continue;
        std::string candidate = link;
        candidate.replace(at, root.size(), kPlaceholders[index]);
        // The placeholder form is kept only if it resolves; otherwise the next root is tried.
        if (!resolveLink(candidate).empty()) {
            link = std::move(candidate);
            break;
        }
    }
    std::replace(link.begin(), link.end(), ' ', '*');
    if (!startsWithIgnoringCase(link, kFileScheme))
        link.insert(0, kFileScheme);
    return link + "\r\n";
}

std::vector<std::string> linkedFiles(std::string_view selectedText, const TInternalRootClass& roots)
{
    const std::string_view text = trimControls(selectedText);
    std::vector<std::string> files;
    for (std::size_t at = findIgnoringCase(text, kFileScheme); at != std::string::npos;
         at = findIgnoringCase(text, kFileScheme, at + kFileScheme.size())) {
        std::size_t end = at + kFileScheme.size();
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        // The scheme is cut off here, and resolveLink also accepts text without it.
        std::string link(text.substr(at + kFileScheme.size(), end - at - kFileScheme.size()));
        std::replace(link.begin(), link.end(), '*', ' ');
        const std::string file = roots.resolveLink(trimControls(link));
        if (!file.empty())
            files.push_back(file);
    }
    return files;
}

PastedFiles collectPastedFiles(std::string_view text, const std::vector<std::string>& dropped,
                               const TInternalRootClass& roots, std::size_t limit)
{
    Collector collector(roots, limit);
    for (const std::string& line : textLines(text)) {
        const std::string file = roots.resolveLink(trimControls(line));
        // An empty line does not resolve either, so "a\n\nb" stops after "a", and the dropped
        // entries are never looked at.
        if (file.empty())
            return collector.take();
        if (!collector.add(file))
            return collector.take();
    }
    for (const std::string& entry : dropped) {
        const fs::path path = pathFromCp1252(entry);
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        // An entry that is relative, or whose status cannot be read, is skipped and does not stop
        // the collection.
        if (error || !path.is_absolute())
            continue;
        if (fs::is_directory(status)) {
            if (!collector.addFolder(path))
                break;
        } else if (isLinkableFile(entry) && !collector.add(entry)) {
            break;
        }
    }
    return collector.take();
}

std::vector<TextLink> findTextLinks(std::string_view text)
{
    static constexpr const char* kStarts[] = {"http://", "https://", "ftp://", "file://", "mailto:", "www."};
    std::vector<TextLink> links;
    for (std::size_t i = 0; i < text.size();) {
        const bool wordStart = i == 0 || isLineEnd(text[i - 1]) || text[i - 1] == '(' || text[i - 1] == '<';
        bool found = false;
        for (const char* start : kStarts) {
            if (wordStart && startsWithIgnoringCase(text.substr(i), start)) {
                std::size_t end = i + std::string_view(start).size();
                while (end < text.size() && !isLineEnd(text[end]))
                    ++end;
                links.push_back({i, end - i});
                i = end;
                found = true;
                break;
            }
        }
        if (!found)
            ++i;
    }
    return links;
}
