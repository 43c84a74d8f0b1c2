/*
 * Splits a text into lines at CR LF, CR or LF, and joins lines back with CR LF between them.
 */
#include "common/text_lines.h"

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        result.emplace_back(text.substr(start, i - start));
        // A CR directly followed by LF is one line end, so "a\r\nb" gives "a" and "b" with no
        // empty line between them.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A final line end adds no empty last line: "a\n" gives just "a", while "a\n\n" gives "a" and
    // "".
    if (start < text.size())
        result.emplace_back(text.substr(start));
    return result;
}

std::string joinLinesCrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}
