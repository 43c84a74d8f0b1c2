#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Kalmora's long-text files (the "L2" file of an order position). Layout of a file:
//
//   [signature]  optional, 20 bytes: the little-endian 32-bit values 636178, 33232, 1231, 11311, 623
//   [header]     present exactly when the signature is: the three bytes "IMP", a little-endian 32-bit
//                count n (at most kMaxLongTextHeaderValues), then n variant values, each one tag byte
//                followed by its payload:
//                  0 empty (no payload)        1 integer (4 bytes, little-endian)
//                  2 float (8 bytes, IEEE 754)  3 boolean (1 byte)
//                  4 text (little-endian 32-bit length, then that many bytes)
//   [body]       the rest of the file: an RTF document (beginning with "{\rtf") or plain Windows-1252
//                text; reading stops at the first zero byte.
//
// The header carries nothing the invoice needs and is only skipped. A file whose header is cut short,
// carries an unknown tag or a length beyond the file's end is unreadable.

inline constexpr std::size_t kMaxLongTextHeaderValues = 4096;
// Larger files are not read at all.
inline constexpr std::size_t kMaxLongTextFileSize = 16 * 1024 * 1024;
// Width of the wrapped plain text.
inline constexpr std::size_t kLongTextWrapWidth = 80;

// The 20-byte signature that announces a header.
[[nodiscard]] std::string_view longTextSignature();

// Plain text of a long-text file's bytes, lines wrapped at 80 characters and joined by CR LF;
// "" for anything unreadable (broken header, broken RTF). Never throws.
[[nodiscard]] std::string longTextFromBytes(std::string_view bytes);

// Plain text of the long-text file at the Windows-1252 path; "" when the path is empty, the file is
// missing, too large or unreadable. Never throws.
[[nodiscard]] std::string readLongTextFile(std::string_view cp1252Path);

// Wraps plain text at width characters: every line (CR LF, CR or LF ends one) longer than width is
// broken after its last blank within the width, or hard at the width when it has none. Lines are
// joined by CR LF; trailing blanks of broken lines are dropped.
[[nodiscard]] std::string wrapText(std::string_view text, std::size_t width);
