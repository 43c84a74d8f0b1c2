/*
 * Runs the --host mode. It checks the arguments behind --host, asks the Kalmora instance that
 * started this process for its database folder and its open order file, and prepares the billing
 * references. It then passes the order to the caller's generate function. The order file is
 * deleted on every way out, exceptions included.
 */
#include "host_mode.h"

#include <string>

#include "billing/billing_query.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/folder_end.h"
#include "hostlink/host_commands.h"
#include "hostlink/query_client.h"
#include "model/kmjson_object.h"

namespace {

constexpr int kExitUsage = 2;

// Deletes Kalmora's order file on every way out, as the editor does when its window closes.
class OrderFileGuard
{
public:
    explicit OrderFileGuard(std::filesystem::path path) : m_path(std::move(path)) {}
    ~OrderFileGuard()
    {
        if (!m_path.empty())
            deleteFileRetry(m_path, true);
    }
    OrderFileGuard(const OrderFileGuard&) = delete;
    OrderFileGuard& operator=(const OrderFileGuard&) = delete;

private:
    std::filesystem::path m_path;
};

} // namespace

int runHostMode(int argc, char** argv, const HostModeGenerate& generate)
{
    HostModeOrder order;
    // Only one --out with a non-empty file name is accepted. Any other argument, a repeated --out,
    // or --out without a following name gives exit 2.
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--out" && i + 1 < argc && *argv[i + 1] != '\0' && !order.out)
            order.out = std::filesystem::path(argv[++i]);
        else
            return kExitUsage;
    }

    // The editor's load: its host, the database folder, the open order, the billing references.
    (void)FindHostByParentProcess();
    const std::string database = HostRequest("DBPATH");
    if (database.empty())
        throw EKMError("Kalmora nicht erreichbar!");
    order.database = withFolderEnd(database);

    const std::string orderFile = HostRequest("GETJSON");
    order.orderFile = pathFromCp1252(orderFile);
    // The guard is created before the billing query, so the file is removed even when that query
    // or generate throws.
    const OrderFileGuard guard(order.orderFile);
    PrepareBillingReferences(CurrentOrderDocument(), order.orderFile, order.database);
    return generate(order);
}
