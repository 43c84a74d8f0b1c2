// The order document load on any order file: the load sequence of the order session against a copy of the
// sample database (settings records, paths, form values, auto sources), then what the front ends and the
// writer read from a loaded order. Every failure is the system's refusal (EKMError with a message); nothing
// else may escape, and nothing crashes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "billing/billing_query.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "fuzz_support.h"
#include "session/order_session.h"
#include "writer/create_xrechnung.h"
#include "writer/header_block.h"
#include "writer/tax_totals.h"

namespace {

const std::filesystem::path& database()
{
    static const std::filesystem::path folder = [] {
        const auto target = fuzzsupport::scratch() / "database";
        std::filesystem::copy(std::filesystem::path(XR_SOURCE_DIR) / "examples" / "database", target,
                              std::filesystem::copy_options::recursive);
        return target;
    }();
    return folder;
}

// Runs one reading step; the system's refusals are allowed.
template <typename Step> void read(Step step)
{
    try {
        step();
    } catch (const EKMError& error) {
        fuzzsupport::expectMessage(error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string databaseFolder = cp1252FromPath(database());
    const std::filesystem::path orderFile = fuzzsupport::scratch() / "order.json";
    fuzzsupport::writeFile(orderFile, fuzzsupport::asText(data, size));
    OrderSession session;
    try {
        session.loadFromFiles(databaseFolder, orderFile);
    } catch (const EKMError& error) {
        fuzzsupport::expectMessage(error);
        return 0;
    }
    TKMJSONObject& order = session.order();
    if (!session.isLoaded() || !order.IsValid())
        fuzzsupport::fail("a load without refusal leaves no order");
    (void)session.caption();
    (void)session.hintLabel();
    (void)session.fileLabel();
    (void)session.customerEMailFile();
    (void)InstanceName(order);
    for (std::size_t i = 0; i < order.Parts()->count(); ++i)
        read([&] { (void)order.IsPositionLine(i); });
    read([&] { (void)invoiceFileName(order); });
    read([&] { (void)invoiceNumberOf(order); });
    read([&] { (void)paymentIdText(order); });
    read([&] { (void)paymentTermsNoteText(order); });
    read([&] { (void)infoLineIdList((*order.Order())["InfoLines"].asText()); });
    return 0;
}
