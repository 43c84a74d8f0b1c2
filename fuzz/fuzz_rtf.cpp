#include <string_view>

#include "writer/long_text.h"
#include "writer/rtf_text.h"

// RTF text and long-text file bytes from outside: the readers must never crash or hang.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)RtfToPlainText(input);
    (void)LongTextFromBytes(input);
    return 0;
}
