/*
 * Tests TBinaryStreamFormat, which reads a binary dataset file into an open TVirtualDataSet and
 * appends one record per row. Most cases form a table of field definitions, bytes (mostly written
 * by TDatasetEncoder through datasetFile), the rows dumpRows must give afterwards and the
 * EReadError text, whose size and position expand fills in. Further tests cover positions in
 * messages for files larger than one 16 KiB read step, the ten-byte extended conversions, and
 * loading a file through the installed platform's read-only mapping, which is retried with pauses
 * when it fails.
 */
#include "hostlink/dataset_format.h"

#include "dataset_test_support.h"
#include "hostlink/virtual_dataset.h"
#include "platform/pipe_test_support.h"
#include "support/expect_throw.h"
#include "testkit/dataset_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

using dstest::datasetFile;
using dstest::dumpRows;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Field definitions shared by the cases; kText10's 10 is the width StringCutToSize expects text to
// be cut to.
const TFieldDef kId{"ID", 3, 0, false};
const TFieldDef kDate{"DATE", 11, 0, false};
const TFieldDef kText10{"NAME", 1, 10, false};
const TFieldDef kMemo{"MEMO", 16, 0, false};
const TFieldDef kCurrency{"AMOUNT", 7, 0, false};
const TFieldDef kFloat{"RATE", 6, 0, false};
const TFieldDef kLarge{"BIG", 25, 0, false};
const TFieldDef kBool{"FLAG", 5, 0, false};
const TFieldDef kWide{"WIDE", 24, 0, false};

// The leading blank lets it follow the message text directly, as in "... invalid Stream.Size=14 At
// 14".
std::string fileSizeText(const std::string& bytes)
{
    return " Stream.Size=" + std::to_string(bytes.size());
}

// One table-driven load: the fields the table gets before loading, the bytes, the rows expected
// afterwards and the expected error text.
struct LoadCase
{
    const char* name;
    std::vector<TFieldDef> fields;
    std::string bytes;
    Rows rows;
    std::string error; // "" when the load succeeds; "{size}" is " Stream.Size=<file size>", "{end}" the file size
};
// Prints only the name, so a failing case is reported by its name rather than by its bytes.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string expand(std::string error, const std::string& bytes)
{
    // Files below the buffer size are fetched whole: every position in their messages is the file end.
    const auto at = error.find("{size}");
    // Only the first occurrence of each placeholder is replaced, and an empty error stays empty
    // for the cases that succeed. Example: 14 bytes and "{size} At {end}" give " Stream.Size=14 At
    // 14".
    if (at != std::string::npos)
        error.replace(at, 6, fileSizeText(bytes));
    const auto end = error.find("{end}");
    if (end != std::string::npos)
        error.replace(end, 5, std::to_string(bytes.size()));
    return error;
}

// One row record with row head 0 and the values written by `values`.
std::function<void(TDatasetEncoder&)> row(const std::function<void(TDatasetEncoder&)>& values)
{
    // values is copied into the lambda, so the returned function stays usable after the caller's
    // temporary is gone.
    return [values](TDatasetEncoder& e) {
        e.beginList().int8(0);
        values(e);
        e.endList();
    };
}

std::vector<LoadCase> loadCases()
{
    // Lengths on either side of 255 characters; the cases capture them by reference, which works
    // because datasetFile runs each writer while loadCases is still running.
    const std::string text255(255, 'a');
    const std::string text300(300, 'b');
    // An empty rows list beside an error means the failure came before any row was added.
    std::vector<LoadCase> cases = {
        {"EmptyFile", {kId}, "", {}, ""},
        {"SignatureAndEmptyList", {kId}, std::string("TPF0\x01\x00", 6), {}, ""},
        {"SpecimenIdAndNullDate",
         {kId, kDate},
         std::string("TPF0\x01\x01\x02\x00\x08\x02\x07\x09\x00\x00", 14),
         {{"7", "(null)"}},
         ""},
        {"DateZeroIsNull", {kDate}, datasetFile(row([](auto& e) { e.boolean(false).int8(0); })), {{"(null)"}}, ""},
        {"DateFromExtended",
         {kDate},
         datasetFile(row([](auto& e) { e.boolean(false).extended(43862.0); })),
         {{"01.02.2020"}},
         ""},
        {"CurrencyFromExtended",
         {kCurrency},
         datasetFile(row([](auto& e) { e.boolean(false).extended(12.345); })),
         {{"12.345"}},
         ""},
        {"CurrencyFromInt64", {kCurrency}, datasetFile(row([](auto& e) { e.boolean(false).int64(-3); })), {{"-3"}}, ""},
        {"SignedIntegers",
         {kId, kId, kId},
         datasetFile(
             row([](auto& e) { e.boolean(false).int8(-1).boolean(false).int16(-300).boolean(false).int32(-70000); })),
         {{"-1", "-300", "-70000"}},
         ""},
        {"FloatFromInt64", {kFloat}, datasetFile(row([](auto& e) { e.boolean(false).int64(1); })), {{"1"}}, ""},
        {"LargeIntExactFromInt64",
         {kLarge},
         datasetFile(row([](auto& e) { e.boolean(false).int64(4611686018427387905LL); })),
         {{"4611686018427387905"}},
         ""},
        {"LargeIntRoundsHalfToEven",
         {kLarge, kLarge, kLarge},
         datasetFile(row([](auto& e) {
             // The large integer field rounds to nearest with ties to even: 2.5 gives 2, 3.5 gives
             // 4, and -2.6, no tie, gives -3.
             e.boolean(false).extended(2.5).boolean(false).extended(3.5).boolean(false).extended(-2.6);
         })),
         {{"2", "4", "-3"}},
         ""},
        {"Booleans",
         {kBool, kBool},
         datasetFile(row([](auto& e) { e.boolean(false).boolean(true).boolean(false).boolean(false); })),
         {{"True", "False"}},
         ""},
        {"ShortTextOf255",
         {kMemo},
         datasetFile(row([&](auto& e) { e.boolean(false).text(text255); })),
         {{text255}},
         ""},
        {"LongTextOf300", {kMemo}, datasetFile(row([&](auto& e) { e.boolean(false).text(text300); })), {{text300}}, ""},
        {"StringCutToSize",
         {kText10},
         datasetFile(row([](auto& e) { e.boolean(false).text("abcdefghijkl"); })),
         {{"abcdefghij"}},
         ""},
        {"Utf16ToCp1252",
         {kWide},
         datasetFile(row([](auto& e) { e.boolean(false).utf16Text(u"\u00e4\u20ac"); })),
         {{"\xe4\x80"}},
         ""},
        {"Utf8ToCp1252",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).utf8Text("\xc3\xa4\xe2\x82\xac"); })),
         {{"\xe4\x80"}},
         ""},
        {"Utf8InvalidIsEmpty",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).utf8Text("ab\xc3"); })),
         {{""}},
         ""},
        {"Utf8FourByteSequenceIsEmpty",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).utf8Text("a\xf0\x9f\x98\x80"); })),
         {{""}},
         ""},
        {"Utf8OverlongIsEmpty",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).utf8Text("\xe0\x80\xaf"); })),
         {{""}},
         ""},
        {"SecondGroupWins",
         {kId, kMemo},
         datasetFile([](auto& e) {
             // Both groups, each opened by row head 0, sit in one list and make one row; the
             // expected row holds the second group's 2 and null, not 1 and "first".
             e.beginList().int8(0).boolean(false).int8(1).boolean(false).text("first");
             e.int8(0).boolean(false).int8(2).boolean(true);
             e.endList();
         }),
         {{"2", "(null)"}},
         ""},
        {"BytesAfterTheEndIgnored",
         {kId},
         datasetFile(row([](auto& e) { e.boolean(false).int8(5); })) + "garbage",
         {{"5"}},
         ""},
        {"BadSignature", {kId}, std::string("TPX0\x01\x00", 6), {}, "TXReader.EReadError: SInvalidImage At {end}"},
        {"ShorterThanSignature", {kId}, "TP", {}, "SReadError"},
        {"EndsAfterSignature", {kId}, "TPF0", {}, "SReadError"},
        {"EndsInsideRow", {kId}, std::string("TPF0\x01\x01\x02\x00\x08\x04\x01", 11), {}, "SReadError"},
        {"NullFlagNotBoolean",
         {kId},
         datasetFile(row([](auto& e) { e.int8(5); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadBoolean{size} At {end}"},
        {"RowWithoutGroup",
         {kId},
         std::string("TPF0\x01\x01\x00\x00", 8),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid{size} At {end}"},
        {"ListBeginMissing",
         {kId},
         std::string("TPF0\x02\x05\x00", 7),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.CheckValue ValueType: 1{size} At {end}"},
        {"IntegerFieldGetsText",
         {kId},
         datasetFile(row([](auto& e) { e.boolean(false).text("x"); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid{size} At {end}"},
        {"IntegerFieldGetsInt64",
         {kId},
         datasetFile(row([](auto& e) { e.boolean(false).int64(1); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid{size} At {end}"},
        {"NumberFieldGetsText",
         {kFloat},
         datasetFile(row([](auto& e) { e.boolean(false).text("1.5"); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid{size} At {end}"},
        {"TextFieldGetsInteger",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).int8(1); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadString ReadValue invalid{size} At {end}"},
        {"BooleanFieldGetsInteger",
         {kBool},
         datasetFile(row([](auto& e) { e.boolean(false).int8(1); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadBoolean{size} At {end}"},
        {"AbsurdLongTextLength",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).raw(std::string("\x0c\xff\xff\xff\x7f", 5)); })),
         {},
         "SReadError"},
        {"NegativeLongTextLength",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).raw(std::string("\x0c\xff\xff\xff\xff", 5)); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadString ReadValue invalid{size} At {end}"},
        {"AbsurdUtf16Count",
         {kWide},
         datasetFile(row([](auto& e) { e.boolean(false).raw(std::string("\x12\xff\xff\xff\x7f", 5)); })),
         {},
         "SReadError"},
        {"AbsurdUtf8Length",
         {kMemo},
         datasetFile(row([](auto& e) { e.boolean(false).raw(std::string("\x14\x00\x00\x00\x40", 5)); })),
         {},
         "SReadError"},
        {"ExtendedCutShort", {kFloat}, std::string("TPF0\x01\x01\x02\x00\x08\x05\x00\x00", 12), {}, "SReadError"},
        {"UnknownTypeByteAtRowEnd",
         {kId},
         std::string("TPF0\x01\x01\x02\x00\x08\x02\x01\x07\x00\x00", 14),
         {},
         // the group loop reads 0x07 as the next row head
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid{size} At {end}"},
        {"CurrencyOutOfRange",
         {kCurrency},
         datasetFile(row([](auto& e) { e.boolean(false).extended(1e300); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadFloat value out of range{size} At {end}"},
        {"LargeIntFromInfinity",
         {kLarge},
         datasetFile(row([](auto& e) { e.boolean(false).extended(std::numeric_limits<double>::infinity()); })),
         {},
         "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadFloat value out of range{size} At {end}"},
    };
    return cases;
}

class LoadTest : public testing::TestWithParam<LoadCase>
{
};

TEST_P(LoadTest, RowsAndError)
{
    const LoadCase& c = GetParam();
    TVirtualDataSet table;
    dstest::defineAndOpen(table, c.fields);
    TBinaryStreamFormat format;
    std::string error;
    // Only EReadError is caught; any other exception escapes and fails the test, and a load
    // without error leaves error empty.
    try {
        format.loadBytes(table, c.bytes);
    } catch (const EReadError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, expand(c.error, c.bytes));
    // The table stays open after a failure, and the rows compared are those added before it.
    EXPECT_TRUE(table.active());
    EXPECT_EQ(dumpRows(table), c.rows);
}

// The case name becomes the test name's suffix, so names must stay unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, LoadTest, testing::ValuesIn(loadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatasetFormat, CurrencyKeepsExactTenThousandths)
{
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kCurrency});
    TBinaryStreamFormat format;
    format.loadBytes(table, datasetFile(row([](auto& e) { e.boolean(false).extended(12.345); })));
    // 12.345 must be held as exactly 123450 ten-thousandths, not as a neighbouring value from
    // binary rounding.
    EXPECT_EQ(table.FieldByName("amount").asCurrencyUnits(), 123450);
}

TEST(DatasetFormat, RowsBeforeTheDamageStay)
{
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId, kMemo});
    const std::string bytes = datasetFile([](TDatasetEncoder& e) {
        e.beginList().int8(0).boolean(false).int8(1).boolean(false).text("one").endList();
        e.beginList().int8(0).boolean(false).int8(2).boolean(true).endList();
        e.beginList().int8(0).boolean(false).int8(3).boolean(false).int8(9).endList(); // text expected
    });
    TBinaryStreamFormat format;
    // The file is 37 bytes, less than one read step, so the position is the file end; the first
    // two rows are already in the table when the third fails.
    EXPECT_THROW_MSG(
        format.loadBytes(table, bytes), EReadError,
        "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadString ReadValue invalid Stream.Size=37 At 37");
    EXPECT_EQ(dumpRows(table), (Rows{{"1", "one"}, {"2", "(null)"}}));
}

TEST(DatasetFormat, LoadAppendsToRowsAlreadyHeld)
{
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    const std::string bytes = datasetFile(row([](auto& e) { e.boolean(false).int8(4); }));
    format.loadBytes(table, bytes);
    // The second load adds its row again instead of replacing the first.
    format.loadBytes(table, bytes);
    EXPECT_EQ(dumpRows(table), (Rows{{"4"}, {"4"}}));
}

// Positions in messages are those of a stream read in 16 KiB steps: the end of the buffer that holds the damage.
TEST(DatasetFormat, ErrorPositionIsTheBufferEnd)
{
    // The encoder is used directly here, so the signature and the outer list are written by hand.
    TDatasetEncoder e;
    e.signature().beginList();
    std::size_t rows = 0;
    // Rows of about 100 bytes are added until the file passes 20000 bytes, beyond the first
    // 16384-byte step; rows counts them.
    while (e.bytes().size() < 20000) {
        e.beginList().int8(0).boolean(false).text(std::string(100, 'x')).endList();
        ++rows;
    }
    e.beginList().int8(0).boolean(false).int8(1).endList(); // damage between 16 KiB and 32 KiB
    while (e.bytes().size() < 40000)
        e.beginList().int8(0).boolean(false).text(std::string(100, 'y')).endList();
    e.endList();
    const std::string bytes = e.take();

    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kMemo});
    TBinaryStreamFormat format;
    // If loadBytes returns, the test fails at once.
    try {
        format.loadBytes(table, bytes);
        FAIL() << "no error";
    } catch (const EReadError& error) {
        // The damage lies between bytes 16384 and 32768, so the message names 32768, the end of
        // the second step, while Stream.Size still gives the whole file.
        EXPECT_EQ(std::string(error.what()), "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadString "
                                             "ReadValue invalid" +
                                                 fileSizeText(bytes) + " At 32768");
    }
    // Every row before the damage is loaded, none after it.
    EXPECT_EQ(table.recordCount(), rows);
}

// A missing marker makes the reader skip the unexpected value before it fails; deep nesting must not recurse.
TEST(DatasetFormat, DeeplyNestedListsAtAMarkerFailWithoutCrash)
{
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    // 11 + 200000 = 200011 bytes, the size in the message; the position given is 16384, the end of
    // the first step, and no row is added.
    std::string nested = std::string("TPF0\x01\x01\x02\x00\x08\x02\x01", 11) + std::string(200000, '\x01');
    EXPECT_THROW_MSG(format.loadBytes(table, nested), EReadError,
                     "TXReader.EReadError: SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid "
                     "Stream.Size=200011 At 16384");
    EXPECT_EQ(table.recordCount(), 0u);
}

TEST(DatasetFormat, ClosedTableRefusesToLoad)
{
    TVirtualDataSet table;
    table.addField("ID", 3);
    TBinaryStreamFormat format;
    // Even empty bytes are refused while the table has a field but was never opened, so the closed
    // check comes before any reading.
    EXPECT_THROW_MSG(format.loadBytes(table, ""), EDatabaseError, "Cannot perform this operation on a closed dataset");
}

struct ExtendedCase
{
    const char* name;
    double value;
};
void PrintTo(const ExtendedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExtendedRoundTrip : public testing::TestWithParam<ExtendedCase>
{
};

TEST_P(ExtendedRoundTrip, DoubleSurvives)
{
    unsigned char bytes[10];
    // The double goes through the ten-byte form and must come back equal, including the smallest
    // subnormal and the largest finite double.
    doubleToExtended(GetParam().value, bytes);
    EXPECT_EQ(extendedToDouble(bytes), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(All, ExtendedRoundTrip,
                         testing::Values(ExtendedCase{"Zero", 0.0}, ExtendedCase{"One", 1.0},
                                         ExtendedCase{"Negative", -12.345}, ExtendedCase{"Tiny", 4.9e-324},
                                         ExtendedCase{"Huge", 1.7976931348623157e308},
                                         ExtendedCase{"DateValue", 43862.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Extended, KnownBytesOfOne)
{
    unsigned char bytes[10];
    doubleToExtended(1.0, bytes);
    const unsigned char expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    // The bytes must match exactly, not only convert back.
    EXPECT_EQ(std::memcmp(bytes, expected, 10), 0);
}

TEST(Extended, RoundsToInt64ExactlyBeyondDoublePrecision)
{
    // 2^62 + 1: the 64-bit significand holds it, a double would not.
    const unsigned char bytes[10] = {2, 0, 0, 0, 0, 0, 0, 0x80, 0x3D, 0x40};
    std::int64_t value = 0;
    // extendedToInt64 reports values out of range with false: 2^63 is refused, while -2^63 is
    // taken as the int64 minimum.
    ASSERT_TRUE(extendedToInt64(bytes, value));
    EXPECT_EQ(value, 4611686018427387905LL);
    const unsigned char tooBig[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0x40}; // 2^63
    EXPECT_FALSE(extendedToInt64(tooBig, value));
    const unsigned char minimum[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0xC0}; // -2^63
    ASSERT_TRUE(extendedToInt64(minimum, value));
    EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
}

// --- loading a file through the platform's memory mapping ---

class CountingPlatform : public pipetest::ForwardingPlatform
{
public:
    // Counts each mapping and passes it on to os(), so the real file is still read.
    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        ++maps;
        return os().mapFileReadOnly(path, error);
    }
    // Records the pause without sleeping, so the retry test runs without delay.
    void sleepMs(std::uint32_t ms) override { sleeps.push_back(ms); }

    int maps = 0;
    std::vector<std::uint32_t> sleeps;
};

TEST(DatasetFile, LoadsThroughTheMapping)
{
    PrivateTempFolder dir;
    const auto path = dir.path() / "result";
    {
        std::ofstream out(path, std::ios::binary);
        out << datasetFile(row([](auto& e) { e.boolean(false).int8(42); }));
    }
    // counting is installed before loadFile, so the mapping calls go through it.
    CountingPlatform counting;
    pipetest::ScopedPlatform installed(counting);
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    format.loadFile(table, path);
    EXPECT_EQ(dumpRows(table), (Rows{{"42"}}));
    // One mapping and no pause: the first attempt succeeds.
    EXPECT_EQ(counting.maps, 1);
    EXPECT_TRUE(counting.sleeps.empty());
}

TEST(DatasetFile, EmptyFileLoadsAsEmptyTable)
{
    PrivateTempFolder dir;
    const auto path = dir.path() / "empty";
    // No counting platform here; the zero-byte file must still load as an active, empty table at
    // its end.
    std::ofstream(path, std::ios::binary).close();
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    format.loadFile(table, path);
    EXPECT_TRUE(table.active());
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recordCount(), 0u);
}

TEST(DatasetFile, UnmappableFileIsTriedFiveTimesThenReadsAsEmpty)
{
    PrivateTempFolder dir;
    CountingPlatform counting;
    pipetest::ScopedPlatform installed(counting);
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    // The folder exists but holds no such file, so every mapping fails.
    format.loadFile(table, dir.path() / "missing");
    EXPECT_EQ(counting.maps, 5);
    // Five attempts with a 50 ms pause between each two, none after the last; then the load ends
    // without an error and without rows.
    EXPECT_EQ(counting.sleeps, (std::vector<std::uint32_t>{50, 50, 50, 50}));
    EXPECT_EQ(table.recordCount(), 0u);
}

} // namespace
