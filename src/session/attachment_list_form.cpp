#include "session/attachment_list_form.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <utility>

#include "common/cp1252_literal.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "writer/attachment_folder.h"

namespace {

const char* const kAllowedKinds = " [ Erlaubte Anhänge: pdf,png,jpg,csv,xlsx,ods ]"_cp1252;

bool isLink(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::symlink;
}

// Whether the file can be opened for reading.
bool opens(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    return std::ifstream(path, std::ios::binary).is_open();
}

} // namespace

std::string germanGroupedNumber(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Rounded half away from zero, as the number format rounds.
    const auto scaled = static_cast<long long>(std::llround(std::fabs(value) * scale));
    const long long factor = static_cast<long long>(scale);
    std::string whole = std::to_string(scaled / factor);
    for (int pos = static_cast<int>(whole.size()) - 3; pos > 0; pos -= 3)
        whole.insert(static_cast<std::size_t>(pos), ".");
    std::string text = (value < 0 && scaled != 0 ? "-" : "") + whole;
    if (decimals > 0) {
        std::string fraction = std::to_string(scaled % factor);
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += "," + fraction;
    }
    return text;
}

bool AttachmentListForm::addFile(const std::filesystem::path& file, const OverwriteQuestion& ask)
{
    if (m_folder.empty())
        return false;
    // Only a regular file of its own: never a folder, device, pipe, or a link that could lead anywhere.
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular)
        return false;
    const std::filesystem::path fileName = file.filename();
    std::string name = cp1252FromPath(fileName);
    // A name the folder's encoding cannot hold would come back as another name ("?" in place).
    if (pathFromCp1252(name) != fileName || !isPlainAttachmentName(name) || !IsAcceptedFile(name))
        return false;
    const std::filesystem::path folder = pathFromCp1252(m_folder);
    if (isLink(folder.parent_path()) || isLink(folder))
        return false;
    // A document too large to embed goes in as a link; taken in, it would only stop the invoice later.
    if (!IsUrlFile(name) && tooLargeToEmbed(fileSize(file))) {
        m_refusals.push_back("Die Datei " + name + tooLargeToEmbedText());
        return false;
    }

    const auto listed =
        std::find_if(names.begin(), names.end(), [&](const std::string& item) { return sameTextCp1252(item, name); });
    if (listed != names.end()) {
        if (!ask || !ask(cp1252FromPath(file) + " ist bereits vorhanden. Überschreiben?"_cp1252))
            return false;
        // The listed spelling names the file, as it does on a file system that ignores letter case.
        name = *listed;
    }
    const std::filesystem::path target = folder / pathFromCp1252(name);
    // A file dropped from the attachment folder onto its own list is already in place: deleting the target
    // would delete the only copy.
    if (!std::filesystem::equivalent(file, target, error)) {
        deleteFileRetry(target, false);
        (void)copyFileRetry(file, target);
    }
    if (listed == names.end())
        names.push_back(name);
    return true;
}

std::vector<std::string> AttachmentListForm::takeRefusals()
{
    return std::exchange(m_refusals, {});
}

bool AttachmentListForm::addLink(const std::string& address, const OverwriteQuestion& ask)
{
    if (address.empty() || m_folder.empty())
        return false;
    std::string path;
    if (!CreateUrlFile(address, path, m_folder))
        return false;
    return addFile(pathFromCp1252(path), ask);
}

int AttachmentListForm::removeRows(const std::vector<int>& selectedRows, int focusedRow)
{
    std::vector<int> rows = selectedRows;
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows)
        if (row >= 0 && row < static_cast<int>(names.size()))
            names.erase(names.begin() + row);
    if (names.empty())
        return -1;
    const int last = static_cast<int>(names.size()) - 1;
    return focusedRow >= 0 && focusedRow <= last && focusedRow < 256 ? focusedRow : 0;
}

std::filesystem::path AttachmentListForm::filePath(int row) const
{
    if (row < 0 || row >= static_cast<int>(names.size()) || m_folder.empty())
        return {};
    const std::vector<TFolderEntry> entries = listAttachmentFolder(m_folder);
    if (const TFolderEntry* entry = findListedFile(entries, names[static_cast<std::size_t>(row)]))
        return entry->path;
    return pathFromCp1252(m_folder + names[static_cast<std::size_t>(row)]);
}

std::optional<std::string> AttachmentListForm::linkAddress(int row) const
{
    if (row < 0 || row >= static_cast<int>(names.size()) || m_folder.empty() ||
        !IsUrlFile(names[static_cast<std::size_t>(row)]))
        return std::nullopt;
    // Only the folder's own file: a link file reached through a symbolic link is never read.
    const std::vector<TFolderEntry> entries = listAttachmentFolder(m_folder);
    const TFolderEntry* entry = findListedFile(entries, names[static_cast<std::size_t>(row)]);
    if (!entry)
        return std::nullopt;
    int counter = 0;
    std::string address;
    if (!ReadUrlFile(cp1252FromPath(entry->path), counter, address))
        return std::nullopt;
    return address;
}

void AttachmentListForm::setLinkAddress(int row, const std::string& address)
{
    if (row < 0 || row >= static_cast<int>(names.size()) || m_folder.empty())
        return;
    const std::vector<TFolderEntry> entries = listAttachmentFolder(m_folder);
    const TFolderEntry* entry = findListedFile(entries, names[static_cast<std::size_t>(row)]);
    // The file is written in the folder, replacing a symbolic link of that name rather than following it.
    WriteUrlFile(address, entry ? cp1252FromPath(entry->path) : m_folder + names[static_cast<std::size_t>(row)]);
}

std::string AttachmentListForm::headerText() const
{
    std::string size;
    if (!m_folder.empty()) {
        const std::vector<TFolderEntry> entries = listAttachmentFolder(m_folder);
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            if (!IsAcceptedFile(name))
                continue;
            const TFolderEntry* entry = findListedFile(entries, name);
            if (!entry || !opens(entry->path))
                throw EKMError("OSError");
            paths.push_back(cp1252FromPath(entry->path));
        }
        const TAttachmentTotals totals = AttachmentTotals(paths);
        size = " <b>" + germanGroupedNumber(static_cast<double>(totals.totalBytes) / 1024.0, 2) + " KB</b>";
    }
    std::string header = names.empty() ? std::string("<b>Keine</b> Anhänge"_cp1252)
                                       : "<b>" + germanGroupedNumber(static_cast<double>(names.size()), 0) +
                                             "</b> Anhänge"_cp1252 + size;
    return header + kAllowedKinds;
}

bool AttachmentListForm::takeCountChange()
{
    if (names.size() == m_count)
        return false;
    m_count = names.size();
    return true;
}

std::string AttachmentListForm::dialogFilterDescription()
{
    std::string text = "Unterstützte Dateien"_cp1252;
    for (const TAcceptedMimeType& type : AcceptedMimeTypes())
        text += " " + type.Description + "(" + type.Extension + ")";
    return text;
}

std::string AttachmentListForm::dialogFilterPatterns()
{
    std::string patterns;
    for (const TAcceptedMimeType& type : AcceptedMimeTypes())
        patterns += (patterns.empty() ? "*" : ";*") + type.Extension;
    return patterns;
}

std::string AttachmentListForm::dialogFolderKey(const std::string& orderId)
{
    return "OSOpenSaveFile.XRechnung.Path." + orderId;
}

std::string AttachmentListForm::dialogFilterIndexKey()
{
    return "OSOpenSaveFile.XRechnung.FI";
}
