#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Windows-1252 is the text encoding of the whole core. Every conversion to and from
// the outside world lives here. Characters that Windows-1252 cannot hold become '?'.

// The Unicode code point of one Windows-1252 byte (the five unassigned bytes map to themselves).
[[nodiscard]] char32_t cp1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point, or -1 when the code page has none.
[[nodiscard]] int codePointToCp1252(char32_t codePoint);

[[nodiscard]] std::string toUtf8FromCp1252(std::string_view cp1252);
// Invalid UTF-8 sequences become '?'.
[[nodiscard]] std::string toCp1252FromUtf8(std::string_view utf8);
[[nodiscard]] std::u16string toUtf16FromCp1252(std::string_view cp1252);
// Unpaired surrogates become '?'.
[[nodiscard]] std::string toCp1252FromUtf16(std::u16string_view utf16);

// Letter case of Windows-1252 (ASCII, Latin-1 letters, and the 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF pairs).
[[nodiscard]] char cp1252Upper(char c);
[[nodiscard]] char cp1252Lower(char c);
[[nodiscard]] std::string cp1252UpperCase(std::string_view text);
[[nodiscard]] std::string cp1252LowerCase(std::string_view text);
// Equality ignoring ASCII letter case only.
[[nodiscard]] bool sameTextAscii(std::string_view a, std::string_view b);
