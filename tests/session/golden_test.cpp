// The sample orders' invoices, line by line, against reviewed copies in data/golden.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "session/sample_orders.h"
#include "support/scratch_folder.h"

namespace {

// Reads the reviewed file in binary so its CRLF endings survive, hands the raw bytes back through
// bytes, and splits them at each CRLF. Text after the last CRLF becomes no line, and a missing
// file gives an empty list.
std::vector<std::string> goldenLines(int id, std::string& bytes)
{
    std::ifstream in(std::filesystem::path(XR_TEST_DATA_DIR) / "golden" / ("order-" + std::to_string(id) + ".xml"),
                     std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    return lines;
}

class GoldenTest : public testing::TestWithParam<int>
{
};

TEST_P(GoldenTest, InvoiceEqualsTheReviewedFile)
{
    ScratchFolder folder;
    const auto database = copySampleDatabase(folder.path());
    const auto lines = generateSample(GetParam(), database);
    std::string bytes;
    const auto expected = goldenLines(GetParam(), bytes);
    ASSERT_FALSE(expected.empty()) << "golden file missing";
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    // The line checks point at the first differing line. The byte comparison also catches what the
    // split drops, such as text after the last CRLF.
    EXPECT_EQ(invoiceFileText(lines), bytes);
}

// Each case is named Order plus its ID, such as Order1001.
INSTANTIATE_TEST_SUITE_P(SampleOrders, GoldenTest, testing::ValuesIn(sampleOrderIds()),
                         [](const auto& info) { return "Order" + std::to_string(info.param); });

} // namespace
