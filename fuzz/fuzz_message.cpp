#include "hostlink/message_data.h"
#include "hostlink/query_client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// Arbitrary bytes: the parser stays inside them, a parsed message encodes back to its bytes, searching the
// data block (as a peer's answer is searched) never reads outside it, and the field definitions of a query
// answer read from them without a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MessageParseResult parsed = parseMessage(bytes);
    if (parsed.offset > size)
        std::abort();
    if (parsed.status == MessageParseStatus::ok) {
        // A parsed message encodes back to exactly the bytes it came from.
        if (encodeMessage(*parsed.message) != bytes.substr(0, parsed.offset))
            std::abort();
        TStreamStorage& block = parsed.message->Data();
        (void)block.ReadString("COMMAND");
        (void)block.readInteger("INDEX");
        (void)block.ReadString("DATA");
        (void)block.readBoolean("SYNC");
        (void)block.ReadString("COMMAND"); // now through the index
    }
    // The same bytes as a bare data block.
    TStreamStorage raw;
    raw.appendRaw(bytes);
    (void)raw.ReadString("DATA");
    (void)raw.readInteger("Action");
    // The same bytes as the field definitions of a query answer.
    (void)parseFieldDefinitions(bytes);
    return 0;
}
