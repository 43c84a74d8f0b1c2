// The CII reader on any bytes: it returns a model or refuses with a message, never crashes, hangs or expands
// entities; the receiver's checks of whatever it read never raise, and the page of it is complete.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "invoice/invoice_checks.h"
#include "preview/cii_reader.h"
#include "preview/preview_html.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzzsupport::asText(data, size);
    Invoice invoice;
    try {
        invoice = readCiiText(input);
    } catch (const EKMError& error) {
        fuzzsupport::expectMessage(error);
        return 0;
    }
    if (invoice.number.size() > size || invoice.lines.size() > size)
        fuzzsupport::fail("the model holds more than the input");
    for (const auto& line : invoice.lines)
        if (line.level < 0 || line.level > 2)
            fuzzsupport::fail("a line level out of range");
    for (const auto& attachment : invoice.attachments)
        if (attachment.damaged && !attachment.data.empty())
            fuzzsupport::fail("a damaged attachment with content");
    const auto checks = checkReceivedInvoice(invoice, "2026-01-01");
    for (const auto& check : checks)
        if (check.text.empty() || check.rule.empty())
            fuzzsupport::fail("a check without text or rule");
    const std::string html = previewHtml(invoice, PreviewHtmlOptions{"anlage:"});
    if (html.size() < 16 || html.compare(html.size() - 15, 15, "</body></html>\n") != 0)
        fuzzsupport::fail("the page is not complete");
    return 0;
}
