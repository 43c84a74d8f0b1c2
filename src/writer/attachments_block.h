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
// Whether the link is an absolute "http", "https" or "ftp" address: the scheme (letter case ignored), "//" and a
// host, no control characters. Works on the bytes: non-ASCII text counts as what it is in either encoding.
[[nodiscard]] bool IsWebAddress(std::string_view link);
// The message that refuses a link that is no web address, naming the link file.
[[nodiscard]] std::string invalidLinkMessage(std::string_view linkFileName, std::string_view link);
// The UTF-8 bytes of an address as an ASCII URI (RFC 3986/3987): every byte outside the characters a URI
// allows (non-ASCII bytes, blanks, controls, "\"", "<", ">", "\\", "^", "`", "{", "|", "}", a second "#",
// "[" and "]" outside the host) becomes "%" and two upper-case hexadecimal digits; "%" stays only before two
// hexadecimal digits.
[[nodiscard]] std::string encodeUriBytes(std::string_view utf8);
// A Windows-1252 address as an ASCII URI: its UTF-8 form through encodeUriBytes.
[[nodiscard]] std::string UrlEncode(std::string_view text);
// RFC 2045 base64 of the bytes in one line, "=" as fill character.
[[nodiscard]] std::string base64Encode(std::string_view bytes);

// The document identifier of every path: its safe, escaped file name, numbered "n." when an earlier
// entry already has it (letter case ignored).
[[nodiscard]] std::vector<std::string> AssignAttachmentIds(const std::vector<std::string>& paths);

// Tidies the folder, checks the limits and appends one "<cac:AdditionalDocumentReference>" per accepted
// entry as a single entry of lines (nothing when there is none). Raises EKMError for a listed file that has
// vanished, a file above kMaxEmbeddedFileBytes, "Zuviele Anhänge,oder die Gesamtgröße überschreitet 20 MB"
// (with what was passed and by how much) beyond the limits, a link file whose address is no web address, and
// when a file cannot be read. The tidy deletes unlisted files only with AttachmentTidy::DeleteUnlisted.
void appendAttachmentBlocks(XmlLines& lines, std::string& attachmentList, const std::string& attachmentFolder,
                            AttachmentTidy tidy = AttachmentTidy::DeleteUnlisted);
