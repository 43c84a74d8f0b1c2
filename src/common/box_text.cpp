/*
 * Splits the text into lines once, then joins at most kBoxTextMaxLines of them and, when there are
 * more, adds the dotted line and the last line.
 */
#include "common/box_text.h"

#include <vector>

#include "common/encoding.h"

namespace {

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A CR directly followed by LF advances by two as a single break, while "a\r\rb" gives
            // three lines with an empty middle one.
            i += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            lines.push_back(std::move(line));
            line.clear();
        } else if (text[i] == '<' && i + 4 <= text.size() && sameTextAscii(text.substr(i, 4), "<br>")) {
            i += 4;
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += text[i++];
        }
    }
    // A break at the end closes the last line; it opens none.
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

std::string prepareBoxText(std::string_view text)
{
    const std::vector<std::string> lines = splitLines(text);
    std::string prepared;
    const std::size_t shown = std::min<std::size_t>(lines.size(), kBoxTextMaxLines);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            prepared += "<br>";
        prepared += lines[i];
    }
    if (lines.size() > shown)
        prepared += "<br>................<br>" + lines.back();
    return prepared;
}
