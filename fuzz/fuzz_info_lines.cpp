#include "hostlink/info_lines.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any bytes: reading never throws or crashes, and the lines come out sorted by ORG_ID.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TAddInfoLines lines;
    lines.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t i = 1; i < lines.Count(); ++i) {
        if (lines.Items(i - 1).ORG_ID > lines.Items(i).ORG_ID)
            std::abort();
    }
    return 0;
}
