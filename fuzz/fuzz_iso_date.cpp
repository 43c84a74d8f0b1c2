#include "common/date_value.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Any text: a date that reads as valid is written back in the full form and reads again to the same value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = tryIsoTextToDate(text);
    if (!value)
        return 0;
    const auto again = tryIsoTextToDate(dateToIsoText(*value));
    if (!again || *again != *value)
        std::abort();
    return 0;
}
