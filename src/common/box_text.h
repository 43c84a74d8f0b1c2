#pragma once

#include <string>
#include <string_view>

// The text of the small box as it shows it: every CR LF, lone CR or LF and "<br>" (any letter case) is a line
// break; lines are joined with "<br>"; of more than 21 lines the first 21 remain, then a line of sixteen full
// stops and the last line. A line break at the very end starts no further line. Works on any ASCII-compatible
// encoding (Windows-1252 or UTF-8).
[[nodiscard]] std::string prepareBoxText(std::string_view text);
// The most lines the small box shows before the dotted line.
inline constexpr int kBoxTextMaxLines = 21;
