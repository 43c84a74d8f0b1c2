/*
 * Tests RunQuery, which runs SQL through the host and hands back its answer as a loaded table,
 * together with the helpers it relies on: parsing the field definitions text and adding a folder
 * end in Windows and POSIX form. Each fixture test stands in for the host through the shared fake,
 * which records every command and answers the query command with a result file and definitions, or
 * with plain text. The tests then check the sent parameter parts, the error text, the table's
 * state and whether the result file is gone. The parameterized tables check the parsing and the
 * folder end on their own, without the fake.
 */
#include "hostlink/query_client.h"

#include "common/file_routines.h"
#include "common/folder_end.h"
#include "common/temp_folder.h"
#include "dataset_test_support.h"
#include "platform/pipe_test_support.h"
#include "support/expect_throw.h"
#include "support/fake_kalmora.h"
#include "support/scoped_waits.h"
#include "testkit/dataset_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using dstest::dumpRows;

// Field definitions in failure messages.
void PrintTo(const TFieldDef& def, std::ostream* os)
{
    *os << "{" << def.name << "," << def.typeCode << "," << def.size << "}";
}

using Rows = std::vector<std::vector<std::string>>;

namespace {

// Database folders in the form of the system (the query sends them as full paths with the folder end).
const std::string kDataDb = onWindows() ? "C:\\data\\db" : "/data/db";
// The form the query is expected to send: the same folder with the system's separator added once
// at the end.
const std::string kDataDbSent = onWindows() ? "C:\\data\\db\\" : "/data/db/";
const std::string kKalmoraDb = onWindows() ? "C:\\srv\\kalmora\\db" : "/srv/kalmora/db";
const std::string kKalmoraDbSent = onWindows() ? "C:\\srv\\kalmora\\db\\" : "/srv/kalmora/db/";

// Plays Kalmora for RunQuery (the shared fake): records every command and answers "ANYQUERY" through a handler
// that gets the parameter parts (folder, SQL, "vds", result path).
class QueryClientTest : public testing::Test, protected FakeKalmora
{
protected:
    // An empty folder makes RunQuery ask the fake for the database path, so the fake must have one
    // to give back; it returns with its separator added, as kKalmoraDbSent.
    QueryClientTest() { dbPathAnswer = kKalmoraDb; }

    // RunQuery is expected to delete its result file once it has loaded it, so tests use this to
    // see that the file recorded by the fake is gone afterwards, even on errors.
    [[nodiscard]] bool resultFileExists() const { return std::filesystem::exists(resultPath); }

    PrivateTempFolder tempDir; // a private program temporary folder
    ScopedWaits waits;
};

TEST_F(QueryClientTest, LoadsTheResultAndDeletesTheFile)
{
    TVirtualDataSet kalmora;
    kalmora.defineFields({{"ID", 3, 0, false}, {"ID_ORDER", 1, 20, false}, {"Date", 11, 0, false}});
    kalmora.open();
    // Two rows, so the test also checks that the table ends up on the first row and not on the
    // last one appended.
    for (const auto& [id, number, day] : {std::tuple{17, "R-100", 1}, std::tuple{23, "R-101", 3}}) {
        kalmora.append();
        kalmora.field(0).setInteger(id);
        kalmora.field(1).setString(number);
        kalmora.field(2).setDateTime(encodeDateTime(2020, 2, day));
        kalmora.post();
    }
    anyQuery = answerWith(kalmora);

    TQueryResult result = RunQuery("SELECT 1", kDataDb);
    EXPECT_EQ(result.error, "");
    ASSERT_TRUE(result.table);
    EXPECT_TRUE(result.table->active());
    EXPECT_FALSE(result.table->eof());
    EXPECT_EQ(result.table->FieldByName("id_order").asString(), "R-100"); // positioned on the first row
    EXPECT_EQ(dumpRows(*result.table), (Rows{{"17", "R-100", "01.02.2020"}, {"23", "R-101", "03.02.2020"}}));
    EXPECT_EQ(commands, (std::vector<std::string>{"ANYQUERY"}));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], kDataDbSent);
    EXPECT_EQ(parts[1], "SELECT 1");
    EXPECT_EQ(parts[2], "vds");
    // Only the folder can be compared, because the file name is chosen at run time; comparing the
    // parent paths keeps both sides in the same form.
    EXPECT_EQ(resultPath.parent_path(), (programTempFolder() / "name").parent_path());
    const std::string name = resultPath.filename().string();
    ASSERT_FALSE(name.empty());
    // The name must consist of digits only and be below 1 << 28 (268435456); for example "1234567"
    // passes, while "12a" or an empty name fails.
    EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LT(std::stoull(name), 1ull << 28);
    EXPECT_FALSE(resultFileExists());
}

TEST_F(QueryClientTest, EmptyFolderAsksKalmoraOnceForTheDatabasePath)
{
    TVirtualDataSet kalmora;
    kalmora.addField("StringItem", 1, 255);
    kalmora.open();
    kalmora.append();
    kalmora.field(0).setString("2");
    anyQuery = answerWith(kalmora);

    // With no folder given, the fake is asked "DBPATH" first and only then "ANYQUERY", and its
    // answer is sent on as the folder.
    TQueryResult result = RunQuery("SELECT * from Setup where Ident=15004", "");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(commands, (std::vector<std::string>{"DBPATH", "ANYQUERY"}));
    EXPECT_EQ(parts.at(0), kKalmoraDbSent);
    EXPECT_EQ(result.table->FieldByName("StringItem").asString(), "2");
}

TEST_F(QueryClientTest, AFolderWithANulIsRefusedNotCutShort)
{
    // The explicit length of 19 keeps the NUL and the "/etc/" after it inside the string; built
    // from the bare literal, the string would stop at the NUL.
    const std::string withNul("/data/kalmora\0/etc/", 19);
    const struct
    {
        const char* name;
        std::string given;  // the caller's folder; empty: Kalmora's answer for "DBPATH"
        std::string answer; // Kalmora's "DBPATH" answer
    } cases[] = {{"given", withNul, ""}, {"answered", "", withNul}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives for the whole loop, so the commands of the first case are cleared
        // before the second case is counted.
        commands.clear();
        dbPathAnswer = c.answer;
        const TQueryResult result = RunQuery("SELECT 1", c.given);
        EXPECT_EQ(result.error, kDatabaseFolderWithNulText);
        // The query is refused before it is sent, whether the NUL came from the caller or from the
        // host's answer.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "ANYQUERY"), 0);
    }
}

TEST_F(QueryClientTest, FolderWithTrailingSeparatorIsSentAsItStands)
{
    // An empty file and empty definitions; the result is not used, only the first part that was
    // sent, which must not get a second separator.
    anyQuery = answerWithBytes("", "");
    (void)RunQuery("SELECT 1", kDataDbSent);
    EXPECT_EQ(parts.at(0), kDataDbSent);
}

struct NoFileCase
{
    const char* name;
    std::string answer;
    std::string error;
};
void PrintTo(const NoFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueryWithoutResultFile : public QueryClientTest, public testing::WithParamInterface<NoFileCase>
{
};

TEST_P(QueryWithoutResultFile, ReportsTheAnswer)
{
    const std::string answer = GetParam().answer;
    // A plain text answer without a result file: the text, or the lack of one, becomes the error
    // text.
    anyQuery = [answer](const std::vector<std::string>&) { return answer; };
    TQueryResult result = RunQuery("SELECT x", "/db");
    EXPECT_EQ(result.error, GetParam().error);
    ASSERT_TRUE(result.table);
    EXPECT_EQ(result.table->fieldCount(), 0u);
    // Without a result file the table has no fields and stays closed, and looking up a field
    // throws the same message as for any missing field.
    EXPECT_FALSE(result.table->active());
    EXPECT_THROW_MSG((void)result.table->FieldByName("StringItem"), EDatabaseError,
                     "Das Feld 'StringItem' wurde nicht gefunden");
}

// An empty answer gives the fixed "does not answer" text; any other text gets "Error: " put in
// front of it.
INSTANTIATE_TEST_SUITE_P(All, QueryWithoutResultFile,
                         testing::Values(NoFileCase{"Unreachable", "", "Error: Der IPC Server antwortet nicht"},
                                         NoFileCase{"SqlError", "no such column: x", "Error: no such column: x"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryClientTest, DamagedFileKeepsRowsReadAndIsDeleted)
{
    TDatasetEncoder e;
    e.signature().beginList();
    // The first row holds an integer; the second holds text where the definitions ("ID,3,0") ask
    // for an integer, so reading fails on the second row.
    e.beginList().int8(0).boolean(false).int8(1).endList();
    e.beginList().int8(0).boolean(false).text("oops").endList();
    e.endList();
    anyQuery = answerWithBytes(e.take(), "ID,3,0\r\n");

    TQueryResult result = RunQuery("SELECT ID", "/db");
    // rfind at position 0 checks that the error begins with the reader's message; any text after
    // it, such as a position, is allowed.
    EXPECT_EQ(result.error.rfind("TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger", 0), 0u)
        << result.error;
    EXPECT_TRUE(result.table->active());
    // The rows read before the failure stay in the table, which stays open.
    EXPECT_EQ(dumpRows(*result.table), (Rows{{"1"}}));
    EXPECT_FALSE(resultFileExists());
}

TEST_F(QueryClientTest, ForeignFileGivesTheSignatureError)
{
    const std::string foreign = "PK\x03\x04 something else";
    anyQuery = answerWithBytes(foreign, "ID,3,0\r\n");
    TQueryResult result = RunQuery("SELECT ID", "/db");
    // The reported position is the size of the foreign file, so "At" is followed by the number of
    // bytes written.
    EXPECT_EQ(result.error, "TXReader.EReadError: SInvalidImage At " + std::to_string(foreign.size()));
    EXPECT_FALSE(resultFileExists());
}

TEST_F(QueryClientTest, UnsupportedFieldTypeStopsAtThatField)
{
    // The definitions are added in order: ID is added, CUR with type 22 throws, and NAME after it
    // is never added.
    anyQuery = answerWithBytes(std::string("TPF0\x01\x00", 6), "ID,3,0\r\nCUR,22,0\r\nNAME,1,10\r\n");
    TQueryResult result = RunQuery("SELECT 1", "/db");
    EXPECT_EQ(result.error, "Field 'CUR' is of an unknown type (22)");
    EXPECT_EQ(result.table->fieldCount(), 1u);
    // The table is not opened after the failure, but the file is still deleted.
    EXPECT_FALSE(result.table->active());
    EXPECT_FALSE(resultFileExists());
}

TEST_F(QueryClientTest, EmptyResultFileIsAnOpenEmptyTable)
{
    // An empty file with two definitions gives an open table that has both fields and no rows, and
    // that is at eof at once.
    anyQuery = answerWithBytes("", "ID,3,0\r\nNAME,1,10\r\n");
    TQueryResult result = RunQuery("SELECT 1", "/db");
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.table->active());
    EXPECT_TRUE(result.table->eof());
    EXPECT_EQ(result.table->fieldCount(), 2u);
    EXPECT_EQ(result.table->recordCount(), 0u);
}

TEST_F(QueryClientTest, FailureOfTheHostLinkBecomesTheErrorText)
{
    // The exception that the replaced host command throws must not escape RunQuery: its text
    // becomes the error, and a table is still handed back.
    setHostCommandForTesting(
        [](std::string_view, std::string_view) -> std::string { throw EKMError("discovery file unreadable"); });
    TQueryResult result = RunQuery("SELECT 1", "/db");
    EXPECT_EQ(result.error, "discovery file unreadable");
    ASSERT_TRUE(result.table);
}

struct DefinitionsCase
{
    const char* name;
    std::string answer;
    std::vector<TFieldDef> defs;
};
void PrintTo(const DefinitionsCase& c, std::ostream* os)
{
    *os << c.name;
}

// A field named exactly "ID" (case sensitive) with size 0 turns into type 3, whatever type it was
// sent with. A missing column reads as empty, and a value that is not a plain number counts as 0:
// "x", "1O" (letter O) and " 3" (leading space) give 0, while "+7" gives 7. Names may be quoted
// with doubled quotes, blank lines are skipped, and the last line needs no line end.
const DefinitionsCase kDefinitionsCases[] = {
    {"IdIntegerSizeZero", "ID,3,0\r\n", {{"ID", 3, 0, false}}},
    {"IdTextSizeZeroIsInteger", "ID,1,0\r\n", {{"ID", 3, 0, false}}},
    {"IdTextWithSizeStaysText", "ID,1,10\r\n", {{"ID", 1, 10, false}}},
    {"IdRuleIsCaseSensitive", "id,1,0\r\n", {{"id", 1, 0, false}}},
    {"IdWithoutSizeColumn", "ID,1\r\n", {{"ID", 3, 0, false}}},
    {"QuotedNames", "\"a,b\",1,5\r\n\"say \"\"hi\"\"\",16,0\r\n", {{"a,b", 1, 5, false}, {"say \"hi\"", 16, 0, false}}},
    {"MissingColumnsReadEmpty", "NAME\r\n", {{"NAME", 0, 0, false}}},
    {"NonNumbersCountAsZero", "A,x,1O\r\nB, 3,+7\r\n", {{"A", 0, 0, false}, {"B", 0, 7, false}}},
    {"LastLineWithoutLineEnd", "A,3,0\r\nB,1,4", {{"A", 3, 0, false}, {"B", 1, 4, false}}},
    {"BlankLinesSkipped", "A,3,0\r\n\r\nB,1,4\r\n", {{"A", 3, 0, false}, {"B", 1, 4, false}}},
    {"Empty", "", {}},
};

class DefinitionsTable : public testing::TestWithParam<DefinitionsCase>
{
};

TEST_P(DefinitionsTable, Parses)
{
    EXPECT_EQ(parseFieldDefinitions(GetParam().answer), GetParam().defs);
}

INSTANTIATE_TEST_SUITE_P(All, DefinitionsTable, testing::ValuesIn(kDefinitionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FolderCase
{
    const char* name;
    std::string in;
    std::string windows;
    std::string posix;
};
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The Windows form appends a backslash unless the text is empty, already ends in one, or is a
// letter with a colon; a single letter becomes a drive ("C" gives "C:\"), but a digit does not.
// The POSIX form appends "/" unless the text is empty or already ends in "/", so a trailing
// backslash still gets one ("db\" gives "db\/").
const FolderCase kFolderCases[] = {
    {"Empty", "", "", ""},
    {"DriveLetter", "C", "C:\\", "C/"},
    {"DriveWithColon", "D:", "D:", "D:/"},
    {"FolderWithoutEnd", "C:\\Kalmora\\db", "C:\\Kalmora\\db\\", "C:\\Kalmora\\db/"},
    {"FolderWithEnd", "C:\\Kalmora\\db\\", "C:\\Kalmora\\db\\", "C:\\Kalmora\\db\\/"},
    {"UncShare", "\\\\srv\\share", "\\\\srv\\share\\", "\\\\srv\\share/"},
    {"DigitIsNoDrive", "1", "1\\", "1/"},
    {"PosixFolder", "/data/db", "/data/db\\", "/data/db/"},
    {"PosixFolderWithEnd", "/data/db/", "/data/db/\\", "/data/db/"},
};

class FolderEndTable : public testing::TestWithParam<FolderCase>
{
};

TEST_P(FolderEndTable, WindowsAndPosixForms)
{
    EXPECT_EQ(withWindowsFolderEnd(GetParam().in), GetParam().windows);
    EXPECT_EQ(withPosixFolderEnd(GetParam().in), GetParam().posix);
}

INSTANTIATE_TEST_SUITE_P(All, FolderEndTable, testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
