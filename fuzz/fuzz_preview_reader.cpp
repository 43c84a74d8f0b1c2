// The preview's reader of UBL invoices on any bytes: it returns a model or refuses with a message, never
// crashes, hangs or expands entities; the page of whatever it read is complete and holds no markup of the
// input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "preview/preview_html.h"
#include "preview/preview_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzzsupport::asText(data, size);
    Invoice invoice;
    try {
        invoice = readPreviewText(input);
    } catch (const EKMError& error) {
        fuzzsupport::expectMessage(error);
        return 0;
    }
    if (invoice.number.size() > size || invoice.lines.size() > size)
        fuzzsupport::fail("the model holds more than the input");
    for (const auto& attachment : invoice.attachments)
        if (attachment.damaged && !attachment.data.empty())
            fuzzsupport::fail("a damaged attachment with content");
    const std::string html = previewHtml(invoice, PreviewHtmlOptions{"anlage:"});
    if (html.size() < 16 || html.compare(html.size() - 15, 15, "</body></html>\n") != 0)
        fuzzsupport::fail("the page is not complete");
    if (html.find("<script") != std::string::npos)
        fuzzsupport::fail("markup of the input on the page");
    return 0;
}
