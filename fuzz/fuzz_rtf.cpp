// RTF texts and long-text files on any bytes: the readers never crash or hang, stay inside the input, and the
// long text comes out wrapped at its width.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "writer/long_text.h"
#include "writer/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzzsupport::asText(data, size);
    const TRtfResult rtf = readRtfText(input);
    if (rtf.offset > size)
        std::abort();
    if (rtf.status == TRtfStatus::NotRtf && rtf.text != input)
        std::abort();
    (void)rtfToPlainText(input);
    const std::string longText = longTextFromBytes(input);
    for (std::size_t start = 0; start <= longText.size();) {
        std::size_t end = longText.find("\r\n", start);
        if (end == std::string::npos)
            end = longText.size();
        if (end - start > kLongTextWrapWidth)
            std::abort();
        start = end + 2;
    }
    return 0;
}
