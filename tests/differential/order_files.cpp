/*
 * Writes one order's three JSON records and its attachments where the loader looks for them,
 * creating the database's XRE.Files folder and the order's folders named by its id first.
 */
#include "differential/order_files.h"

#include <fstream>

#include "common/file_routines.h"

namespace fs = std::filesystem;

void writeOrderFiles(const GeneratedOrder& order, const fs::path& database, const fs::path& orderFile)
{
    const fs::path files = database / "XRE.Files";
    const fs::path orderFolder = files / std::to_string(order.id);
    fs::create_directories(orderFolder / "setup");
    fs::create_directories(orderFolder / "attachments");
    // The seller record sits once per database, beside the order folders, so each written order
    // replaces the one before.
    std::ofstream(files / "self.setup.json", std::ios::binary) << order.sellerJson;
    std::ofstream(orderFolder / "setup" / "setup.json", std::ios::binary) << order.customerJson;
    for (const AttachmentFile& file : order.attachments)
        std::ofstream(orderFolder / "attachments" / pathFromCp1252(file.name), std::ios::binary) << file.bytes;
    std::ofstream(orderFile, std::ios::binary) << order.orderJson;
}
