#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "writer/attachment_folder.h"
#include "writer/xml_lines.h"

// Supporting documents of an invoice: files of the order's attachment folder embedded in base64, and
// internet-shortcut files (".url") written as external references. Paths and names are Windows-1252
// text; the attachment folder text ends with a path separator.

// The first link of an invoice gets this number plus one as its document identifier.
inline constexpr int kFirstLinkCounter = 10000;

// The path with every character of its file name other than a-z, A-Z, 0-9, ".", "_" and "-" made "-".
[[nodiscard]] std::string SafeFileName(std::string_view path);
// Percent-encodes blanks, "#", "%", "*", "+", "<", ">" and every byte below 32 or above 127.
[[nodiscard]] std::string UrlEncode(std::string_view text);
// RFC 2045 base64 of the bytes in one line, "=" as fill character.
[[nodiscard]] std::string base64Encode(std::string_view bytes);

// The document identifier of every path: its safe, escaped file name, numbered "n." when an earlier
// entry already has it (letter case ignored).
[[nodiscard]] std::vector<std::string> AssignAttachmentIds(const std::vector<std::string>& paths);

// Tidies the folder, checks the limits and appends one "<cac:AdditionalDocumentReference>" per accepted
// entry as a single entry of lines (nothing when there is none). Raises EKMError "Zuviele Anhänge,oder
// die Gesamtgröße überschreitet 20 MB" beyond the limits, and EKMError when a file cannot be read. The tidy
// deletes unlisted files only with AttachmentTidy::DeleteUnlisted.
void appendAttachmentBlocks(XmlLines& lines, std::string& attachmentList, const std::string& attachmentFolder,
                            AttachmentTidy tidy = AttachmentTidy::DeleteUnlisted);
