#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// RTF to plain text, all text Windows-1252. The reader knows groups, control words and control symbols,
// \par and \line (CR LF), \tab, \'hh (one Windows-1252 byte), \uN with its fallback characters (\ucN),
// and skips destinations that carry no body text (font, colour and style tables, document info,
// pictures, headers and footers, fields' instructions, every \* destination). Never throws.

// Deepest group nesting the reader accepts; a deeper document counts as broken.
inline constexpr std::size_t kMaxRtfDepth = 256;

enum class TRtfStatus
{
    Ok,         // text holds the document's plain text
    NotRtf,     // the input does not begin with "{\rtf"; text holds the input unchanged
    Unbalanced, // a group is closed that was never opened, or groups are left open at the end
    TooDeep,    // nesting deeper than kMaxRtfDepth
};

struct TRtfResult
{
    TRtfStatus status = TRtfStatus::Ok;
    std::string text;       // plain text, paragraphs separated by CR LF; empty unless Ok or NotRtf
    std::size_t offset = 0; // where reading stopped on failure
};

// Whether the text is an RTF document (its first five characters are "{\rtf").
[[nodiscard]] bool isRtfText(std::string_view text);

// Reads an RTF document into plain text; a text that is no RTF comes back unchanged with status NotRtf.
[[nodiscard]] TRtfResult readRtfText(std::string_view text);

// Plain text of a header or footer text: an RTF document becomes its plain text, trimmed of characters
// up to blank on both ends, or "" when it is broken; any other text is returned unchanged.
[[nodiscard]] std::string rtfToPlainText(std::string_view text);
