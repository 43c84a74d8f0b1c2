// The JSON layer on any bytes: parsing never crashes; a parsed document serialises, compact and formatted, to
// texts that parse again to the same document, and serialising is stable from the first round on.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "model/json_parser.h"

namespace {

std::string reparsed(const std::string& text)
{
    TJSONValue again;
    const TJSONParseResult result = parseJSON(text, again);
    if (!result.ok) {
        std::fprintf(stderr, "own output does not parse: %s\n", result.message.c_str());
        std::abort();
    }
    return again.toJSON(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TJSONValue root;
    if (!parseJSON(fuzzsupport::asText(data, size), root).ok)
        return 0;
    const std::string compact = root.toJSON(false);
    const std::string formatted = root.toJSON(true);
    const std::string again = reparsed(compact);
    if (reparsed(formatted) != again || reparsed(again) != again)
        std::abort();
    return 0;
}
