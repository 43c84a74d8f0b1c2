/*
 * Checks how runReadOnlyQuery turns SQLite result columns into field descriptions, each with a
 * type code and a size, and into row values, using one sample database that initSimDatabase
 * creates once for the suite and removes afterwards. Each table case runs one single-column query
 * and compares its field and its first value; two further tests cover a folder with no database
 * and a second init on an existing one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/error.h"
#include "sim_process.h"
#include "sim_store.h"
#include "support/expect_throw.h"

namespace fs = std::filesystem;

namespace {

// The stand-in's own query layer: how SQLite columns become the field types of Kalmora's dataset files.
class SimStoreTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_temp = new PrivateTempFolder;
        initSimDatabase(s_temp->path() / "db");
    }
    static void TearDownTestSuite()
    {
        delete s_temp;
        s_temp = nullptr;
    }
    // Runs with runReadOnlyQuery's default limits on the suite's database.
    static SimQueryResult query(const std::string& sql) { return runReadOnlyQuery(s_temp->path() / "db", sql); }

    static PrivateTempFolder* s_temp;
};
PrivateTempFolder* SimStoreTest::s_temp = nullptr;

struct FieldCase
{
    const char* name;
    const char* sql;
    int typeCode;
    int size;
    SimValue firstValue;
};
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

// The type codes and sizes are compared exactly as listed. The text case's size 5 is the byte
// length of its only value, five single bytes, and a column that is only NULL still gets type 1
// and size 1.
const FieldCase kFieldCases[] = {
    {"integer_column", "SELECT ID FROM Auftraege ORDER BY ID", 3, 0, std::int64_t{17}},
    {"varchar_keeps_declared_size", "SELECT ID_ORDER FROM Auftraege ORDER BY ID", 1, 40, std::string("AR-2024-0017")},
    {"datetime_becomes_date_value", "SELECT Date FROM Auftraege ORDER BY ID", 11, 0, 45323.0},
    {"currency_column", "SELECT WW_BRUTTO FROM Auftraege ORDER BY ID", 7, 0, 1190.0},
    {"count_expression", "SELECT COUNT(*) AS N FROM Auftraege", 3, 0, std::int64_t{7}},
    {"beyond_32_bits", "SELECT 5000000000 AS Big", 25, 0, std::int64_t{5000000000}},
    {"float_expression", "SELECT 1.5 AS F", 6, 0, 1.5},
    {"text_expression_sized_to_widest",
     "SELECT 'St\xfc"
     "ck' AS T",
     1, 5,
     std::string("St\xfc"
                 "ck")},
    {"null_only_column", "SELECT NULL AS Leer", 1, 1, std::monostate{}},
};

class SimFieldTypeTest : public SimStoreTest, public testing::WithParamInterface<FieldCase>
{
};

TEST_P(SimFieldTypeTest, ColumnBecomesField)
{
    const SimQueryResult result = query(GetParam().sql);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.fields.size(), 1u);
    EXPECT_EQ(result.fields[0].typeCode, GetParam().typeCode);
    EXPECT_EQ(result.fields[0].size, GetParam().size);
    ASSERT_FALSE(result.rows.empty());
    EXPECT_EQ(result.rows[0][0], GetParam().firstValue);
}

INSTANTIATE_TEST_SUITE_P(All, SimFieldTypeTest, testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimStoreTest, DatabaseFolderWithoutDatabaseIsAnError)
{
    // This folder is never created, so the query fails and reports no fields.
    const SimQueryResult result = runReadOnlyQuery(s_temp->path() / "nothing", "SELECT 1");
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.fields.empty());
}

TEST_F(SimStoreTest, InitRefusesAnExistingDatabase)
{
    // The suite's database already exists, so a second init throws EKMError naming the database
    // file inside the folder.
    EXPECT_THROW_MSG(
        initSimDatabase(s_temp->path() / "db"), EKMError,
        std::string("Die Datenbank existiert bereits: " + (s_temp->path() / "db" / "kalmora.db").string()));
}

} // namespace
