#include "writer/check_table.h"
#include "writer/code_tables.h"
#include "writer/text_rules.h"
#include "writer/xml_exception.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Any field text: every check of the table either accepts, rejects through the handler or raises nothing
// else; escaped text holds no raw markup character and no control byte XML forbids; the limits hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string escaped = XMLText(text);
    for (char c : escaped) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '<' || c == '>' || c == '"' || c == '\'' || (b < 32 && b != 9 && b != 10 && b != 13))
            std::abort();
    }
    if (XMLTextMax(text, 40).size() > 40 || ShortenText(text, 20).size() > 20)
        std::abort();
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot) {
        std::string cleaned;
        CheckField(text, slot, nullptr, cleaned, [](int, const std::string&, TFieldControl) {});
    }
    if (CountryCode(text).size() != 2 || OwnCountryCode(text).size() != 2)
        std::abort();
    (void)UnitCode(text);
    return 0;
}
