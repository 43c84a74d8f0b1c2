/*
 * Google tests for the billing query, which reads an order file and asks the fake Kalmora for the
 * invoice number prefix and for the earlier advance invoices the order's InfoLines refer to.
 * BillingKalmora records each SQL statement and answers it through a function that writes a
 * dataset to the given file and returns its field header. Tests swap that function to make a query
 * fail or come back empty. prepareBillingReferences fills two global stores, billingTable() and
 * InvoiceNumberPrefixLength(), which the fixture clears on teardown so that no test sees another's
 * results. infoLineIdList is also checked on its own with parameterised cases.
 */
#include "billing/billing_query.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/date_value.h"
#include "common/error.h"
#include "hostlink/query_client.h"
#include "hostlink/virtual_dataset.h"
#include "model/kmjson_object.h"
#include "support/fake_kalmora.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"
#include "testkit/dataset_writer.h"
#include "writer/billing_block.h"
#include "writer/header_block.h"

namespace fs = std::filesystem;

namespace {

// The recorded statement is compared with this text byte for byte, and the answer functions
// recognise the prefix query by equality with it.
constexpr const char* kPrefixQuery = "SELECT * from Setup where Ident=15004";

// Kalmora's answer to the prefix query: the setup row 15004 with the prefix.
std::string setupAnswer(const std::string& prefix, const fs::path& file)
{
    // The writer's column types match the second value of each header line returned below: 3 for
    // Ident and 1 for StringItem.
    TDatasetWriter writer({3, 1});
    writer.beginRow();
    writer.addInteger(15004);
    writer.addText(prefix);
    writer.endRow();
    writeFile(file, writer.finish());
    // The header names the fields the reader looks up; without a "StringItem" line the setup read
    // fails, as the unreachable-Kalmora test shows.
    return "Ident,3,0\r\nStringItem,1,255\r\n";
}

// Prefix length "2"; the advance invoices R-100 and R-101.
std::string standardAnswer(const std::string& sql, const fs::path& file)
{
    // Only the prefix query is told apart; every other statement gets the two invoice rows with
    // IDs 17 and 23.
    if (sql == kPrefixQuery)
        return setupAnswer("2", file);
    TDatasetWriter writer({3, 1, 11});
    writer.beginRow();
    writer.addInteger(17);
    writer.addText("R-100");
    writer.addNumber(encodeDateTime(2020, 2, 1));
    writer.endRow();
    writer.beginRow();
    writer.addInteger(23);
    writer.addText("R-101");
    writer.addNumber(encodeDateTime(2020, 4, 3));
    writer.endRow();
    writeFile(file, writer.finish());
    return "ID,3,0\r\nID_ORDER,1,30\r\nDate,11,0\r\n";
}

// The shared fake Kalmora, answering by statement with the standard answer until a test sets another.
class BillingKalmora : public FakeKalmora
{
public:
    BillingKalmora() { anyQuery = answerByStatement(standardAnswer); }
    // Replaces the answer for every later statement sent to this fixture's fake.
    void answerBy(StatementAnswer answer) { anyQuery = answerByStatement(std::move(answer)); }
};

class BillingQueryTest : public testing::Test
{
protected:
    ~BillingQueryTest() override
    {
        // Both stores are globals that outlive the fixture, so they are emptied after every test.
        billingTable().clear();
        InvoiceNumberPrefixLength().clear();
    }
    // An order file whose "InfoLines" is the JSON string literal given (already escaped).
    fs::path orderFile(const std::string& infoLinesJson)
    {
        const fs::path path = m_folder / "order.json";
        std::ofstream out(path, std::ios::binary);
        // The InfoLines value is inserted unquoted, so callers pass it with its quotes and JSON
        // escapes.
        out << R"({"NettoPrices":true,"Order":[{"ID":42,"PrintName":"Schlussrechnung","InfoLines":)" << infoLinesJson
            << R"(,"Adress":[{"adresssmart":"X"}],"Parts":[]}]})";
        return path;
    }
    void prepare(const fs::path& file) { prepareBillingReferences(m_order, file, "/db/"); }

    ScratchFolder m_scratch;
    // Declared after m_scratch, so the folder exists when this initialiser reads its path; members
    // initialise in declaration order.
    fs::path m_folder = m_scratch.path();
    BillingKalmora m_kalmora;
    TKMJSONObject m_order;
};

TEST_F(BillingQueryTest, InfoLinesLeadToTheEarlierInvoices)
{
    // IDs 23 and 17 arrive unsorted and appear in the statement as "17,23".
    prepare(orderFile(R"("L1,23\r\nL2,17\r\n")"));

    ASSERT_EQ(m_kalmora.statements.size(), 2u);
    EXPECT_EQ(m_kalmora.statements[0], kPrefixQuery);
    EXPECT_EQ(m_kalmora.statements[1], "SELECT ID,ID_ORDER,Date,Status,POT,WW_NETTO,WW_BRUTTO,steuer_high_set  FROM "
                                       "Auftraege where ID in (17,23) and pot=1 and ( STATUS=2 OR  STATUS=4   )");
    EXPECT_EQ(InvoiceNumberPrefixLength(), "2");
    ASSERT_EQ(billingTable().size(), 2u);
    EXPECT_EQ(billingTable()[0].InvoiceNumber, "R-100");
    EXPECT_EQ(billingTable()[0].Date, encodeDateTime(2020, 2, 1));
    EXPECT_EQ(billingTable()[1].InvoiceNumber, "R-101");
    EXPECT_TRUE(m_order.IsValid());

    XmlLines lines;
    std::string billed;
    appendBillingReferences(lines, m_order, billed);
    // With prefix length "2", "R-100" loses its first two characters and is followed by its date
    // in German form.
    EXPECT_EQ(billed, "100 [01.02.2020] 101 [03.04.2020]");
}

TEST_F(BillingQueryTest, ComponentStreamInfoLinesAreReadToo)
{
    // "TPF0", class and component name, the collection with the lines 30 and 10, end markers.
    prepare(orderFile(R"("TPF0\u0014TAddInfoLinesWrapper\u0000\fAddInfoLines\u000e)"
                      R"(\u0001\u0006ORG_ID\u0002\u001e\u0000\u0001\u0006ORG_ID\u0002\n\u0000\u0000\u0000\u0000")"));
    ASSERT_EQ(m_kalmora.statements.size(), 2u);
    EXPECT_NE(m_kalmora.statements[1].find("where ID in (10,30) and"), std::string::npos);
}

TEST_F(BillingQueryTest, OrderWithoutInfoLinesOnlyReadsTheSetup)
{
    // A leftover row shows that the table is cleared, not merely left alone, when there are no
    // InfoLines.
    billingTable() = {{"old", 1}};
    prepare(orderFile(R"("")"));
    EXPECT_EQ(m_kalmora.statements, std::vector<std::string>{kPrefixQuery});
    EXPECT_EQ(InvoiceNumberPrefixLength(), "2");
    EXPECT_TRUE(billingTable().empty());
}

TEST_F(BillingQueryTest, UnreachableKalmoraFailsOnTheSetupField)
{
    billingTable() = {{"old", 1}};
    InvoiceNumberPrefixLength() = "5";
    // An empty header with no dataset makes the lookup of the setup field fail.
    m_kalmora.answerBy([](const std::string&, const fs::path&) { return std::string(); });
    try {
        prepare(orderFile(R"("L1,23\r\n")"));
        FAIL() << "no exception";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Das Feld 'StringItem' wurde nicht gefunden");
    }
    // On this failure both stores are reset, including the prefix length set to "5" before.
    EXPECT_EQ(InvoiceNumberPrefixLength(), "");
    EXPECT_TRUE(billingTable().empty());
}

TEST_F(BillingQueryTest, FailedEarlierInvoiceQueryRaisesItsErrorText)
{
    billingTable() = {{"old", 1}};
    m_kalmora.answerBy([](const std::string& sql, const fs::path& file) {
        // The returned text becomes the error message of the failed query.
        return sql == kPrefixQuery ? setupAnswer("2", file) : std::string("no such table: Auftraege");
    });
    try {
        prepare(orderFile(R"("L1,23\r\n")"));
        FAIL() << "no exception";
    } catch (const EKMError& error) {
        EXPECT_STREQ(error.what(), "Error: no such table: Auftraege");
    }
    EXPECT_TRUE(billingTable().empty());
    // The prefix was read before the invoice query failed, so it stays "2" while the table is
    // emptied.
    EXPECT_EQ(InvoiceNumberPrefixLength(), "2");
}

TEST_F(BillingQueryTest, InvalidOrderFileRaisesBeforeAnyQuery)
{
    billingTable() = {{"old", 1}};
    InvoiceNumberPrefixLength() = "5";
    // The inner try checks the message and rethrows, so EXPECT_THROW still sees the EKMError type.
    EXPECT_THROW(
        {
            try {
                prepare(fs::path());
            } catch (const EKMError& error) {
                EXPECT_STREQ(error.what(), "KMJSONValid invalid");
                throw;
            }
        },
        EKMError);
    // The order file is checked before anything is sent, so no statement is recorded.
    EXPECT_TRUE(m_kalmora.statements.empty());
    EXPECT_EQ(InvoiceNumberPrefixLength(), "");
    EXPECT_TRUE(billingTable().empty());
}

TEST_F(BillingQueryTest, NoMatchingAdvanceInvoicesGiveAnEmptyTable)
{
    m_kalmora.answerBy([](const std::string& sql, const fs::path& file) {
        if (sql == kPrefixQuery)
            return setupAnswer("", file);
        // An empty dataset file under a full header gives no rows rather than an error.
        writeFile(file, "");
        return std::string("ID,3,0\r\nID_ORDER,1,30\r\nDate,11,0\r\n");
    });
    prepare(orderFile(R"("L1,23\r\n")"));
    EXPECT_EQ(m_kalmora.statements.size(), 2u);
    EXPECT_TRUE(billingTable().empty());
    EXPECT_EQ(InvoiceNumberPrefixLength(), "");
}

struct IdListCase
{
    const char* name;
    std::string infoLines;
    const char* expected;
};
// Makes gtest print only the case name instead of the struct's raw bytes.
void PrintTo(const IdListCase& c, std::ostream* os)
{
    *os << c.name;
}

const IdListCase kIdListCases[] = {
    {"empty", "", ""},
    {"sorted", "A,23\r\nB,17\r\n", "17,23"},
    {"info_rows_skipped", "Info1,x\r\nInfo2,7\r\nX,42,a,b\r\n", "42"},
    {"not_a_number_is_zero", "X,4a\r\n", "0"},
    {"signature_only_is_rows", "TPF0", ""},
    {"broken_stream_no_lines", std::string("TPF0\x14TAddInfoLinesWrapper\x00\x0c", 27), ""},
};

class InfoLineIdListTest : public testing::TestWithParam<IdListCase>
{
};

TEST_P(InfoLineIdListTest, JoinsTheSortedIds)
{
    EXPECT_EQ(infoLineIdList(GetParam().infoLines), GetParam().expected);
}

// The name generator needs each case name to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(All, InfoLineIdListTest, testing::ValuesIn(kIdListCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
