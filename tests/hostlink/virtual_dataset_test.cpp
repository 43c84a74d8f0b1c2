/*
 * Tests the in-memory table that query results are loaded into, and the writer that produces its
 * binary file and definitions text. The table rules checked are: fields are defined while the
 * table is closed, rows are added while it is open, and a null reads as its type's default.
 * Set-then-read cases with worked values cover the conversions between the field types. A round
 * trip runs a filled table through datasetFileBytes and back through TBinaryStreamFormat, and
 * compares the two tables row by row.
 */
#include "hostlink/virtual_dataset.h"

#include "dataset_test_support.h"
#include "hostlink/dataset_format.h"
#include "support/expect_throw.h"
#include "testkit/dataset_writer.h"

#include <gtest/gtest.h>

using dstest::dumpRows;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Returns the what() text of an EKMError thrown by the action, or an empty string when nothing is
// thrown; exceptions of other types pass through to the test.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EKMError& error) {
        return error.what();
    }
    return {};
}

TEST(VirtualDataSet, FieldByNameIgnoresCaseAndNamesTheMissingField)
{
    TVirtualDataSet table;
    table.addField("ID_ORDER", 1, 20);
    // The literal is split so that the "e" is not read as a further hex digit of the \xdf escape;
    // unsplit, "\xdfe" would be a single escape.
    table.addField("Stra\xdf"
                   "e",
                   1, 20);
    table.addField("\xc4nderung", 11);
    EXPECT_EQ(&table.FieldByName("id_order"), &table.field(0));
    EXPECT_EQ(&table.FieldByName("STRA\xdf"
                                 "E"),
              &table.field(1));
    // Lookup ignores case for the single-byte letters in these names as well, not only for ASCII.
    EXPECT_EQ(&table.FieldByName("\xe4nderung"), &table.field(2)); // Windows-1252 letters too
    EXPECT_EQ(messageOf([&] { (void)table.FieldByName("StringItem"); }), "Das Feld 'StringItem' wurde nicht gefunden");
}

TEST(VirtualDataSet, FieldTypesWithoutTableRepresentationAreRefused)
{
    // These codes are refused, and each refusal leaves the table with no field; every code from 1
    // to 25 except 22 is accepted.
    for (const int code : {0, 22, 26, 27, 28, 29, 30, -1}) {
        TVirtualDataSet table;
        EXPECT_THROW_MSG(table.addField("X", code), EDatabaseError,
                         std::string("Field 'X' is of an unknown type (" + std::to_string(code) + ")")); // code
        EXPECT_EQ(table.fieldCount(), 0u);
    }
    for (int code = 1; code <= 25; ++code) {
        if (code == 22)
            continue;
        TVirtualDataSet table;
        EXPECT_NO_THROW(table.addField("X", code)) << code;
    }
}

TEST(VirtualDataSet, CursorWalksRowsAndStopsAtTheEnd)
{
    TVirtualDataSet table;
    table.addField("ID", 3);
    table.open();
    // An open table without rows is at eof at once.
    EXPECT_TRUE(table.eof());
    for (int id : {1, 2, 3}) {
        table.append();
        table.field(0).setInteger(id);
        table.post();
    }
    table.First();
    std::vector<int> seen;
    while (!table.eof()) {
        seen.push_back(table.FieldByName("ID").asInteger());
        table.Next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // Next past the last row sets eof but keeps the last row current, so fields still read its
    // values.
    EXPECT_EQ(table.FieldByName("ID").asInteger(), 3); // the last row stays current at the end
}

TEST(VirtualDataSet, EmptyTableKeepsFieldsClearFieldsRemovesThem)
{
    TVirtualDataSet table;
    table.addField("ID", 3);
    table.open();
    table.append();
    table.field(0).setInteger(5);
    // emptyTable drops the rows but keeps the fields and the open state; the current field then
    // reads null.
    table.emptyTable();
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_EQ(table.fieldCount(), 1u);
    EXPECT_TRUE(table.active());
    EXPECT_TRUE(table.FieldByName("ID").isNull());
    // clearFields removes the fields and also closes the table, so findField finds nothing
    // afterwards.
    table.clearFields();
    EXPECT_EQ(table.fieldCount(), 0u);
    EXPECT_FALSE(table.active());
    EXPECT_EQ(table.findField("ID"), nullptr);
}

TEST(VirtualDataSet, OpenTableTakesNoNewFieldsAndClosedTableNoRows)
{
    TVirtualDataSet table;
    // Rows can be added only to an open table, and fields only to a closed one: define the fields,
    // then open, then append.
    EXPECT_THROW_MSG(table.append(), EDatabaseError, "Cannot perform this operation on a closed dataset");
    table.open();
    EXPECT_THROW_MSG(table.addField("ID", 3), EDatabaseError, "Cannot perform this operation on an open dataset");
}

TEST(VirtualDataSet, NullValuesReadAsDefaults)
{
    TVirtualDataSet table;
    table.addField("T", 1, 10);
    table.addField("I", 3);
    table.addField("D", 11);
    table.addField("B", 5);
    table.open();
    table.append();
    // Every null field reads as an empty string, whatever its type.
    for (std::size_t f = 0; f < 4; ++f) {
        EXPECT_TRUE(table.field(f).isNull());
        EXPECT_EQ(table.field(f).asString(), "");
    }
    EXPECT_EQ(table.field(1).asInteger(), 0);
    EXPECT_EQ(table.field(2).asDateTime(), 0.0);
    EXPECT_FALSE(table.field(3).asBoolean());
}

struct ConversionCase
{
    const char* name;
    int typeCode;
    int size;
    std::function<void(TField&)> set;
    std::string text;
    std::function<void(const TField&)> check;
};
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Worked values: type 7 keeps four decimals, so 1.23456 becomes 12346 units (1.2346) and -5
// becomes -50000. A type 1 field of size 3 cuts "abcdef" to "abc", size 0 keeps the whole text,
// and type 16 ignores the size. A date of 0.0 is stored as null. 2.5 read as an integer gives 2,
// and " 42" with a leading space is read as 42.
std::vector<ConversionCase> conversionCases()
{
    return {
        {"IntegerFromText", 3, 0, [](TField& f) { f.setString(" 42"); }, "42",
         [](const TField& f) { EXPECT_EQ(f.asInteger(), 42); }},
        {"StringCutToSize", 1, 3, [](TField& f) { f.setString("abcdef"); }, "abc", [](const TField&) {}},
        {"StringOfSizeZeroKeepsText", 1, 0, [](TField& f) { f.setString("abcdef"); }, "abcdef", [](const TField&) {}},
        {"MemoKeepsWholeText", 16, 3, [](TField& f) { f.setString("abcdef"); }, "abcdef", [](const TField&) {}},
        {"TextAsInteger", 1, 10, [](TField& f) { f.setString("-17"); }, "-17",
         [](const TField& f) { EXPECT_EQ(f.asInteger(), -17); }},
        {"CurrencyRoundsToFourDecimals", 7, 0, [](TField& f) { f.setFloat(1.23456); }, "1.2346",
         [](const TField& f) {
             EXPECT_EQ(f.asCurrencyUnits(), 12346);
             EXPECT_DOUBLE_EQ(f.asFloat(), 1.2346);
         }},
        {"CurrencyFromInteger", 7, 0, [](TField& f) { f.setInteger(-5); }, "-5",
         [](const TField& f) { EXPECT_EQ(f.asCurrencyUnits(), -50000); }},
        {"DateTimeWithTime", 11, 0, [](TField& f) { f.setDateTime(encodeDateTime(2020, 4, 3, 14, 5, 6)); },
         "03.04.2020 14:05:06",
         [](const TField& f) { EXPECT_EQ(f.asDateTime(), encodeDateTime(2020, 4, 3, 14, 5, 6)); }},
        {"DateOnly", 9, 0, [](TField& f) { f.setDateTime(encodeDateTime(2020, 2, 1)); }, "01.02.2020",
         [](const TField&) {}},
        {"DateZeroIsNull", 11, 0, [](TField& f) { f.setDateTime(0.0); }, "",
         [](const TField& f) { EXPECT_TRUE(f.isNull()); }},
        {"BooleanFromText", 5, 0, [](TField& f) { f.setString("true"); }, "True",
         [](const TField& f) { EXPECT_TRUE(f.asBoolean()); }},
        {"FloatText", 6, 0, [](TField& f) { f.setFloat(2.5); }, "2.5",
         [](const TField& f) { EXPECT_EQ(f.asInteger(), 2); }}, // halves round to even
        {"LargeInt", 25, 0, [](TField& f) { f.setInteger(9007199254740993LL); }, "9007199254740993",
         [](const TField& f) { EXPECT_EQ(f.asLargeInt(), 9007199254740993LL); }},
        {"TextDateIso", 1, 30, [](TField& f) { f.setString("2020-02-01T00:00:00.000"); }, "2020-02-01T00:00:00.000",
         [](const TField& f) { EXPECT_EQ(f.asDateTime(), encodeDateTime(2020, 2, 1)); }},
    };
}

class ConversionTest : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConversionTest, SetThenRead)
{
    const ConversionCase& c = GetParam();
    TVirtualDataSet table;
    TField& field = table.addField("F", c.typeCode, c.size);
    table.open();
    table.append();
    // The value is set only after addField, open and append, the order the table requires.
    c.set(field);
    EXPECT_EQ(field.asString(), c.text);
    c.check(field);
}

INSTANTIATE_TEST_SUITE_P(All, ConversionTest, testing::ValuesIn(conversionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualDataSet, ImpossibleConversionsThrow)
{
    TVirtualDataSet table;
    table.addField("T", 1, 10);
    table.addField("I", 3);
    table.addField("D", 11);
    table.open();
    table.append();
    table.field(0).setString("abc");
    EXPECT_THROW_MSG((void)table.field(0).asInteger(), EDatabaseError, "'abc' is not a valid integer value");
    EXPECT_THROW_MSG(table.field(1).setString("12x"), EDatabaseError, "'12x' is not a valid integer value");
    // 5000000000 is outside the range of a 32-bit integer, so the integer field refuses it with
    // the same message as for bad text.
    EXPECT_THROW_MSG(table.field(1).setInteger(5000000000LL), EDatabaseError,
                     "'5000000000' is not a valid integer value");
    table.field(2).setDateTime(encodeDateTime(2020, 1, 1));
    // A date field cannot be read as an integer at all: this is a type error, not a failed
    // conversion.
    EXPECT_THROW_MSG((void)table.field(2).asInteger(), EDatabaseError, "Field 'D' cannot be accessed as type Integer");
}

TEST(VirtualDataSet, ManyRowsAcrossBlocksAndDropLastRow)
{
    TVirtualDataSet table;
    table.addField("I", 3);
    table.addField("T", 16);
    table.open();
    for (int i = 0; i < 9000; ++i) {
        table.append();
        table.field(0).setInteger(i);
        // The text field is set only on every third row, with a length of i % 400.
        if (i % 3 == 0)
            table.field(1).setString(std::string(static_cast<std::size_t>(i % 400), 'q'));
    }
    // dropLastRow removes row 8999, so 8999 rows are left, numbered 0 to 8998.
    table.dropLastRow();
    ASSERT_EQ(table.recordCount(), 8999u);
    table.moveTo(8191);
    EXPECT_EQ(table.field(0).asInteger(), 8191);
    // 8191 % 3 is 1, so this row never got a text and reads null.
    EXPECT_TRUE(table.field(1).isNull());
    table.moveTo(8193);
    // 8193 is 3 * 2731, so its text was set, with a length of 8193 % 400 = 193.
    EXPECT_EQ(table.field(1).asString(), std::string(8193 % 400, 'q'));
    EXPECT_GT(table.memoryBytes(), 0u);
}

// The writer and the reader agree on every value kind.
TEST(DatasetWriter, TableRoundTripsThroughTheFile)
{
    TVirtualDataSet source;
    source.defineFields({{"ID", 3, 0, false},
                         {"ID_ORDER", 1, 20, false},
                         {"Date", 11, 0, false},
                         {"Status", 2, 0, false},
                         {"POT", 5, 0, false},
                         {"WW_NETTO", 7, 0, false},
                         {"Rate", 6, 0, false},
                         {"Big", 25, 0, false},
                         {"Note", 16, 0, false}});
    source.open();
    source.append();
    source.FieldByName("ID").setInteger(17);
    source.FieldByName("ID_ORDER").setString("R-100");
    source.FieldByName("Date").setDateTime(encodeDateTime(2020, 2, 1));
    source.FieldByName("Status").setInteger(-2);
    source.FieldByName("POT").setBoolean(true);
    source.FieldByName("WW_NETTO").setFloat(1234.5678);
    source.FieldByName("Rate").setFloat(0.1);
    source.FieldByName("Big").setInteger(-9000000000000000001LL);
    source.FieldByName("Note").setString(std::string(400, '\xe4'));
    source.post();
    source.append(); // all null
    // A second row with every field null, so nulls also have to survive the round trip.
    source.post();

    TVirtualDataSet target;
    target.defineFields({});
    // The target gets the source's name, type and size for each field and is opened before
    // loading, because loadBytes fills an open table.
    for (std::size_t f = 0; f < source.fieldCount(); ++f)
        target.addField(source.field(f).name(), source.field(f).typeCode(), source.field(f).size());
    target.open();
    TBinaryStreamFormat format;
    format.loadBytes(target, datasetFileBytes(source));
    EXPECT_EQ(dumpRows(target), dumpRows(source));
    target.First();
    // 1234.5678 in the type 7 field comes back as exactly 12345678 units (four decimals), not as a
    // rounded float.
    EXPECT_EQ(target.FieldByName("WW_NETTO").asCurrencyUnits(), 12345678);
    EXPECT_EQ(target.FieldByName("Big").asLargeInt(), -9000000000000000001LL);
}

TEST(DatasetWriter, FieldDefinitionsTextQuotesWhereNeeded)
{
    // Only names containing a comma or a quote are quoted, and a quote inside a name is doubled;
    // every line ends in CRLF.
    EXPECT_EQ(fieldDefinitionsText({{"ID", 3, 0, false}, {"a,b", 1, 10, false}, {"say \"hi\"", 16, 0, false}}),
              "ID,3,0\r\n\"a,b\",1,10\r\n\"say \"\"hi\"\"\",16,0\r\n");
}

TEST(DatasetWriter, StreamedRowsMatchTheSpecimenBytes)
{
    TDatasetWriter writer({3, 11});
    writer.beginRow();
    writer.addInteger(7);
    writer.addNull();
    writer.endRow();
    // The expected bytes are written out with their length of 14, because they contain NULs that
    // would end a string built from the bare literal.
    EXPECT_EQ(writer.finish(), std::string("TPF0\x01\x01\x02\x00\x08\x02\x07\x09\x00\x00", 14));
}

TEST(DatasetWriter, MisuseThrows)
{
    TDatasetWriter writer({3});
    // logic_error is thrown for a value before beginRow, a value of the wrong kind, or more values
    // than there are fields; the writer is still usable after the last of these, as endRow shows.
    EXPECT_THROW(writer.addInteger(1), std::logic_error); // no row begun
    writer.beginRow();
    EXPECT_THROW(writer.addText("x"), std::logic_error); // text for an integer field
    writer.addInteger(1);
    EXPECT_THROW(writer.addInteger(2), std::logic_error); // more values than fields
    writer.endRow();
}

} // namespace
