// The writer's own text handling on arbitrary bytes: attachment list lines, safe file names, link encoding,
// document identifiers and the conversion of the finished list into physical UTF-8 lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "writer/attachments_block.h"
#include "writer/create_xrechnung.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names = splitAttachmentList(text);
    for (const auto& name : names) {
        if (isPlainAttachmentName(name) && name.find_first_of("/\\:") != std::string::npos)
            std::abort();
        if (SafeFileName(name).size() != name.size())
            std::abort();
        for (const char c : UrlEncode(name))
            if (static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) > 127)
                std::abort();
    }
    if (AssignAttachmentIds(names).size() != names.size())
        std::abort();

    // Entries separated by zero bytes, converted as the writer's last step does, and compared with the plain
    // reading: the joined text converted as a whole, every line break made CR LF.
    XmlLines lines;
    std::string joined;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\0') {
            lines.push_back(std::string_view(text).substr(start, i - start));
            joined += text.substr(start, i - start) + "\r\n";
            start = i + 1;
        }
    const std::size_t entries = lines.size();
    convertLinesToUtf8(lines);
    if (lines.size() < entries)
        std::abort();
    const std::string utf8 = toUtf8FromCp1252(joined);
    std::string expected;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' || utf8[i] == '\n') {
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            expected += "\r\n";
        } else {
            expected += utf8[i];
        }
    }
    if (lines.text() != expected)
        std::abort();
    for (const std::string_view line : lines)
        if (line.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
    return 0;
}
