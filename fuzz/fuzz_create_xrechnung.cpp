// CreateXRechnung on any order file, with the good settings records of the sample database: the writer either
// refuses with the system's message (EXMLException or EKMError) or writes an invoice whose text is well-formed
// XML without empty elements, one physical line per entry. Nothing else may escape, nothing crashes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "fuzz_support.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/check_table.h"
#include "rules/field_validators.h"
#include "rules/xml_exception.h"
#include "writer/billing_block.h"
#include "writer/create_xrechnung.h"
#include "writer/invoice_number.h"
#include "writer/per_order_state.h"
#include "xml_check.h"

namespace {

// The seller and customer records of the first sample order, without its attachments.
struct GoodRecords
{
    GoodRecords()
    {
        const std::filesystem::path files =
            std::filesystem::path(XR_SOURCE_DIR) / "examples" / "database" / "XRE.Files";
        seller.Load(files / "self.setup.json");
        customer.Load(files / "1001" / "setup" / "setup.json");
        customer.Attachments.clear();
        if (seller.IBAN.empty() || customer.BuyerReference.empty())
            fuzzsupport::fail("the sample records are missing");
    }
    TSelfSetup seller;
    TCustomerSetup customer;
};

const GoodRecords& goodRecords()
{
    static const GoodRecords records;
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path& scratch = fuzzsupport::scratch();
    const std::filesystem::path attachments = scratch / "attachments";
    std::filesystem::create_directories(attachments);
    const std::filesystem::path orderFile = scratch / "order.json";
    fuzzsupport::writeFile(orderFile, fuzzsupport::asText(data, size));

    TSelfSetup seller = goodRecords().seller;
    TCustomerSetup customer = goodRecords().customer;
    resetPerOrderState();
    registerSetupProviders([&] { return &seller; }, [&] { return &customer; });

    TKMJSONObject order;
    XmlLines lines;
    bool written = false;
    try {
        order.Load(orderFile, false);
        written = CreateXRechnung(order, seller, customer, lines, attachments.string() + "/");
    } catch (const EKMError& error) {
        // EXMLException is an EKMError too: both are the system's refusals.
        fuzzsupport::expectMessage(error);
    }
    registerSetupProviders({}, {});
    if (!written)
        return 0;

    for (const std::string_view line : lines)
        if (line.find_first_of("\r\n") != std::string_view::npos)
            fuzzsupport::fail("an entry of more than one physical line");
    const std::string text = invoiceFileText(lines);
    if (const std::string failure = fuzzsupport::XmlWellFormedCheck::check(text); !failure.empty())
        fuzzsupport::fail("the invoice is not well-formed XML: " + failure);
    // The official rules refuse every empty element: such an invoice is a failure reported as success.
    if (const std::string failure = fuzzsupport::XmlWellFormedCheck::check(text, true); !failure.empty())
        fuzzsupport::fail("the invoice holds an empty element: " + failure);
    return 0;
}
