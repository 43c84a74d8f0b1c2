#include "common/encoding.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Any bytes: the Windows-1252 round trips are exact, and decoding UTF-8 / UTF-16 never grows the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (toCp1252FromUtf8(toUtf8FromCp1252(bytes)) != bytes || toCp1252FromUtf16(toUtf16FromCp1252(bytes)) != bytes)
        std::abort();
    if (toCp1252FromUtf8(bytes).size() > size)
        std::abort();
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (toCp1252FromUtf16(units).size() > units.size())
        std::abort();
    return 0;
}
