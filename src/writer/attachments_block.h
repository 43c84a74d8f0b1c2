#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Supporting documents of an invoice: files of the order's attachment folder embedded in base64, and
// internet-shortcut files (".url") written as external references. Paths and names are Windows-1252
// text; the attachment folder text ends with a path separator.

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
// The first link of an invoice gets this number plus one as its document identifier.
inline constexpr int kFirstLinkCounter = 10000;

// The lower-cased extension of the path's file name ("" when it has none).
[[nodiscard]] std::string LowerFileExtension(std::string_view path);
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

// The path with every character of its file name other than a-z, A-Z, 0-9, ".", "_" and "-" made "-".
[[nodiscard]] std::string SafeFileName(std::string_view path);
// Whether a line of the attachment list names a file directly inside the attachment folder: not empty,
// no folder part, no drive, not "." or "..", no control characters.
[[nodiscard]] bool IsPlainAttachmentName(std::string_view name);

// Size and number of the accepted files (link files included) among the full paths.
struct TAttachmentTotals
{
    std::uint64_t totalBytes = 0;
    std::size_t count = 0;
};
[[nodiscard]] TAttachmentTotals AttachmentTotals(const std::vector<std::string>& paths);

// Percent-encodes blanks, "#", "%", "*", "+", "<", ">" and every byte below 32 or above 127.
[[nodiscard]] std::string UrlEncode(std::string_view text);
// RFC 2045 base64 of the bytes in one line, "=" as fill character.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

// Splits the attachment list text into its lines (CR LF, CR or LF end a line).
[[nodiscard]] std::vector<std::string> SplitAttachmentList(std::string_view text);
// Removes the lines that do not name an existing file of the folder, found with letter case ignored as
// Windows finds it (lines with a folder part and symbolic links count as missing), deletes every file (or
// link itself) of the folder that no line names (up to 100 tries) and stores the remaining lines back, each
// followed by CR LF. Nothing is deleted in a folder reached through a symbolic link, and no file whose name
// Windows-1252 cannot hold.
void SyncAttachmentFolder(std::string& attachmentList, const std::string& attachmentFolder);
// The document identifier of every path: its safe, escaped file name, numbered "n." when an earlier
// entry already has it (letter case ignored).
[[nodiscard]] std::vector<std::string> AssignAttachmentIds(const std::vector<std::string>& paths);

// Tidies the folder, checks the limits and appends one "<cac:AdditionalDocumentReference>" per accepted
// entry as a single entry of lines (nothing when there is none). Raises EKMError "Zuviele Anhänge,oder
// die Gesamtgröße überschreitet 20 MB" beyond the limits, and EKMError when a file cannot be read.
void AppendAttachmentBlocks(std::vector<std::string>& lines, std::string& attachmentList,
                            const std::string& attachmentFolder);
