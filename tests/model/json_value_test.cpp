/*
 * Tests how TJSONValue reads, converts and changes stored values. Each of the four readers
 * (asText, asNumber, asInteger, asBoolean) has fixed rules for each stored kind. Key lookup
 * ignores ASCII case only, operator[] adds missing keys as Empty values while find never adds, and
 * asArray or asObject turn an Empty value into a container in place. Further tests check that
 * references to children stay valid while containers grow, that copies are deep and that
 * assignment keeps the target's key. Wrong-kind access and missing list entries throw EJSONError,
 * which is also an EKMError, with a message naming the key and the kinds.
 */
#include "model/json_value.h"

#include <cmath>
#include <string>

#include "model/json_parser.h"
#include "model_test_support.h"
#include "support/expect_throw.h"

namespace {

// A failed parse is recorded with its message and offset, but the root is still returned so the
// calling test can go on.
TJSONValue parsed(std::string_view text)
{
    TJSONValue root;
    const TJSONParseResult result = parseJSON(text, root);
    EXPECT_TRUE(result.ok) << result.message << " at " << result.offset << " in " << text;
    return root;
}

// ---- Conversions of one stored value

struct ConversionCase
{
    const char* name;
    std::string json; // the value as it stands in the file
    // The expected results of asText, asNumber, asInteger and asBoolean for that value.
    std::string text;
    double number;
    std::int64_t integer;
    bool boolean;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

// A text gives a number only when all of it, blanks around it allowed, is a decimal with point or
// comma, a sign or an exponent; "12abc", "inf", "nan" and "0x10" give 0. The integer of a text
// needs pure integer digits ("19.0" and "1e3" give 0) that fit, so "99999999999999999999" gives
// integer 0 but number 1e20. Only "true" in any case, without blanks, is a true text. Number text
// keeps 15 significant digits (0.30000000000000004 gives "0.3"); the integer of a number truncates
// (-12.9 gives -12) and saturates (1e300 gives INT64_MAX), and any nonzero number is true.
const ConversionCase kConversionCases[] = {
    {"Text", R"("abc")", "abc", 0, 0, false},
    {"TextInteger", R"("12")", "12", 12, 12, false},
    {"TextDecimalPoint", R"("19.0")", "19.0", 19, 0, false},
    {"TextDecimalComma", R"("19,5")", "19,5", 19.5, 0, false},
    {"TextBlanksAround", R"(" 12 ")", " 12 ", 12, 12, false},
    {"TextSigned", R"("-5")", "-5", -5, -5, false},
    {"TextPlusSign", R"("+5")", "+5", 5, 5, false},
    {"TextExponent", R"("1e3")", "1e3", 1000, 0, false},
    {"TextLeadingPoint", R"(".5")", ".5", 0.5, 0, false},
    {"TextTrailingGarbage", R"("12abc")", "12abc", 0, 0, false},
    {"TextInfinity", R"("inf")", "inf", 0, 0, false},
    {"TextNaN", R"("nan")", "nan", 0, 0, false},
    {"TextHex", R"("0x10")", "0x10", 0, 0, false},
    {"TextIntegerOverflow", R"("99999999999999999999")", "99999999999999999999", 1e20, 0, false},
    {"TextEmpty", R"("")", "", 0, 0, false},
    {"TextTrueUpper", R"("TRUE")", "TRUE", 0, 0, true},
    {"TextTrueMixed", R"("True")", "True", 0, 0, true},
    {"TextYes", R"("yes")", "yes", 0, 0, false},
    {"TextTrueWithBlank", R"("true ")", "true ", 0, 0, false},
    {"NumberFraction", "12.9", "12.9", 12.9, 12, true},
    {"NumberNegativeFraction", "-12.9", "-12.9", -12.9, -12, true},
    {"NumberZero", "0", "0", 0, 0, false},
    {"NumberNegativeZero", "-0", "0", 0, 0, false},
    {"NumberOne", "1", "1", 1, 1, true},
    {"NumberTenth", "0.1", "0.1", 0.1, 0, true},
    {"NumberThird", "0.33333333333333331", "0.333333333333333", 1.0 / 3, 0, true},
    {"NumberFifteenDigits", "123456789012345", "123456789012345", 123456789012345.0, 123456789012345, true},
    {"NumberSumOfTenths", "0.30000000000000004", "0.3", 0.30000000000000004, 0, true},
    {"NumberExponent", "1.5E2", "150", 150, 150, true},
    {"NumberHuge", "1e300", "1e+300", 1e300, INT64_MAX, true},
    {"BooleanTrue", "true", "true", 1, 1, true},
    {"BooleanFalse", "false", "false", 0, 0, false},
    {"Null", "null", "", 0, 0, false},
};

class ConversionTest : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConversionTest, ConvertsByTheAccessRules)
{
    const ConversionCase& c = GetParam();
    TJSONValue root = parsed("{\"v\":" + c.json + "}");
    TJSONValue& v = root["v"];
    EXPECT_EQ(v.asText(), c.text);
    EXPECT_DOUBLE_EQ(v.asNumber(), c.number);
    EXPECT_EQ(v.asInteger(), c.integer);
    EXPECT_EQ(v.asBoolean(), c.boolean);
    // None of the four reads adds a member to the root.
    EXPECT_EQ(root.count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, ConversionTest, testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JSONValueTest, MissingKeyIsAddedEmptyAndReadsAsNothing)
{
    TJSONValue root = parsed(R"({"a":1})");
    // The missing key is appended as the last child, an Empty value carrying that name, and reads
    // give "", 0 and false.
    TJSONValue& added = root["TaxRate"];
    EXPECT_EQ(added.kind(), TJSONKind::Empty);
    EXPECT_EQ(added.name(), "TaxRate");
    EXPECT_EQ(added.asText(), "");
    EXPECT_EQ(added.asNumber(), 0);
    EXPECT_EQ(added.asInteger(), 0);
    EXPECT_FALSE(added.asBoolean());
    ASSERT_EQ(root.count(), 2u);
    EXPECT_EQ(&root.child(1), &added);
}

TEST(JSONValueTest, LookupIgnoresAsciiCaseOnly)
{
    TJSONValue root = parsed(R"({"adresssmart":"Smart","\u00e4b":"lower"})");
    EXPECT_EQ(root["AdressSmart"].asText(), "Smart");
    EXPECT_EQ(root["ADRESSSMART"].asText(), "Smart");
    EXPECT_EQ(root["\xe4"
                   "b"]
                  .asText(),
              "lower");
    // A key that differs only in a byte above 0x7F does not match, and find reports that with
    // nullptr instead of adding a member, so the count stays 2.
    EXPECT_EQ(root.find("\xc4"
                        "B"),
              nullptr); // letters beyond ASCII keep their case
    EXPECT_EQ(root.count(), 2u);
}

TEST(JSONValueTest, KeysWithPointsAreNeverPaths)
{
    TJSONValue root = parsed(R"({"Setup.TaxH":19,"Setup":{"TaxH":7}})");
    // A point is part of the key, never a path separator; operator[] on "Skonto.Proz" adds that
    // whole key, so "Skonto" still does not exist afterwards.
    EXPECT_EQ(root["setup.taxh"].asNumber(), 19);
    EXPECT_EQ(root["Setup"]["TaxH"].asNumber(), 7);
    EXPECT_EQ(root.find("Skonto.Proz"), nullptr);
    EXPECT_EQ(root["Skonto.Proz"].asNumber(), 0);
    EXPECT_EQ(root.find("Skonto"), nullptr);
}

TEST(JSONValueTest, EmptyValueBecomesObjectOrArrayInPlace)
{
    TJSONValue root;
    // The converted value is the same object as the stored child, so the returned reference stays
    // usable.
    TJSONValue& list = root["Parts"].asArray();
    EXPECT_EQ(list.kind(), TJSONKind::Array);
    EXPECT_EQ(&list, root.find("Parts"));
    TJSONValue& object = root["Order"].asObject();
    EXPECT_EQ(object.kind(), TJSONKind::Object);
    root["Deep"]["Er"].setInteger(3); // an empty value looked into becomes an object
    EXPECT_EQ(root.toJSON(false), R"({"Parts":[],"Order":{},"Deep":{"Er":3}})");
}

TEST(JSONValueTest, WritingAValueChangesItsKind)
{
    TJSONValue root = parsed(R"({"a":{"x":1},"b":[1,2],"c":"t"})");
    // A setter replaces the kind outright, and the children of a former object are dropped.
    root["a"].setText("now text");
    root["b"].setNumber(2.5);
    root["c"].setBoolean(true);
    EXPECT_EQ(root["a"].kind(), TJSONKind::Text);
    EXPECT_EQ(root["a"].count(), 0u);
    EXPECT_EQ(root["b"].kind(), TJSONKind::Number);
    EXPECT_EQ(root["c"].kind(), TJSONKind::Boolean);
    EXPECT_EQ(root.toJSON(false), R"({"a":"now text","b":2.5,"c":true})");
}

TEST(JSONValueTest, ChildrenKeepTheirAddressesWhileKeysAreAdded)
{
    TJSONValue root;
    // add() on an Empty value makes it an array and returns the new element.
    TJSONValue& order = root["Order"].add();
    TJSONValue& parts = order["Parts"].asArray();
    TJSONValue& first = parts.add();
    // 2000 new siblings are added at three levels, and each earlier reference must still point at
    // the same child.
    for (int i = 0; i < 2000; ++i) {
        root["k" + std::to_string(i)].setInteger(i);
        order["k" + std::to_string(i)].setInteger(i);
        parts.add();
    }
    EXPECT_EQ(&root["Order"].item(0), &order);
    EXPECT_EQ(&order["Parts"], &parts);
    EXPECT_EQ(&parts.item(0), &first);
}

TEST(JSONValueTest, ParsedChildrenKeepTheirAddressesWhenTheirParentGrows)
{
    // A parsed container holds exactly its children; what is added later goes elsewhere, nothing moves.
    TJSONValue root = parsed(R"({"Order":[{"Adress":[{"Town":"Berlin"}],"Parts":[{"TaxRate":19}],"ID":7}]})");
    TJSONValue& order = root["Order"].item(0);
    TJSONValue& adress = order["Adress"].item(0);
    TJSONValue& parts = order["Parts"];
    TJSONValue& id = order["ID"];
    for (int i = 0; i < 500; ++i) {
        order["k" + std::to_string(i)].setText(std::string(static_cast<std::size_t>(i % 20), 'x'));
        parts.add().setInteger(i);
    }
    EXPECT_EQ(&root["Order"].item(0), &order);
    EXPECT_EQ(&order["adress"].item(0), &adress);
    EXPECT_EQ(&order["PARTS"], &parts);
    EXPECT_EQ(id.asInteger(), 7);
    EXPECT_EQ(adress["Town"].asText(), "Berlin");
    // 503 is the 3 parsed members plus the 500 added keys; 501 is the one parsed part plus the 500
    // added ones, the last of which holds i = 499.
    EXPECT_EQ(order.count(), 503u);
    EXPECT_EQ(parts.count(), 501u);
    EXPECT_EQ(parts.item(500).asInteger(), 499);
    EXPECT_EQ(order.child(502).name(), "k499");

    // A copy, a removal from the middle and the text of the grown document agree with a fresh parse.
    TJSONValue copy = root;
    EXPECT_TRUE(copy["Order"].item(0).remove("k250"));
    EXPECT_EQ(copy["Order"].item(0).count(), 502u);
    EXPECT_EQ(copy["Order"].item(0).find("k250"), nullptr);
    EXPECT_EQ(copy["Order"].item(0)["k251"].asText(), std::string(11, 'x'));
    EXPECT_EQ(parsed(copy.toJSON(false)).toJSON(true), copy.toJSON(true));
    EXPECT_NE(root["Order"].item(0).find("k250"), nullptr);
}

TEST(JSONValueTest, TextsOfEveryLengthAndByteSurvive)
{
    // Each length is used both directly and in a round trip through the written text and a copy.
    for (std::size_t length : {0u, 1u, 6u, 7u, 8u, 9u, 300u}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>((i * 37 + length) & 0xFF); // NUL and high bytes included
        SCOPED_TRACE(length);
        TJSONValue value;
        value["t"].setText(text);
        EXPECT_EQ(value["t"].asText(), text);
        EXPECT_EQ(parsed(value.toJSON(false))["t"].asText(), text);
        TJSONValue copy = value;
        value["t"].setNumber(1);
        // The copy made before setNumber keeps the old text, so texts are not shared between
        // copies.
        EXPECT_EQ(copy["t"].asText(), text);
    }
}

TEST(JSONValueTest, CopiesAreDeepAndAssignmentKeepsTheKey)
{
    TJSONValue root = parsed(R"({"a":{"x":[1,"two"]},"b":1})");
    TJSONValue copy = root;
    copy["a"]["x"].item(0).setText("changed");
    EXPECT_EQ(root["a"]["x"].item(0).asNumber(), 1);
    // Assigning copies only the value; the assigned-to member keeps its key and its place.
    root["b"] = root["a"]; // assigned from a sibling: the key stays "b"
    EXPECT_EQ(root.toJSON(false), R"({"a":{"x":[1,"two"]},"b":{"x":[1,"two"]}})");
    // The source is read out before the target is overwritten, so "a" ends up holding its own
    // former "x" array.
    root["a"] = root["a"]["x"]; // assigned from its own descendant
    EXPECT_EQ(root.toJSON(false), R"({"a":[1,"two"],"b":{"x":[1,"two"]}})");
}

TEST(JSONValueTest, RemoveDropsTheMemberIgnoringCase)
{
    TJSONValue root = parsed(R"({"a":1,"B":2})");
    // Removal matches keys ignoring case, and it returns false once the key is gone.
    EXPECT_TRUE(root.remove("b"));
    EXPECT_FALSE(root.remove("b"));
    EXPECT_EQ(root.toJSON(false), R"({"a":1})");
}

// ---- Errors of the access rules

struct ErrorCase
{
    const char* name;
    std::string json;
    // Performs the access that is expected to throw.
    void (*access)(TJSONValue& root);
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each message quotes the value's key (or "" for the root) and kind; reading as a number or as an
// integer share one message. A lookup in a non-object wraps the asObject message with the
// looked-up key, and a missing entry names the index and the list's size. A stored null is no
// Empty value, so unlike in EmptyValueBecomesObjectOrArrayInPlace asObject throws for it.
const ErrorCase kErrorCases[] = {
    {"ObjectToText", R"({"Order":{}})", [](TJSONValue& r) { (void)r["Order"].asText(); },
     R"(Der Wert "Order" (Objekt) kann nicht als Text gelesen werden.)"},
    {"ArrayToNumber", R"({"Parts":[]})", [](TJSONValue& r) { (void)r["Parts"].asNumber(); },
     R"(Der Wert "Parts" (Liste) kann nicht als Zahl gelesen werden.)"},
    {"ArrayToInteger", R"({"Parts":[]})", [](TJSONValue& r) { (void)r["Parts"].asInteger(); },
     R"(Der Wert "Parts" (Liste) kann nicht als Zahl gelesen werden.)"},
    {"ObjectToBoolean", R"({"Order":{}})", [](TJSONValue& r) { (void)r["Order"].asBoolean(); },
     R"(Der Wert "Order" (Objekt) kann nicht als Wahrheitswert gelesen werden.)"},
    {"TextToArray", R"({"Order":"x"})", [](TJSONValue& r) { (void)r["Order"].asArray(); },
     R"(Der Wert "Order" (Text) kann nicht als Liste gelesen werden.)"},
    {"NullToObject", R"({"Adress":null})", [](TJSONValue& r) { (void)r["Adress"].asObject(); },
     R"(Der Wert "Adress" (null) kann nicht als Objekt gelesen werden.)"},
    {"ArrayToObject", R"({"Order":[]})", [](TJSONValue& r) { (void)r["Order"].asObject(); },
     R"(Der Wert "Order" (Liste) kann nicht als Objekt gelesen werden.)"},
    {"NumberLookedInto", R"({"ID":12})", [](TJSONValue& r) { (void)r["ID"]["x"]; },
     "Der Schl\xfc"
     "ssel \"x\" kann nicht nachgeschlagen werden: Der Wert \"ID\" (Zahl) kann nicht als Objekt gelesen werden."},
    {"LookupInRootArray", R"([{"Order":[]}])", [](TJSONValue& r) { (void)r["Order"]; },
     "Der Schl\xfc"
     "ssel \"Order\" kann nicht nachgeschlagen werden: Der Wert \"\" (Liste) kann nicht als Objekt gelesen werden."},
    {"ElementOfEmptyArray", R"({"Order":[]})", [](TJSONValue& r) { (void)r["Order"].asArray().item(0); },
     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xe4"
     "gen."},
    {"ElementBeyondEnd", R"({"Order":[1,2]})", [](TJSONValue& r) { (void)r["Order"].item(2); },
     "Eintrag 2 fehlt in der Liste \"Order\" mit 2 Eintr\xe4"
     "gen."},
    {"ElementOfObject", R"({"Order":{}})", [](TJSONValue& r) { (void)r["Order"].item(0); },
     R"(Der Wert "Order" (Objekt) kann nicht als Liste gelesen werden.)"},
    {"AddToText", R"({"Parts":"x"})", [](TJSONValue& r) { (void)r["Parts"].add(); },
     R"(Der Wert "Parts" (Text) kann nicht als Liste gelesen werden.)"},
};

class AccessErrorTest : public testing::TestWithParam<ErrorCase>
{
};

TEST_P(AccessErrorTest, RaisesNamingKeyAndKinds)
{
    TJSONValue root = parsed(GetParam().json);
    // EXPECT_THROW_MSG checks both the exception type and its exact message.
    EXPECT_THROW_MSG(GetParam().access(root), EJSONError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, AccessErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JSONValueTest, ErrorsAreSystemErrors)
{
    TJSONValue root = parsed(R"({"Order":{}})");
    // The same error can be caught as EKMError, with the message unchanged.
    EXPECT_THROW_MSG((void)root["Order"].asText(), EKMError,
                     "Der Wert \"Order\" (Objekt) kann nicht als Text gelesen werden.");
}

TEST(JSONValueTest, ConstAccessNeverAdds)
{
    // Through a const value, find matches keys ignoring case and returns nullptr for missing keys,
    // and item out of range still throws; nothing is added, so the count stays 1.
    const TJSONValue root = parsed(R"({"a":[1]})");
    EXPECT_EQ(root.find("b"), nullptr);
    EXPECT_EQ(root.find("A")->item(0).asInteger(), 1);
    EXPECT_THROW_MSG((void)root.find("a")->item(1), EJSONError,
                     "Eintrag 1 fehlt in der Liste \"a\" mit 1 Eintr\xE4gen.");
    EXPECT_EQ(root.count(), 1u);
}

} // namespace
