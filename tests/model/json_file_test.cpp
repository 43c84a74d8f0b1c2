#include <string>

#include "model/json_file.h"
#include "model/json_parser.h"
#include "model_test_support.h"
#include "support/expect_throw.h"

namespace {

// ---- Writing strings

struct EscapeCase
{
    // Used through PrintTo and the name generator of the instantiation as the readable test name.
    const char* name;
    std::string bytes;
    std::string written; // between the quotes
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

const EscapeCase kEscapeCases[] = {
    {"Plain", "Abc 1", "Abc 1"},
    {"Backspace", "\b", "\\b"},
    {"Tab", "\t", "\\t"},
    {"LineFeed", "\n", "\\n"},
    {"FormFeed", "\f", "\\f"},
    {"CarriageReturn", "\r", "\\r"},
    {"Quote", "\"", "\\\""},
    {"Slash", "a/b", "a\\/b"},
    {"Backslash", "C:\\x", "C:\\\\x"},
    {"Euro", "\x80", "\\u20ac"},
    {"Unassigned81", "\x81", "\\u0081"},
    {"LowQuote", "\x84", "\\u0084"},
    {"Umlaut", "\xe4\xf6\xfc\xdf", "\\u00e4\\u00f6\\u00fc\\u00df"},
    {"Ydiaeresis", "\xff", "\\u00ff"},
    {"ZeroByte", std::string(1, '\0'), "\\u0000"},
    {"UnitSeparator", "\x1f", "\\u001f"},
    {"Delete", "\x7f", "\x7f"},
    {"Mixed",
     "Stra\xdf"
     "e 1\r\n",
     "Stra\\u00dfe 1\\r\\n"},
};

class EscapeTest : public testing::TestWithParam<EscapeCase>
{
};

TEST_P(EscapeTest, WritesTheFileEscapes)
{
    TJSONValue root;
    root["v"].setText(GetParam().bytes);
    // toJSON(false) gives the compact form, so the expected text is the object with no blanks.
    EXPECT_EQ(root.toJSON(false), "{\"v\":\"" + GetParam().written + "\"}");
}

INSTANTIATE_TEST_SUITE_P(All, EscapeTest, testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// All 256 byte values, NUL included, are used as both key and value; compact output may hold only
// bytes 0x20 to 0x7F, and parsing restores both strings exactly.
TEST(JSONFileRulesTest, EveryByteValueSurvivesAStringRoundTrip)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    TJSONValue root;
    root[all].setText(all); // keys are written with the same rules
    const std::string json = root.toJSON(false);
    for (unsigned char c : json)
        EXPECT_TRUE(c >= 0x20 && c < 0x80) << "byte " << int(c) << " written raw";
    TJSONValue back;
    ASSERT_TRUE(parseJSON(json, back).ok);
    ASSERT_EQ(back.count(), 1u);
    EXPECT_EQ(back.child(0).name(), all);
    EXPECT_EQ(back.child(0).asText(), all);
}

// ---- Reading "\u" escapes: one byte each

struct UnicodeEscapeCase
{
    const char* name;
    std::string escape;
    std::string bytes;
};

void PrintTo(const UnicodeEscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

const UnicodeEscapeCase kUnicodeEscapeCases[] = {
    {"EuroLower", "\\u20ac", "\x80"},
    {"EuroUpper", "\\u20AC", "\x80"},
    {"Umlaut", "\\u00E4", "\xe4"},
    {"Unassigned", "\\u0081", "\x81"},
    {"OtherCodeLowByte", "\\u0141", "\x41"},
    {"QuoteMarkLowByte", "\\u201e", "\x1e"},
    {"SurrogatePairLowBytes", "\\ud83d\\ude00", std::string("\x3d\x00", 2)},
    {"Zero", "\\u0000", std::string(1, '\0')},
    {"SimpleEscapes", "\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t"},
    {"RawHighBytes", "\xe4\x80", "\xe4\x80"},
};

class UnicodeEscapeTest : public testing::TestWithParam<UnicodeEscapeCase>
{
};

TEST_P(UnicodeEscapeTest, ReadsOneBytePerEscape)
{
    TJSONValue root;
    // The escape is wrapped in an array because a string on its own is refused as a root (see
    // StringRoot below).
    const std::string text = "[\"" + GetParam().escape + "\"]";
    ASSERT_TRUE(parseJSON(text, root).ok);
    EXPECT_EQ(root.item(0).asText(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(All, UnicodeEscapeTest, testing::ValuesIn(kUnicodeEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Texts that are no readable document

struct BadInputCase
{
    const char* name;
    std::string text;
};

void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

// The root must be an object or an array with nothing after it; a byte order mark, a zero byte at
// the start or inside the document, an out-of-range number, and nesting one level past
// kMaxJSONDepth are all refused. The very deep cases, 200000 unclosed arrays and 100000 unclosed
// objects, must also end in a failed result rather than a throw.
const BadInputCase kBadInputs[] = {
    {"Empty", ""},
    {"Blanks", " \r\n\t "},
    {"ByteOrderMark", "\xef\xbb\xbf{}"},
    {"StringRoot", "\"text\""},
    {"NumberRoot", "12"},
    {"LiteralRoot", "true"},
    {"UnclosedObject", "{"},
    {"UnclosedArray", "[1,2"},
    {"MissingValue", "{\"a\":}"},
    {"MissingColon", "{\"a\" 1}"},
    {"TrailingComma", "[1,]"},
    {"MissingComma", "[1 2]"},
    {"UnquotedKey", "{a:1}"},
    {"DataAfterDocument", "{}x"},
    {"SecondDocument", "{}{}"},
    {"UnterminatedString", "[\"abc"},
    {"BackslashAtEnd", "[\"abc\\"},
    {"BadEscape", "[\"\\x\"]"},
    {"ShortUnicodeEscape", "[\"\\u12\"]"},
    {"NonHexUnicodeEscape", "[\"\\u12g4\"]"},
    {"TruncatedLiteral", "[tru]"},
    {"MinusOnly", "[-]"},
    {"LeadingPoint", "[.5]"},
    {"PointWithoutDigits", "[1.]"},
    {"ExponentWithoutDigits", "[1e]"},
    {"NumberOutOfRange", "[1e999]"},
    {"ZeroByteInsideDocument", std::string("{\"a\":\0}", 7)},
    {"ZeroByteFirst", std::string("\0{}", 3)},
    {"TooDeep", std::string(kMaxJSONDepth + 1, '[') + std::string(kMaxJSONDepth + 1, ']')},
    {"VeryDeepUnclosed", std::string(200000, '[')},
    {"VeryDeepObjects",
     [] {
         std::string s;
         // Only openings are built, "{"a":" repeated, with no value and no closing braces.
         for (int i = 0; i < 100000; ++i)
             s += "{\"a\":";
         return s;
     }()},
};

class BadInputTest : public testing::TestWithParam<BadInputCase>
{
};

TEST_P(BadInputTest, FailsWithoutThrowingAndLeavesRootEmpty)
{
    TJSONValue root;
    // Content already in the root must be gone after a failed parse, so a failure never leaves a
    // half-filled or stale tree behind.
    root["old"].setText("content");
    const TJSONParseResult result = parseJSON(GetParam().text, root);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.empty());
    // The reported offset may equal the text size, which happens when the text ends too early.
    EXPECT_LE(result.offset, GetParam().text.size());
    EXPECT_EQ(root.kind(), TJSONKind::Empty);
    EXPECT_EQ(root.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(All, BadInputTest, testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JSONFileRulesTest, NestingUpToTheLimitIsRead)
{
    TJSONValue root;
    // Exactly kMaxJSONDepth nested arrays are accepted, so the limit counts containers and one
    // more is refused (TooDeep).
    const std::string text = std::string(kMaxJSONDepth, '[') + std::string(kMaxJSONDepth, ']');
    EXPECT_TRUE(parseJSON(text, root).ok);
}

TEST(JSONFileRulesTest, TextEndsAtTheFirstZeroByte)
{
    TJSONValue root;
    // The length of 17 keeps the NUL and the bytes after it in the string; parsing stops at the
    // NUL after a complete document, unlike ZeroByteInsideDocument, where the NUL comes before the
    // document is closed.
    ASSERT_TRUE(parseJSON(std::string("{\"a\":1}\0garbage{", 17), root).ok);
    EXPECT_EQ(root["a"].asInteger(), 1);
}

TEST(JSONFileRulesTest, SurroundingWhiteSpaceIsIgnored)
{
    TJSONValue root;
    ASSERT_TRUE(parseJSON(" \r\n\t{ \"a\" : [ 1 , 2 ] }\r\n ", root).ok);
    EXPECT_EQ(root.toJSON(false), R"({"a":[1,2]})");
}

// The root parses as an array, but operator[] on it throws because the root is no object; the
// message names the root by its empty key.
TEST(JSONFileRulesTest, RootArrayIsReadButCannotBeLookedInto)
{
    TJSONValue root;
    ASSERT_TRUE(parseJSON("[{\"Order\":[]}]", root).ok);
    EXPECT_EQ(root.kind(), TJSONKind::Array);
    EXPECT_THROW_MSG((void)root["Order"], EJSONError,
                     "Der Schl\xFCssel \"Order\" kann nicht nachgeschlagen werden: Der Wert \"\" (Liste) kann nicht "
                     "als Objekt gelesen werden.");
}

TEST(JSONFileRulesTest, FormattedOutputIndentsWithCrLf)
{
    TJSONValue root;
    ASSERT_TRUE(parseJSON(R"({"a":[1,{"b":true}],"c":{},"d":[],"e":null})", root).ok);
    // Each level is indented by two more spaces, lines end with CR LF, a colon is followed by one
    // blank, and empty containers stay "{}" or "[]" on one line.
    EXPECT_EQ(root.toJSON(true), "{\r\n  \"a\": [\r\n    1,\r\n    {\r\n      \"b\": true\r\n    }\r\n  ],\r\n"
                                 "  \"c\": {},\r\n  \"d\": [],\r\n  \"e\": null\r\n}");
    TJSONValue back;
    ASSERT_TRUE(parseJSON(root.toJSON(true), back).ok);
    EXPECT_EQ(back.toJSON(false), root.toJSON(false));
}

// Every double, including 0.1 + 0.2 and the smallest subnormal 5e-324, parses back to the
// identical value.
TEST(JSONFileRulesTest, NumbersAreWrittenSoTheyReadBackExactly)
{
    const double values[] = {0.1 + 0.2, 1.0 / 3, 19, -7.25, 1e-7, 123456789012345678.0, 5e-324};
    TJSONValue root;
    for (double v : values)
        root.add().setNumber(v);
    TJSONValue back;
    ASSERT_TRUE(parseJSON(root.toJSON(false), back).ok);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(back.item(i).asNumber(), values[i]);
    // An integral number is written without a fraction, so 19 reads as text "19".
    EXPECT_EQ(root.item(2).asText(), "19");
}

TEST(JSONFileRulesTest, EmptyValuesAreWrittenAsNull)
{
    TJSONValue root;
    (void)root["TaxRate"];
    EXPECT_EQ(root.toJSON(false), R"({"TaxRate":null})");
}

TEST(JSONFileRulesTest, DuplicateKeysAreKeptAndTheFirstIsFound)
{
    TJSONValue root;
    ASSERT_TRUE(parseJSON(R"({"a":1,"A":2})", root).ok);
    EXPECT_EQ(root["a"].asInteger(), 1);
    // Both members are kept in their order and written out again; lookup ignores case, so "a"
    // finds the first of them.
    EXPECT_EQ(root.toJSON(false), R"({"a":1,"A":2})");
}

// ---- Files and their ".~json" twins

class JSONFileTest : public ModelFileTest
{
};

TEST_F(JSONFileTest, BackupPathReplacesTheExtension)
{
    // Only the last extension is replaced, whatever it is: "self.setup.json" becomes
    // "self.setup.~json".
    EXPECT_EQ(backupPathOf("/x/setup.json"), std::filesystem::path("/x/setup.~json"));
    EXPECT_EQ(backupPathOf("/x/clp.file"), std::filesystem::path("/x/clp.~json"));
    EXPECT_EQ(backupPathOf("/x/self.setup.json"), std::filesystem::path("/x/self.setup.~json"));
}

TEST_F(JSONFileTest, SaveCreatesFoldersAndLoadReadsItBack)
{
    TJSONValue root;
    root["Name"].setText("M\xfcller \x80");
    const auto path = file("a/b/c.json");
    ASSERT_TRUE(saveJSONFile(path, root, false));
    EXPECT_EQ(readBytes(path), "{\"Name\":\"M\\u00fcller \\u20ac\"}");
    TJSONValue back;
    ASSERT_TRUE(loadJSONFile(path, back));
    EXPECT_EQ(back["Name"].asText(), "M\xfcller \x80");
}

struct TwinCase
{
    const char* name;
    // A null pointer means the file is not written at all.
    const char* file; // nullptr: missing
    const char* twin; // nullptr: missing
    bool loaded;
    const char* value; // of "v" after the load
};

void PrintTo(const TwinCase& c, std::ostream* os)
{
    *os << c.name;
}

// The twin is read only when the file exists but fails to load; a missing file returns false
// without looking at the twin, and when no source loads the root stays Empty.
const TwinCase kTwinCases[] = {
    {"GoodFileWins", R"({"v":"file"})", R"({"v":"twin"})", true, "file"},
    {"CorruptFileFallsBackToTwin", R"({"v":"fi)", R"({"v":"twin"})", true, "twin"},
    {"ByteOrderMarkFallsBackToTwin", "\xef\xbb\xbf{\"v\":\"file\"}", R"({"v":"twin"})", true, "twin"},
    {"EmptyFileFallsBackToTwin", "", R"({"v":"twin"})", true, "twin"},
    {"MissingFileDoesNotFallBack", nullptr, R"({"v":"twin"})", false, ""},
    {"CorruptFileAndCorruptTwin", "{", "[", false, ""},
    {"CorruptFileWithoutTwin", "{", nullptr, false, ""},
};

class TwinTest : public ModelFileTest, public testing::WithParamInterface<TwinCase>
{
};

TEST_P(TwinTest, LoadsTheTwinOnlyWhenTheFileExistsButFails)
{
    const TwinCase& c = GetParam();
    const auto path = file("setup.json");
    if (c.file)
        writeBytes(path, c.file);
    if (c.twin)
        writeBytes(file("setup.~json"), c.twin);
    TJSONValue root;
    // The last argument true allows falling back to the twin.
    EXPECT_EQ(loadJSONFileWithBackup(path, root, true), c.loaded);
    if (c.loaded)
        EXPECT_EQ(root["v"].asText(), c.value);
    else
        EXPECT_EQ(root.kind(), TJSONKind::Empty);
}

INSTANTIATE_TEST_SUITE_P(All, TwinTest, testing::ValuesIn(kTwinCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JSONFileTest, TwinIsNotUsedWithoutPermission)
{
    writeBytes(file("setup.json"), "{");
    writeBytes(file("setup.~json"), R"({"v":"twin"})");
    TJSONValue root;
    // With false the corrupt file alone decides the result, even though a good twin exists.
    EXPECT_FALSE(loadJSONFileWithBackup(file("setup.json"), root, false));
    EXPECT_EQ(root.kind(), TJSONKind::Empty);
}

TEST_F(JSONFileTest, CorruptTwinLoadedDirectlyEndsWithoutLooping)
{
    writeBytes(file("setup.~json"), "{");
    TJSONValue root;
    // The twin of "setup.~json" is "setup.~json" itself, so the fallback must give up after one
    // failed try rather than retry the same file again and again.
    EXPECT_FALSE(loadJSONFileWithBackup(file("setup.~json"), root, true));
}

TEST_F(JSONFileTest, FolderInPlaceOfTheFileFallsBackToTwin)
{
    // A folder at the file's path counts as a file that exists but cannot be read, so the twin is
    // used.
    std::filesystem::create_directories(file("setup.json"));
    writeBytes(file("setup.~json"), R"({"v":"twin"})");
    TJSONValue root;
    EXPECT_TRUE(loadJSONFileWithBackup(file("setup.json"), root, true));
    EXPECT_EQ(root["v"].asText(), "twin");
}

TEST_F(JSONFileTest, SaveFailureIsReported)
{
    writeBytes(file("blocker"), "x");
    TJSONValue root;
    // A regular file named "blocker" stops the folder from being created, and saveJSONFile reports
    // that by returning false rather than throwing.
    EXPECT_FALSE(saveJSONFile(file("blocker/inner.json"), root, false));
}

} // namespace
