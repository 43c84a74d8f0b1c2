/*
 * Tests appendBillingReferences and billedInvoiceNumber against the shared billing table and
 * invoice number prefix length. The fixture clears both shared values around every test, and run()
 * calls appendBillingReferences on a list that already holds one entry. That shows the output is
 * appended after existing entries, and that all reference blocks arrive as a single entry. The
 * billed text written alongside is checked for its format, for being overwritten on each run, and
 * for its 200-character cut.
 */
#include "writer/billing_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/date_value.h"
#include "model/kmjson_object.h"
#include "writer/header_block.h"

namespace {

// Sets the process-wide billing state for one test and clears it afterwards.
class BillingBlockTest : public testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Both values outlive a test, so they are cleared before each test starts and again after it
    // ends. This keeps a table or prefix from one test out of the next.
    static void reset()
    {
        billingTable().clear();
        InvoiceNumberPrefixLength().clear();
    }
    struct Result
    {
        XmlLines lines;
        std::string billed;
    };
    // The "before" entry proves the blocks are appended and not written over the list. With it, a
    // size of 2 means every block went into one entry.
    Result run()
    {
        Result result;
        result.lines.push_back("before");
        appendBillingReferences(result.lines, m_order, result.billed);
        return result;
    }
    TKMJSONObject m_order;
};

TEST_F(BillingBlockTest, TwoEarlierInvoicesGiveTwoBlocksDividedByAnEmptyLine)
{
    InvoiceNumberPrefixLength() = "2";
    billingTable() = {{"R-100", encodeDateTime(2020, 2, 1)}, {"R-101", encodeDateTime(2020, 4, 3, 13, 30)}};

    const Result result = run();

    // Prefix length 2 drops "R-" from "R-100" and leaves "100". The blocks are joined with CRLF,
    // and an empty line sits between consecutive blocks.
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[1], "<cac:BillingReference>\r\n"
                               "      <cac:InvoiceDocumentReference>\r\n"
                               "         <cbc:ID>100</cbc:ID>\r\n"
                               "         <cbc:IssueDate>2020-02-01</cbc:IssueDate>\r\n"
                               "      </cac:InvoiceDocumentReference>\r\n"
                               "   </cac:BillingReference>\r\n"
                               "\r\n"
                               "<cac:BillingReference>\r\n"
                               "      <cac:InvoiceDocumentReference>\r\n"
                               "         <cbc:ID>101</cbc:ID>\r\n"
                               "         <cbc:IssueDate>2020-04-03</cbc:IssueDate>\r\n"
                               "      </cac:InvoiceDocumentReference>\r\n"
                               "   </cac:BillingReference>\r\n");
    // Each billed item is the number, a blank, and the date as day.month.year in brackets. The
    // 13:30 time of day does not appear. Items are separated by one blank.
    EXPECT_EQ(result.billed, "100 [01.02.2020] 101 [03.04.2020]");
}

TEST_F(BillingBlockTest, EmptyTableAppendsNothing)
{
    InvoiceNumberPrefixLength() = "2";
    const Result result = run();
    EXPECT_EQ(result.lines, std::vector<std::string>{"before"});
    EXPECT_EQ(result.billed, "");
}

// No prefix length is set here, so the full "R-1" is kept. The second run shows that billed is
// replaced, not appended to, even when the table is empty.
TEST_F(BillingBlockTest, BilledNumbersAreResetByEveryRun)
{
    billingTable() = {{"R-1", encodeDateTime(2021, 1, 2)}};
    XmlLines lines;
    std::string billed = "left over";
    appendBillingReferences(lines, m_order, billed);
    EXPECT_EQ(billed, "R-1 [02.01.2021]");
    billingTable().clear();
    appendBillingReferences(lines, m_order, billed);
    EXPECT_EQ(billed, "");
}

struct NumberCase
{
    const char* name;
    const char* prefixLength;
    const char* invoiceNumber;
    const char* expected;
};
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

// The prefix length is read after trimming blanks. Only a positive whole number shorter than the
// invoice number drops characters, so "5" or "4" on the four-character "R-10" keeps it whole. "R-
// " comes back as "R-" without its trailing blanks. Escaping of &, < and > happens even when
// nothing is dropped, and an empty number stays empty.
const NumberCase kNumberCases[] = {
    {"prefix_dropped", "2", "R-100", "100"},
    {"empty_prefix_keeps_all", "", "R-100", "R-100"},
    {"blank_prefix_keeps_all", "  ", "R-100", "R-100"},
    {"not_a_number_keeps_all", "x2", "R-100", "R-100"},
    {"negative_keeps_all", "-2", "R-100", "R-100"},
    {"zero_keeps_all", "0", "R-100", "R-100"},
    {"prefix_with_blanks_is_read", " 2 ", "R-100", "100"},
    // Dropping everything would write an empty identifier, which the official rules reject.
    {"prefix_longer_than_number_keeps_all", "5", "R-10", "R-10"},
    {"prefix_equal_to_length_keeps_all", "4", "R-10", "R-10"},
    {"only_blanks_left_keeps_all", "2", "R-  ", "R-"},
    {"escaped", "0", "A&B <1>", "A&amp;B &lt;1&gt;"},
    {"umlaut_escaped", "", "\xc4-1", "&#196;-1"},
    {"empty_number", "2", "", ""},
};

class BilledInvoiceNumberTest : public testing::TestWithParam<NumberCase>
{
protected:
    // These cases never fill the billing table, so only the prefix length needs clearing.
    void TearDown() override { InvoiceNumberPrefixLength().clear(); }
};

TEST_P(BilledInvoiceNumberTest, DropsThePrefixAndEscapes)
{
    InvoiceNumberPrefixLength() = GetParam().prefixLength;
    EXPECT_EQ(billedInvoiceNumber(GetParam().invoiceNumber), GetParam().expected);
}

// Each instance is named after its case's name field instead of an index.
INSTANTIATE_TEST_SUITE_P(All, BilledInvoiceNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillingBlockTest, RowWithoutNumberIsLeftOut)
{
    // The row with an empty number is skipped in both the XML and the billed text. The entry count
    // is still 2 because the "R-7" row yields a block.
    billingTable() = {{"", encodeDateTime(2020, 1, 1)}, {"R-7", encodeDateTime(2020, 1, 2)}};
    const Result result = run();
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[1].find("<cbc:ID></cbc:ID>"), std::string::npos);
    EXPECT_EQ(result.billed, "R-7 [02.01.2020]");
}

TEST_F(BillingBlockTest, RowWithoutDateHasNoIssueDate)
{
    // A date of 0 counts as no date: IssueDate is left out of the block, and the billed item has
    // no brackets.
    billingTable() = {{"R-7", 0}};
    const Result result = run();
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[1], "<cac:BillingReference>\r\n"
                               "      <cac:InvoiceDocumentReference>\r\n"
                               "         <cbc:ID>R-7</cbc:ID>\r\n"
                               "      </cac:InvoiceDocumentReference>\r\n"
                               "   </cac:BillingReference>\r\n");
    EXPECT_EQ(result.billed, "R-7");
}

TEST_F(BillingBlockTest, ManyInvoicesCutTheAllowanceTextTo200Characters)
{
    // Twenty rows of about 17 characters each exceed 200, so billed is cut to 198 characters plus
    // "..". The XML still carries all 20 blocks.
    for (int i = 0; i < 20; ++i)
        billingTable().push_back({"R-" + std::to_string(1000 + i), encodeDateTime(2020, 1, 1 + i)});
    const Result result = run();
    ASSERT_EQ(result.billed.size(), 200u);
    EXPECT_EQ(result.billed.substr(0, 17), "R-1000 [01.01.202");
    EXPECT_EQ(result.billed.substr(198), "..");
    // Every row still gets its block.
    std::size_t blocks = 0;
    // Each search starts one character past the last match, so every start tag in the entry is
    // counted once.
    for (std::size_t at = result.lines[1].find("<cac:BillingReference>"); at != std::string::npos;
         at = result.lines[1].find("<cac:BillingReference>", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 20u);
}

} // namespace
