#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the attachment list of the editor window decides, without the screen: adding files and links to the
// order's attachment folder and list, removing items with the selection that follows, editing links, the
// header text and the count that marks the window changed. Names and texts are Windows-1252; the attachment
// folder text ends with a path separator (empty: no order loaded, nothing is added).
class AttachmentListForm
{
public:
    // Asks the overwrite question (the text given) with the answers Yes (true) and No.
    using OverwriteQuestion = std::function<bool(const std::string& text)>;

    // The list, file names without folder in the order added.
    std::vector<std::string> names;

    void setFolder(std::string attachmentsFolder) { m_folder = std::move(attachmentsFolder); }
    [[nodiscard]] const std::string& folder() const { return m_folder; }

    // Adds a file: ignored without a folder and for a file that is no regular file of an accepted kind, that
    // arrives through a symbolic link or whose name the folder cannot hold. A name already listed (letter case
    // ignored) asks the overwrite question first; No keeps the old file. The file is copied over the folder's
    // file of that name (a failed copy is silent, the name is listed all the same). True when the list or the
    // folder changed. A file too large to embed (see kMaxEmbeddedFileBytes) is not added; its refusal is kept for
    // takeRefusals.
    bool addFile(const std::filesystem::path& file, const OverwriteQuestion& ask);
    // The messages of the files refused since the last call, in order (Windows-1252).
    [[nodiscard]] std::vector<std::string> takeRefusals();
    // Adds a link: a new link file named after the address ("name.url", "name.1.url", ...) is written into the
    // program temporary folder and added as a file. Nothing for an empty address. Raises EKMError when the
    // link file cannot be written.
    bool addLink(const std::string& address, const OverwriteQuestion& ask);

    // Removes the selected rows and returns the row to select afterwards: the focused row when it still
    // exists (and is below 256), else the first; -1 when the list is empty.
    int removeRows(const std::vector<int>& selectedRows, int focusedRow);

    // The address of the link file in row; nullopt for a row that is no link file, a file that is missing or
    // no file of the folder's own, and a link file without "[InternetShortcut]" or without an address.
    [[nodiscard]] std::optional<std::string> linkAddress(int row) const;
    // Rewrites the link file of row with address. Raises EKMError when it cannot be written.
    void setLinkAddress(int row, const std::string& address);
    // The file of row in the folder (as found with letter case ignored, else folder + name).
    [[nodiscard]] std::filesystem::path filePath(int row) const;

    // The header markup: "<b>" count "</b> Anhänge <b>" KB "</b>" or "<b>Keine</b> Anhänge", then the allowed
    // kinds, numbers in the German format. Raises EKMError "OSError" when a listed file cannot be opened.
    [[nodiscard]] std::string headerText() const;
    // Whether the number of items differs from the count taken last time (0 at first); takes the new count.
    bool takeCountChange();

    // The file dialog's filter: its description and its patterns ("*.pdf;*.png;...").
    [[nodiscard]] static std::string dialogFilterDescription();
    [[nodiscard]] static std::string dialogFilterPatterns();
    // The keys of "UserMode.INI" under which the dialog's folder (per order ID) and filter index are kept.
    [[nodiscard]] static std::string dialogFolderKey(const std::string& orderId);
    [[nodiscard]] static std::string dialogFilterIndexKey();

private:
    std::string m_folder;
    std::size_t m_count = 0;
    std::vector<std::string> m_refusals;
};

// A number in the German format with thousands separators and the given number of decimals ("1.234,50").
[[nodiscard]] std::string germanGroupedNumber(double value, int decimals);
