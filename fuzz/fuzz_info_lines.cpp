// The info lines of an order on any bytes, in both encodings: the first byte chooses the component stream (odd:
// "TPF0" is put before the rest) or the comma-separated rows (even: the rest as it is). Reading never throws or
// crashes, and the lines come out sorted by ORG_ID.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "hostlink/info_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(fuzzsupport::asText(data + 1, size - 1));
    const std::string bytes = (data[0] & 1) != 0 ? "TPF0" + rest : rest;
    TAddInfoLines lines;
    lines.loadFromBytes(bytes);
    for (std::size_t i = 1; i < lines.count(); ++i) {
        if (lines.item(i - 1).ORG_ID > lines.item(i).ORG_ID)
            std::abort();
    }
    for (const TAddInfoLine& line : lines.items())
        for (int n = 1; n <= 8; ++n)
            (void)line.text(n).size();
    return 0;
}
