// Finding the invoice in a hybrid PDF on any bytes: it returns the invoice file or refuses with a message, never
// crashes, hangs or holds more than the limit.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "hybrid/hybrid_extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzzsupport::asText(data, size);
    try {
        const HybridInvoice found = extractHybridInvoice(input);
        if (found.xml.size() > kHybridMaxInvoiceSize)
            fuzzsupport::fail("an invoice above the limit");
        if (found.fileName.empty())
            fuzzsupport::fail("an invoice without a name");
    } catch (const EKMError& error) {
        fuzzsupport::expectMessage(error);
    }
    return 0;
}
