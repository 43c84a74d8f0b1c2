/*
 * Tests TAddInfoLines loading from bytes in two encodings. The first is comma-separated text rows,
 * where the Info1 and Info2 keys set values and every other row becomes a line, sorted by ORG_ID.
 * The second is a binary component stream, built here from length-prefixed names, that holds a
 * wrapper's properties and a collection of items. Damaged or cut streams must give no lines and no
 * info values, and each load replaces what an earlier load left.
 */
#include "hostlink/info_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ids in stored order, so comparing them shows the sorting.
std::vector<std::int32_t> orgIds(const TAddInfoLines& lines)
{
    std::vector<std::int32_t> ids;
    for (const TAddInfoLine& line : lines.items())
        ids.push_back(line.ORG_ID);
    return ids;
}

TAddInfoLines load(std::string_view bytes)
{
    TAddInfoLines lines;
    lines.loadFromBytes(bytes);
    return lines;
}

// --- rows encoding ---

TEST(InfoLinesRows, KeysSetInfoValuesAndOtherRowsAddLines)
{
    // Y fills ORG_ID 5, columns _1 to _8 and Forcedelete from its final "1"; the Info rows set
    // values and add no lines, so only Y and X are counted.
    const TAddInfoLines lines = load("Y,5,1,2,3,4,5,6,7,8,1\r\n"
                                     "Info1,abc\r\n"
                                     "Info2,7\r\n"
                                     "X,42,a,b\r\n");
    EXPECT_EQ(lines.Info1(), "abc");
    EXPECT_EQ(lines.Info2(), 7);
    ASSERT_EQ(lines.count(), 2u);
    const TAddInfoLine& y = lines.item(0);
    EXPECT_EQ(y.Key, "Y");
    EXPECT_EQ(y.ORG_ID, 5);
    EXPECT_EQ(y._8, "8");
    EXPECT_TRUE(y.Forcedelete);
    const TAddInfoLine& x = lines.item(1);
    EXPECT_EQ(x.Key, "X");
    EXPECT_EQ(x.ORG_ID, 42);
    EXPECT_EQ(x._1, "a");
    EXPECT_EQ(x._2, "b");
    for (int n = 3; n <= 8; ++n)
        EXPECT_EQ(x.text(n), "") << n; // columns of the longer earlier row do not linger
    EXPECT_FALSE(x.Forcedelete);
}

struct RowsCase
{
    const char* name;
    std::string text;
    std::vector<std::int32_t> ids;
};
void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

// A last row needs a line ending to be read, ids that are not numbers or are out of range become
// 0, spaces around an id are trimmed, keys are case-sensitive, and an unterminated quote stops
// reading but keeps the earlier rows.
const RowsCase kRowsCases[] = {
    {"Empty", "", {}},
    {"SignatureOnlyIsARowWithoutLineEnd", "TPF0", {}},
    {"LastRowWithoutLineEndIsNotRead", "A,1\r\nB,2", {1}},
    {"SortedByOrgId", "a,30\r\nb,10\r\nc,20\r\n", {10, 20, 30}},
    {"OrgIdNotANumber", "a,12a\r\nb,\r\nc,99999999999\r\n", {0, 0, 0}},
    {"OrgIdTrimmed", "a, 17 \r\n", {17}},
    {"KeyComparisonIsCaseSensitive", "info1,5\r\n", {5}},
    {"UnterminatedQuoteEndsReading", "a,1\r\n\"b,2\r\n", {1}},
};

class InfoLinesRowsTable : public testing::TestWithParam<RowsCase>
{
};

TEST_P(InfoLinesRowsTable, OrgIds)
{
    EXPECT_EQ(orgIds(load(GetParam().text)), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(All, InfoLinesRowsTable, testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoLinesRows, QuotesEscapesAndTrimming)
{
    // Trace: the quoted field undoubles its quotes; %c, %n, %% and %0 are unescaped; spaces and
    // tabs are trimmed; the trailing % is dropped; the unknown %q is dropped, leaving "!".
    const TAddInfoLines lines = load("K,1,\"a,\"\"b\"\"\",x%cy%nz,%%,%0w,  spaced \t,end%,%q!\r\n");
    ASSERT_EQ(lines.count(), 1u);
    const TAddInfoLine& line = lines.item(0);
    EXPECT_EQ(line._1, "a,\"b\"");
    EXPECT_EQ(line._2, "x\ry\nz");
    EXPECT_EQ(line._3, "%");
    EXPECT_EQ(line._4, "w"); // the escaped NUL is a control character and trimmed away
    EXPECT_EQ(line._5, "spaced");
    EXPECT_EQ(line._6, "end");
    EXPECT_EQ(line._7, "!");
}

TEST(InfoLinesRows, Info2NotANumberIsZero)
{
    EXPECT_EQ(load("Info2,seven\r\n").Info2(), 0);
}

struct EscapeCase
{
    const char* name;
    std::string in;
    std::string out;
};
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Only lower-case %0, %c, %n and %% are escapes; any other escape and a lone trailing % vanish.
const EscapeCase kEscapeCases[] = {
    {"Plain", "abc", "abc"},          {"Nul", "a%0b", std::string("a\0b", 3)},   {"CrLf", "%c%n", "\r\n"},
    {"Percent", "100%%", "100%"},     {"TrailingPercentDropped", "abc%", "abc"}, {"UnknownEscapeDropped", "a%xb", "ab"},
    {"UpperCaseIsUnknown", "%C", ""},
};

class UnescapeTable : public testing::TestWithParam<EscapeCase>
{
};

TEST_P(UnescapeTable, Unescapes)
{
    EXPECT_EQ(unescapeInfoValue(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, UnescapeTable, testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- component stream encoding ---

std::string shortName(std::string_view name)
{
    // One length byte, then the name, which holds only for names shorter than 256 bytes.
    return std::string(1, static_cast<char>(name.size())) + std::string(name);
}

std::string shortText(std::string_view text)
{
    // The fixed marker byte the stream puts before a short text, followed by that text as a short
    // name.
    return "\x06" + shortName(text);
}

struct ItemSpec
{
    std::string index; // optional integer before the item
    std::string properties;
};

std::string componentStream(const std::string& prefix, const std::string& componentName,
                            const std::string& wrapperProperties, const std::vector<ItemSpec>& items,
                            const std::string& afterItems = "")
{
    // Signature, an optional prefix, the class name, the component name, the wrapper's properties,
    // then the AddInfoLines collection with its marker byte.
    std::string s = "TPF0" + prefix + shortName("TAddInfoLinesWrapper") + shortName(componentName);
    s += wrapperProperties;
    s += shortName("AddInfoLines") + "\x0e";
    for (const ItemSpec& item : items)
        s += item.index + "\x01" + item.properties + std::string(1, '\0');
    // A zero ends the collection, then afterItems follows.
    s += std::string(1, '\0') + afterItems;
    s += std::string(2, '\0'); // end of properties, no child components
    return s;
}

const std::string kInfo = shortName("Info1") + shortText("abc") + shortName("Info2") + "\x02\x07";
// Three items, given out of ORG_ID order and one with an index, so a load must sort them; the
// stream has no Key, so Key stays empty.
const std::vector<ItemSpec> kItems = {
    {"", shortName("ORG_ID") + std::string("\x04\x1e\x00\x00\x00", 5) + shortName("_1") + shortText("x") +
             shortName("Forcedelete") + "\x09"},
    {"\x02\x01", shortName("ORG_ID") + "\x02\x0a" + shortName("Forcedelete") + "\x07" + shortName("True")},
    {"", shortName("_8") + std::string("\x0c\x02\x00\x00\x00", 5) + "zz" + shortName("ORG_ID") +
             std::string("\x03\x14\x00", 3)},
};

TEST(InfoLinesStream, ReadsWrapperAndSortsItems)
{
    const TAddInfoLines lines = load(componentStream("", "Wrapper1", kInfo, kItems));
    EXPECT_EQ(lines.Info1(), "abc");
    EXPECT_EQ(lines.Info2(), 7);
    EXPECT_EQ(orgIds(lines), (std::vector<std::int32_t>{10, 20, 30}));
    EXPECT_TRUE(lines.item(0).Forcedelete);
    EXPECT_EQ(lines.item(1)._8, "zz");
    EXPECT_FALSE(lines.item(1).Forcedelete);
    EXPECT_EQ(lines.item(2)._1, "x");
    EXPECT_EQ(lines.item(2).Key, "");
}

TEST(InfoLinesStream, PrefixWithPositionReadsLikeNoPrefix)
{
    // A prefix before the class name is accepted and changes nothing in the result.
    EXPECT_EQ(orgIds(load(componentStream("\xf2\x02\x05", "", kInfo, kItems))),
              (std::vector<std::int32_t>{10, 20, 30}));
}

struct DamagedCase
{
    const char* name;
    std::string bytes;
};
void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<DamagedCase> damagedCases()
{
    // Each case breaks one rule of the stream: a wrong value type, an unknown property or name, an
    // unaccepted text type, a child component, an impossible text length, or a missing collection
    // marker.
    return {
        {"OrgIdAsText", componentStream("", "W", kInfo, {{"", shortName("ORG_ID") + shortText("5")}})},
        {"UnknownItemProperty", componentStream("", "W", kInfo, {{"", shortName("Color") + "\x02\x01"}})},
        {"UnknownWrapperProperty", componentStream("", "W", kInfo + shortName("Tag") + "\x02\x01", kItems)},
        {"InvalidComponentName", componentStream("", "1abc", kInfo, kItems)},
        {"Utf8TextNotAccepted",
         componentStream("", "W", kInfo, {{"", shortName("_1") + std::string("\x14\x01\x00\x00\x00", 5) + "a"}})},
        {"BooleanAsInteger", componentStream("", "W", kInfo, {{"", shortName("Forcedelete") + "\x02\x01"}})},
        {"ChildComponent",
         componentStream("", "W", kInfo, kItems).substr(0, componentStream("", "W", kInfo, kItems).size() - 1) +
             "\x01"},
        {"AbsurdTextLength",
         componentStream("", "W", kInfo, {{"", shortName("_1") + std::string("\x0c\xff\xff\xff\x7f", 5)}})},
        {"NegativeTextLength",
         componentStream("", "W", kInfo, {{"", shortName("_1") + std::string("\x0c\xff\xff\xff\xff", 5)}})},
        {"CollectionMarkerMissing", "TPF0" + shortName("TAddInfoLinesWrapper") + shortName("W") +
                                        shortName("AddInfoLines") + "\x01" + std::string(3, '\0')},
    };
}

class InfoLinesDamaged : public testing::TestWithParam<DamagedCase>
{
};

TEST_P(InfoLinesDamaged, GiveNoLinesAndNoInfo)
{
    const TAddInfoLines lines = load(GetParam().bytes);
    EXPECT_EQ(lines.count(), 0u);
    EXPECT_EQ(lines.Info1(), "");
    EXPECT_EQ(lines.Info2(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, InfoLinesDamaged, testing::ValuesIn(damagedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every cut of a good stream is a stream that ends early: no lines, never a crash.
TEST(InfoLinesStream, EveryTruncationGivesNoLines)
{
    const std::string full = componentStream("\xf2\x02\x05", "W", kInfo, kItems);
    // Starting at 5 passes the signature; a load must reject each cut as a whole and never keep a
    // partial set of lines.
    for (std::size_t size = 5; size < full.size(); ++size) {
        const TAddInfoLines lines = load(full.substr(0, size));
        EXPECT_EQ(lines.count(), 0u) << size;
        EXPECT_EQ(lines.Info1(), "") << size;
    }
}

TEST(InfoLinesStream, LoadingAgainClearsThePreviousContent)
{
    TAddInfoLines lines;
    lines.loadFromBytes(componentStream("", "W", kInfo, kItems));
    ASSERT_EQ(lines.count(), 3u);
    // An empty buffer resets everything: no lines, empty Info1 and Info2 of 0.
    lines.loadFromBytes("");
    EXPECT_EQ(lines.count(), 0u);
    EXPECT_EQ(lines.Info1(), "");
    EXPECT_EQ(lines.Info2(), 0);
}

} // namespace
