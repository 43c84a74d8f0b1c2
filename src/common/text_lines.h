#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text: CR LF, CR or LF end a line; a last line without a line end counts, an empty text has
// no lines.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);
// The lines joined by CR LF (none after the last).
[[nodiscard]] std::string joinLinesCrLf(const std::vector<std::string>& lines);
