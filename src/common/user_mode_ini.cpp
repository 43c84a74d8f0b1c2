/*
 * Keeps user settings in an INI-style text file: every read parses the whole file anew, and every
 * write rereads it, replaces or inserts one "key=value" line and saves all lines back with CR LF
 * endings. Section and key names are matched after cp1252LowerCase. pointAt chooses the file and
 * may first seed it with a copy from the program folder. ScopedUserSettingsFolder points the
 * single shared store at another folder for a scope and points it back afterwards.
 */
#include "common/user_mode_ini.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/number_parse.h"

namespace {

// Limits beyond which the file is taken as damaged rather than as settings: Windows reads at most 32767
// characters of a value, and a settings file of a megabyte is none that this program wrote.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;
constexpr std::size_t kMaxLineBytes = 32767;

// Only blanks and tabs are trimmed here, not the other control bytes.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && cp1252LowerCase(a) == cp1252LowerCase(b);
}

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line)
{
    line = trimmed(line);
    // Text after the first "]" is ignored, so "[a] x" names section "a"; a lone "[" is no header
    // at all.
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const auto end = line.find(']');
    if (end == std::string_view::npos)
        return std::nullopt;
    return trimmed(line.substr(1, end - 1));
}

// The key of a "key=value" line; nullopt for any other line.
std::optional<std::string_view> keyOf(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    // The key ends at the first "=", so in "a=b=c" the key is "a" and the value is "b=c".
    return trimmed(line.substr(0, equals));
}

// The file's lines; empty for a missing file and for a damaged one.
std::vector<std::string> readLines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    // An empty path means the store points nowhere, so every read sees no lines.
    if (file.empty())
        return lines;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // file_size fails on a missing file, which then yields no lines without any read attempt.
    if (error || size > kMaxFileBytes)
        return lines;
    const std::optional<std::string> bytes = readFileBytes(file);
    // A NUL byte marks the content as no settings text, so the whole file is discarded.
    if (!bytes || bytes->find('\0') != std::string::npos)
        return lines;
    bool inSection = false;
    std::size_t start = 0;
    while (start < bytes->size()) {
        auto end = bytes->find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = bytes->size();
        std::string line = bytes->substr(start, end - start);
        // A single over-long line discards the whole file, not just that line.
        if (line.size() > kMaxLineBytes)
            return {};
        // CR LF counts as one line end, while a lone CR or LF counts as one each; "a\r\nb"
        // therefore resumes at "b".
        start = end + (bytes->compare(end, 2, "\r\n") == 0 ? 2 : 1);
        const std::string_view content = trimmed(line);
        // Blank lines and ";" comments may come before the first section header, but any other
        // line there rejects the file.
        if (sectionName(content))
            inSection = true;
        else if (!content.empty() && content.front() != ';' && !inSection)
            return {}; // settings outside any section: not a file of this program
        lines.push_back(std::move(line));
    }
    return lines;
}

bool fitsOnLine(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}

bool validName(std::string_view name)
{
    name = trimmed(name);
    return !name.empty() && fitsOnLine(name) && name.find_first_of("=[]") == std::string_view::npos &&
           name.front() != ';';
}

} // namespace

void UserSettingsStore::pointAt(const std::filesystem::path& folder)
{
    // The file is always named kFileName inside the given folder; an empty folder leaves the store
    // pointing nowhere.
    m_file = folder.empty() ? std::filesystem::path() : folder / kFileName;
    if (m_file.empty() || m_programFolder.empty())
        return;
    std::error_code error;
    const std::filesystem::path seed = m_programFolder / kFileName;
    // A seed is copied from the program folder only when nothing exists at the file's place (not
    // even a dangling link), the seed is a regular file and the seed is not the file itself. A
    // failed copy is ignored.
    if (std::filesystem::exists(std::filesystem::symlink_status(m_file, error)) ||
        !std::filesystem::is_regular_file(seed, error) || seed == m_file)
        return;
    (void)copyFileRetry(seed, m_file);
}

std::string UserSettingsStore::readString(std::string_view key, std::string_view fallback,
                                          std::string_view section) const
{
    bool inSection = false;
    // The first matching key wins. A header sets inSection afresh, so a section named twice in the
    // file is searched in both places.
    for (const std::string& line : readLines(m_file)) {
        if (const auto name = sectionName(line)) {
            inSection = sameName(*name, trimmed(section));
            continue;
        }
        const auto lineKey = keyOf(line);
        if (!inSection || !lineKey || !sameName(*lineKey, trimmed(key)))
            continue;
        // keyOf succeeded, so the line contains an "=" and the value starts right after the first
        // one.
        std::string_view value = trimmed(std::string_view(line).substr(line.find('=') + 1));
        // One matching pair of quotes of either kind is stripped: 'a b' gives a b, while a value
        // like "x keeps its lone quote.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::string(fallback);
}

int UserSettingsStore::readInteger(std::string_view key, int fallback, std::string_view section) const
{
    const std::string text = readString(key, {}, section);
    // A missing key gives an empty text, which wholeNumber refuses; "+3" and "1.5" fall back the
    // same way.
    return wholeNumber<int>(text).value_or(fallback);
}

bool UserSettingsStore::writeString(std::string_view key, std::string_view value, std::string_view section)
{
    // Names that are empty, contain "=", "[" or "]", start with ";" or span lines would not read
    // back as written, so they are refused; the value must fit on one line.
    if (m_file.empty() || !validName(key) || !validName(section) || !fitsOnLine(value))
        return false;
    key = trimmed(key);
    section = trimmed(section);
    // A missing or damaged file reads as no lines, so the save then writes only this section and
    // entry.
    std::vector<std::string> lines = readLines(m_file);
    const std::string entry = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    std::optional<std::size_t> sectionEnd; // the line after the last line of the section
    bool written = false;
    // The scan stops at the first replacement or at the next header after the target section, so
    // only the section's first occurrence is changed.
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (inSection)
                break;
            inSection = sameName(*name, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        // sectionEnd follows the last non-blank line: with "[s]", "a=1", "", "[t]", a new key goes
        // at index 2, before the blank line.
        if (!trimmed(lines[i]).empty())
            sectionEnd = i + 1;
        if (const auto lineKey = keyOf(lines[i]); lineKey && sameName(*lineKey, key)) {
            // The whole line is replaced, so the key's old spelling and spacing give way to the
            // new entry.
            lines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        if (sectionEnd)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), entry);
        else {
            // No section of that name exists, so it is appended at the end of the file together
            // with the entry.
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        }
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return saveFileBytes(m_file, text);
}

bool UserSettingsStore::writeQuoted(std::string_view key, std::string_view value, std::string_view section)
{
    // The quotes are added without escaping; readString strips this outer pair again.
    return writeString(key, "\"" + std::string(value) + "\"", section);
}

bool UserSettingsStore::writeInteger(std::string_view key, int value, std::string_view section)
{
    return writeString(key, std::to_string(value), section);
}

UserSettingsStore& userSettings()
{
    // Created on first use, this one store is shared by every caller.
    static UserSettingsStore store;
    return store;
}

// Records the folder the store pointed at before as the parent of its file path, so the destructor
// can restore it.
ScopedUserSettingsFolder::ScopedUserSettingsFolder(const std::filesystem::path& folder)
    : m_previousFolder(userSettings().file().parent_path())
{
    userSettings().pointAt(folder);
}

ScopedUserSettingsFolder::~ScopedUserSettingsFolder()
{
    try {
        if (m_previousFolder.empty())
            userSettings().pointAt({}); // never pointed before: the store points nowhere again
        else
            userSettings().pointAt(m_previousFolder);
    } catch (...) {
        // A destructor never raises; the store then stays where it was.
    }
}
