// The UBL writer: every official UBL sample read into the model, written as UBL and read again gives the same
// model term by term, and the UBL written passes the official rules.

#include <gtest/gtest.h>

#include <fstream>

#include "preview/preview_reader.h"
#include "support/conformance_kit.h"
#include "support/invoice_terms.h"
#include "support/scratch_folder.h"
#include "syntax/ubl_writer.h"
#include "syntax_samples.h"

namespace fs = std::filesystem;

namespace {

// Parameterized by the base name of an official case; the suite gets one instance per UBL sample
// found on disk.
class UblRoundTripTest : public testing::TestWithParam<std::string>
{
};

TEST_P(UblRoundTripTest, ModelToUblToModelIsEqual)
{
    const Invoice invoice = readPreviewFile(officialSamples() / (GetParam() + "_ubl.xml"));
    // The customization identifier read from the sample goes back to the writer, so the rewritten
    // file claims the same specification as the file that was read.
    const Invoice again = readPreviewText(writeUblInvoice(invoice, invoice.customizationId));
    // Only the model's terms are compared, not the XML text, so layout and prefixes of the written
    // UBL do not matter.
    EXPECT_EQ(invoiceTerms(again), invoiceTerms(invoice));
}

// gtest names allow only letters, digits and underscores, so every other character becomes '_';
// for example, "01.01a-INVOICE" becomes "01_01a_INVOICE".
INSTANTIATE_TEST_SUITE_P(All, UblRoundTripTest, testing::ValuesIn(officialUblCases()), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

TEST(UblConformance, OurUblOfEveryOfficialCasePassesWithoutErrors)
{
    ScratchFolder folder;
    std::vector<fs::path> files;
    for (const auto& name : officialUblCases()) {
        const Invoice invoice = readPreviewFile(officialSamples() / (name + "_ubl.xml"));
        files.push_back(folder.path() / (name + "_ours.xml"));
        std::ofstream(files.back(), std::ios::binary) << writeUblInvoice(invoice, invoice.customizationId);
    }
    // When queuedForConformanceKit returns true, the test returns here without checking any
    // verdict.
    if (queuedForConformanceKit(files, "syntax-ubl-"))
        return;
    const KitRun run = runConformanceKit(files, folder.path() / "report.txt");
    SKIP_WITHOUT_CONFORMANCE_KIT(run);
    for (const auto& file : files)
        EXPECT_EQ(run.verdicts.at(file).errors, 0) << file << "\n" << run.output;
}

} // namespace
