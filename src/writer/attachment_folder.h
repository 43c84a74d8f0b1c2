#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The order's attachment folder and its list: accepted kinds of files, link files (".url"), the limits, and
// keeping folder and list in step. Paths and names are Windows-1252 text; the attachment folder text ends
// with a path separator.

// One accepted kind of attachment file.
struct TAcceptedMimeType
{
    std::string Description;
    std::string MimeCode;
    std::string Extension;
};

// The accepted kinds, searched in this order; the last row marks link files, which are never embedded.
[[nodiscard]] const std::array<TAcceptedMimeType, 7>& AcceptedMimeTypes();

// At most this many accepted files per invoice.
inline constexpr std::size_t kMaxAttachmentCount = 200;
// At most this many bytes of accepted files per invoice (20 MB).
inline constexpr std::uint64_t kMaxAttachmentBytes = 20971520;
// At most this many bytes in one embedded file (7 MB): its base64 text stays below the 10,000,000 characters
// that XML readers accept in one text node by default.
inline constexpr std::uint64_t kMaxEmbeddedFileBytes = 7340032;
// Whether a file of this size is too large to embed.
[[nodiscard]] bool tooLargeToEmbed(std::uint64_t bytes);
// " ist größer als 7 MB und kann nicht in die XRechnung eingebettet werden." and where a large document goes.
[[nodiscard]] std::string tooLargeToEmbedText();
// The lower-cased extension of the path's file name ("" when it has none).
[[nodiscard]] std::string lowerFileExtension(std::string_view path);
// Whether the path's lower-cased extension is one of AcceptedMimeTypes().
[[nodiscard]] bool IsAcceptedFile(std::string_view path);
// Whether the path's lower-cased extension is ".url".
[[nodiscard]] bool IsUrlFile(std::string_view path);
// The first accepted kind with the path's extension; raises EKMError "Falscher MIME Typ" when none fits.
[[nodiscard]] const TAcceptedMimeType& MimeTypeOf(std::string_view path);

// Reads a link file ("[InternetShortcut]", then "URL=" + link; up to 100 tries). When it yields a
// non-empty link, raises counter by one and returns true; false for a missing or malformed file.
[[nodiscard]] bool ReadUrlFile(const std::string& path, int& counter, std::string& link);
// Writes the two-line link file (up to 100 tries); raises EKMError when it cannot be written.
void WriteUrlFile(const std::string& link, const std::string& path);
// Writes a new link file for the link into the program temporary folder's "xre.tmp", named after the
// link and free in attachmentFolder; path receives its location. Raises EKMError when writing fails.
bool CreateUrlFile(const std::string& link, std::string& path, const std::string& attachmentFolder);

// Whether a line of the attachment list names a file directly inside the attachment folder: not empty,
// no folder part, no drive, not "." or "..", no control characters.
[[nodiscard]] bool isPlainAttachmentName(std::string_view name);

// The first line of the attachment list that names an accepted file missing from the folder (letter case
// ignored); empty when every listed file is there or the folder text is empty. Lines with a folder part are
// never looked up (SyncAttachmentFolder drops them).
[[nodiscard]] std::string firstVanishedAttachment(std::string_view attachmentList, const std::string& attachmentFolder);
// The message that refuses an invoice whose listed file has vanished.
[[nodiscard]] std::string vanishedAttachmentMessage(std::string_view name);

// Size and number of the accepted files (link files included) among the full paths.
struct TAttachmentTotals
{
    std::uint64_t totalBytes = 0;
    std::size_t count = 0;
};
[[nodiscard]] TAttachmentTotals AttachmentTotals(const std::vector<std::string>& paths);

// Splits the attachment list text into its lines (CR LF, CR or LF end a line).
[[nodiscard]] std::vector<std::string> splitAttachmentList(std::string_view text);
// What tidying the attachment folder may do with the files that the attachment list does not name.
enum class AttachmentTidy
{
    DeleteUnlisted, // the list is the order's own: what it does not name is deleted
    KeepUnlisted    // the list may not be complete (the order record could not be read): nothing is deleted
};
// Removes the lines that do not name an existing file of the folder, found with letter case ignored as
// Windows finds it (lines with a folder part and symbolic links count as missing); a plain name of an accepted
// kind that is missing stays listed until the user removes it (the writer refuses it). Deletes every file (or
// link itself) of the folder that no line names (up to 100 tries; only with DeleteUnlisted) and stores the
// remaining lines back, each followed by CR LF. Nothing is deleted in a folder reached through a symbolic link,
// and no file whose name Windows-1252 cannot hold.
void SyncAttachmentFolder(std::string& attachmentList, const std::string& attachmentFolder,
                          AttachmentTidy tidy = AttachmentTidy::DeleteUnlisted);
// The file name part of a path (after the last "/" or "\\").
[[nodiscard]] std::string_view fileNamePart(std::string_view path);
// Equal texts, Windows-1252 letter case ignored.
[[nodiscard]] bool sameTextCp1252(std::string_view a, std::string_view b);
// The size of the file in bytes; 0 when it cannot be found.
[[nodiscard]] std::uint64_t fileSize(const std::string& cp1252Path);
[[nodiscard]] std::uint64_t fileSize(const std::filesystem::path& path);

// One entry of the attachment folder as the tidy step sees it.
struct TFolderEntry
{
    std::filesystem::path path;
    std::string name;     // Windows-1252
    bool regular = false; // a file of its own, not reached through a link
    bool link = false;    // a symbolic link itself (never followed)
};
// The files and links directly in the folder whose names Windows-1252 can hold.
[[nodiscard]] std::vector<TFolderEntry> listAttachmentFolder(const std::string& attachmentFolder);
// The regular file that a list line names, found as Windows finds it: the exact name first, else the name
// with letter case ignored; null for lines with a folder part, links and missing files.
[[nodiscard]] const TFolderEntry* findListedFile(const std::vector<TFolderEntry>& entries, std::string_view line);
