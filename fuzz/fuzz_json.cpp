#include "model/json_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    TJSONValue root;
    if (ParseJSON(std::string_view(reinterpret_cast<const char*>(data), size), root).ok)
        (void)root.ToJSON(size % 2 == 0);
    return 0;
}
