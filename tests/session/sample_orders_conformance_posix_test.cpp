// Every invoice of the sample orders, written through the order session as the editor writes it, passes the
// official XRechnung 3.0 rules of the conformance kit without a single warning.

#include <gtest/gtest.h>

#include <fstream>

#include "session/sample_orders.h"
#include "support/conformance_kit.h"
#include "support/scratch_folder.h"

TEST(Conformance, EverySampleOrderPassesTheOfficialRulesWithoutWarnings)
{
    ScratchFolder folder;
    const auto database = copySampleDatabase(folder.path());
    std::vector<std::filesystem::path> files;
    for (const int id : sampleOrderIds()) {
        files.push_back(folder.path() / ("order-" + std::to_string(id) + ".xml"));
        std::ofstream(files.back(), std::ios::binary) << invoiceFileText(generateSample(id, database));
    }
    const KitRun run = runConformanceKit(files, folder.path() / "report.txt");
    SKIP_WITHOUT_CONFORMANCE_KIT(run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(filesWithFindings(run, files), "") << run.output;
}
