// CheckField on any value: the first byte picks the field slot, the rest is the value. Every check accepts or
// rejects with its row's message (through the handler, or as EXMLException naming the slot without one), both
// forms decide alike, and nothing else is raised. The text rules hold their limits and escaped text holds no raw markup
// character and no control byte XML forbids.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "rules/check_table.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "rules/xml_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int slot = data[0] % static_cast<int>(kFieldSlotCount);
    const std::string value(fuzzsupport::asText(data + 1, size - 1));

    // The editor's form: the handler hears once (never for a row without a check), with the slot.
    const bool hasCheck = static_cast<bool>(XMLExceptionChecks()[static_cast<std::size_t>(slot)].Check);
    std::string cleaned;
    int calls = 0;
    std::string heard;
    CheckField(value, slot, nullptr, cleaned, [&](int heardSlot, const std::string& message, TFieldControl) {
        ++calls;
        heard = message;
        if (heardSlot != slot)
            fuzzsupport::fail("the handler hears another slot");
    });
    if (calls != (hasCheck ? 1 : 0))
        fuzzsupport::fail("the handler is not called once per check");

    // The writer's form decides the same: the same cleaned value, or EXMLException with the handler's message.
    try {
        if (CheckField(value, slot) != cleaned || !heard.empty())
            fuzzsupport::fail("the two forms of CheckField disagree");
    } catch (const EXMLException& error) {
        if (error.FieldSlot() != slot || heard != error.what() || calls != 1)
            fuzzsupport::fail("the two forms of CheckField disagree");
    }

    const std::string escaped = XMLText(value);
    for (const char c : escaped) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '<' || c == '>' || c == '"' || c == '\'' || (b < 32 && b != 9 && b != 10 && b != 13))
            fuzzsupport::fail("escaped text holds a markup or control character");
    }
    if (XMLTextMax(value, 40).size() > 40 || ShortenText(value, 20).size() > 20)
        fuzzsupport::fail("a text rule exceeds its limit");
    if (CountryCode(value).size() != 2 || OwnCountryCode(value).size() != 2)
        fuzzsupport::fail("a country code that is not two letters");
    (void)unitCodeOf(value);
    return 0;
}
