/*
 * Tests the code lookups: unitCodeOf turns a unit name into a unit code, while CountryCode and
 * OwnCountryCode turn a country name or code into a two-letter code, each falling back to a
 * default when nothing matches. Two tests read the official code lists out of the conformance
 * rules beside the source tree and check that every code the lookups produce is on them, skipping
 * when that file is absent. The last fixture writes a small order document and checks how
 * exemptionChoice picks a tax exemption code from the position rates and a choice text.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "model/kmjson_object.h"
#include "rules/code_tables.h"
#include "support/scratch_folder.h"

namespace {

struct CodeCase
{
    const char* name;
    std::string in;
    std::string code;
};
// gtest finds this overload by argument lookup and prints only the case name when a parameter
// appears in a failure.
void PrintTo(const CodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The unit name must match a whole entry, ignoring ASCII case; a prefix, a trailing blank, an
// unknown abbreviation or the empty string falls back to C62. "ml" alone is unknown although
// "Millimeter ml" maps, while the single letter "m" is an entry of its own.
const CodeCase kUnitCases[] = {
    {"piece",
     "St\xfc"
     "ck",
     "C62"},
    {"piece_short", "St.", "C62"},
    {"crate_upper_case", "KISTE", "XCS"},
    {"bottle", "Flasche", "XBO"},
    {"hour_lower_case", "stunde", "HUR"},
    {"lump_sum", "Pauschale", "LS"},
    {"percent", "Prozent", "P1"},
    {"square_metre", "Quadratmeter m\xb2", "MTK"},
    {"cubic_metre", "Kubikmeter m\xb3", "MTQ"},
    {"metre_whole_name", "Meter lfm", "MTR"},
    {"metre_letter", "m", "MTR"},
    {"millimetre_whole_name", "Millimeter ml", "MMT"},
    {"ml_alone_unknown", "ml", "C62"},
    {"pairs_as_pair", "Anzahl von Paaren", "PR"},
    {"pallet", "Palette", "XPX"},
    {"kilowatt_hour", "Kilowattstunde", "KWH"},
    {"stk_unknown", "Stk", "C62"},
    {"empty", "", "C62"},
    {"prefix_is_no_match", "Stun", "C62"},
    {"blank_padded_is_no_match", "Tag ", "C62"},
};

class UnitCodeTest : public testing::TestWithParam<CodeCase>
{
};

TEST_P(UnitCodeTest, MapsTheName)
{
    EXPECT_EQ(unitCodeOf(GetParam().in), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(All, UnitCodeTest, testing::ValuesIn(kUnitCases),
                         [](const auto& i) { return std::string(i.param.name); });

// CountryCode takes a two- or three-letter code in any case, or a fragment of a row name: the
// first row whose name contains the input wins unless some row's name equals it. Both cases of an
// umlaut spelling match, withdrawn names map to their successor codes, UK maps to GB, and unknown
// or empty input gives DE.
const CodeCase kCountryCases[] = {
    {"code_lower_case", "at", "AT"},
    {"code_germany", "de", "DE"},
    {"first_name_containing", "Nieder", "NL"},
    {"samoa", "Samoa", "WS"},
    {"american_samoa", "Amerikanisch-Samoa", "AS"},
    {"american_samoa_code", "as", "AS"},
    {"liechtenstein_first_row", "Liechtenstein", "LI"},
    {"liechtenstein_three_letter_code", "LIE", "LI"},
    {"empty", "", "DE"},
    {"umlaut_name", "\xd6sterreich", "AT"},
    {"umlaut_name_upper_case", "\xd6STERREICH", "AT"},
    {"unknown_name", "Bundesrepublik", "DE"},
    {"germany_english", "Germany", "DE"},
    {"congo_democratic", "Demokratische", "CD"},
    {"equal_name_beats_earlier_containing_row", "Island", "IS"},
    {"equal_name_guinea", "Guinea", "GN"},
    {"great_britain_is_gb",
     "Gro\xdf"
     "britannien",
     "GB"},
    {"uk_code_is_gb", "UK", "GB"},
    {"yugoslavia_successor", "Jugoslawien", "RS"},
    {"antilles_successor", "Niederl\xe4ndische Antillen", "CW"},
    {"timor_current_code", "Timor", "TL"},
    {"unknown_code", "QQ", "DE"},
};

class CountryCodeTest : public testing::TestWithParam<CodeCase>
{
};

TEST_P(CountryCodeTest, MapsNameOrCode)
{
    EXPECT_EQ(CountryCode(GetParam().in), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(All, CountryCodeTest, testing::ValuesIn(kCountryCases),
                         [](const auto& i) { return std::string(i.param.name); });

// OwnCountryCode matches the other way round: the input may contain a row name, so text around a
// name still matches, and a row whose name equals the input beats an earlier row whose name is
// contained in it. Unknown or empty input gives DE, and the code of a withdrawn row yields its
// current code.
const CodeCase kOwnCountryCases[] = {
    {"name", "Deutschland", "DE"},
    {"input_contains_name", "Bundesrepublik Deutschland", "DE"},
    {"english_only_by_default", "Germany", "DE"},
    {"code", "at", "AT"},
    {"contains_umlaut_name", "Republik \xd6sterreich", "AT"},
    {"equal_name_beats_earlier_contained_row", "Nigeria", "NG"},
    {"equal_name_dominican_republic", "Dominikanische Republik", "DO"},
    {"unknown", "xx", "DE"},
    {"empty", "", "DE"},
    {"great_britain_uk_row",
     "Gro\xdf"
     "britannien (UK)",
     "GB"},
    {"code_of_withdrawn_row", "TP", "TL"},
};

class OwnCountryCodeTest : public testing::TestWithParam<CodeCase>
{
};

TEST_P(OwnCountryCodeTest, MapsNameOrCode)
{
    EXPECT_EQ(OwnCountryCode(GetParam().in), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(All, OwnCountryCodeTest, testing::ValuesIn(kOwnCountryCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(CountryTableTest, HoldsTheRowsInOrder)
{
    // Row order matters because the first matching row wins; the German name sits directly before
    // the English one.
    const auto& rows = Countries();
    EXPECT_STREQ(rows.front().Name, "Afghanistan");
    EXPECT_STREQ(rows.back().Name, "Zypern");
    EXPECT_STREQ(rows[42].Name, "Deutschland");
    EXPECT_STREQ(rows[43].Name, "Germany");
}

TEST(CountryTableTest, LookupsAlwaysGiveTwoUpperCaseLetters)
{
    // A fixed seed keeps the random inputs identical on every run.
    std::mt19937 random(7);
    const std::string alphabet = "abDE \xe4\xdf-.()";
    for (int round = 0; round < 2000; ++round) {
        std::string input;
        // Lengths run from 0 to 7, so the empty string is among the inputs.
        for (std::size_t i = random() % 8; i > 0; --i)
            input += alphabet[random() % alphabet.size()];
        // Whatever the bytes, both lookups must return exactly two upper-case ASCII letters, the
        // fallback included.
        for (const std::string& code : {CountryCode(input), OwnCountryCode(input)}) {
            ASSERT_EQ(code.size(), 2u) << input;
            ASSERT_TRUE(code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z') << input;
        }
    }
}

// The list of one rule of the official invoice rules, as the blank-separated codes it tests against.
std::set<std::string> officialCodeList(const std::string& ruleId, const std::string& firstCodes)
{
    // XR_SOURCE_DIR must be defined when compiling; the rules file is looked for in a shared
    // folder beside that directory.
    const std::filesystem::path rules = std::filesystem::path(XR_SOURCE_DIR) / ".." / "shared" / "conformance" /
                                        "rules" / "en16931" / "EN16931-UBL-validation.xslt";
    std::ifstream in(rules, std::ios::binary);
    // Every failure returns an empty set, which the callers treat as a reason to skip rather than
    // to fail.
    if (!in)
        return {};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The rule is found by its id attribute, and its code list stands before that attribute in the
    // file.
    const std::size_t rule = text.find("<xsl:attribute name=\"id\">" + ruleId + "</xsl:attribute>");
    if (rule == std::string::npos)
        return {};
    // Searching backwards from the rule for a quote, a blank and the first codes finds the start
    // of the quoted list; the first codes must be those the list begins with, for example "1A AD"
    // for countries.
    const std::size_t list = text.rfind("' " + firstCodes, rule);
    if (list == std::string::npos)
        return {};
    const std::size_t end = text.find('\'', list + 1);
    // The substring starts at the blank after the quote and ends before the closing quote; reading
    // with >> splits it on whitespace into single codes.
    std::istringstream codes(text.substr(list + 1, end - list - 1));
    std::set<std::string> result;
    for (std::string code; codes >> code;)
        result.insert(code);
    return result;
}

TEST(OfficialCodeListTest, EveryCountryRowGivesAnAcceptedCode)
{
    const std::set<std::string> accepted = officialCodeList("BR-CL-14", "1A AD");
    if (accepted.empty())
        GTEST_SKIP() << "official rules not found";
    // A code that only one of the lists holds confirms that the country list was read and not
    // another list with the same start.
    EXPECT_FALSE(accepted.count("UK")) << "the list read is the country code list";
    EXPECT_TRUE(accepted.count("GB"));
    for (const TCountryRow& row : Countries()) {
        // Each row is checked three ways: its name through both lookups and its code through
        // CountryCode.
        EXPECT_TRUE(accepted.count(CountryCode(row.Name))) << row.Name << " -> " << CountryCode(row.Name);
        EXPECT_TRUE(accepted.count(OwnCountryCode(row.Name))) << row.Name << " -> " << OwnCountryCode(row.Name);
        EXPECT_TRUE(accepted.count(CountryCode(row.Code))) << row.Code;
    }
}

TEST(OfficialCodeListTest, EveryUnitNameGivesAnAcceptedCode)
{
    const std::set<std::string> accepted = officialCodeList("BR-CL-23", "10 11");
    if (accepted.empty())
        GTEST_SKIP() << "official rules not found";
    // One code that must be absent and one that must be present confirm the unit list was read.
    EXPECT_FALSE(accepted.count("NPR")) << "the list read is the unit code list";
    EXPECT_TRUE(accepted.count("C62"));
    // The names include some not covered by the unit cases above; the C62 fallback has to be an
    // accepted code as well.
    const char* const names[] = {"St\xfc"
                                 "ck",
                                 "St.",
                                 "St",
                                 "Tag",
                                 "Teile",
                                 "Stunde",
                                 "Kilogramm",
                                 "Kilometer",
                                 "Kilowattstunde",
                                 "Pauschale",
                                 "Liter",
                                 "Minute",
                                 "Quadratmillimeter",
                                 "Millimeter ml",
                                 "Quadratmeter m\xb2",
                                 "Kubikmeter m\xb3",
                                 "Meter lfm",
                                 "M",
                                 "Anzahl von Artikeln",
                                 "Anzahl von Paaren",
                                 "Prozent",
                                 "Satz",
                                 "Tonne",
                                 "Woche",
                                 "Flasche",
                                 "Gros",
                                 "Kiste",
                                 "Palette"};
    for (const char* name : names)
        EXPECT_TRUE(accepted.count(unitCodeOf(name))) << name << " -> " << unitCodeOf(name);
}

TEST(TaxCodeTest, ReasonItemsForTheEditor)
{
    // The editor items end with the code in brackets; exemptionChoice reads such a bracketed
    // marker back from the chosen text.
    const std::vector<std::string> items = exemptionReasonItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], "Reverse Charge \xa7 13b UstG [AE]");
    EXPECT_EQ(items[1], "Innergemeinschaftliche Lieferung [K]");
}

// An order document with position lines at the given tax rates (and a text line at 19 %, which never counts).
class ExemptionChoiceTest : public testing::Test
{
protected:
    // Each call truncates and rewrites the same file and reloads the fixture's object, so the
    // returned reference always reflects the rates of the latest call.
    TKMJSONObject& order(const std::string& rates)
    {
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out << R"({"NettoPrices": true, "Order": [{"Adress": [{"Company": "X"}], "Parts": [)"
            << R"({"TypLine": "t", "Description1": "Text", "TaxRate": 19})" << rates << "]}]}";
        out.close();
        m_order.Load(m_file, false);
        return m_order;
    }
    // m_scratch is declared before m_file, so the scratch folder exists when the file path is
    // built from it.
    ScratchFolder m_scratch;
    std::filesystem::path m_file = m_scratch.path() / "order.json";
    TKMJSONObject m_order;
};

std::string position(const char* rate)
{
    // The fragment begins with a comma so it can follow the text line directly inside the Parts
    // array.
    return std::string(R"(, {"TypLine": "p", "Description1": "Ware", "TaxRate": )") + rate + "}";
}

TEST_F(ExemptionChoiceTest, TaxFreeWithoutChoiceIsReverseCharge)
{
    // All positions at rate 0 and no marker in the choice give the first item, reverse charge,
    // which needs the buyer VAT identifier but no delivery.
    const TTaxCode choice = exemptionChoice(order(position("0") + position("0")), "");
    EXPECT_EQ(choice.Code, "AE");
    EXPECT_EQ(choice.Reason, "Reverse Charge \xa7 13b UstG");
    EXPECT_EQ(choice.NeedsBuyerVatId, 1);
    EXPECT_EQ(choice.NeedsDelivery, 0);
    EXPECT_EQ(choice.Index, 0);
    EXPECT_EQ(choice.Active, 1);
}

TEST_F(ExemptionChoiceTest, IntraCommunitySupplyNeedsDelivery)
{
    // The intra-community item is index 1 and needs both the buyer VAT identifier and a delivery.
    const TTaxCode choice = exemptionChoice(order(position("0")), "Innergemeinschaftliche Lieferung [K]");
    EXPECT_EQ(choice.Code, "K");
    EXPECT_EQ(choice.Reason, "Innergemeinschaftliche Lieferung");
    EXPECT_EQ(choice.NeedsBuyerVatId, 1);
    EXPECT_EQ(choice.NeedsDelivery, 1);
    EXPECT_EQ(choice.Index, 1);
    EXPECT_EQ(choice.Active, 1);
}

TEST_F(ExemptionChoiceTest, MarkerIsCaseSensitiveAndTheLastMatchWins)
{
    // A lower-case marker is not recognised, so the default applies; with two markers the later
    // one decides.
    EXPECT_EQ(exemptionChoice(order(position("0")), "[k]").Code, "AE");
    EXPECT_EQ(exemptionChoice(order(position("0")), "[K] [AE]").Code, "K");
}

TEST_F(ExemptionChoiceTest, OneTaxedPositionMakesTheInvoiceTaxed)
{
    // One position above the threshold makes the whole invoice taxed: code Z with no reason, no
    // requirements and Active 0, whatever the choice says.
    const TTaxCode choice = exemptionChoice(order(position("0") + position("7")), "[K]");
    EXPECT_EQ(choice.Code, "Z");
    EXPECT_EQ(choice.Reason, "");
    EXPECT_EQ(choice.NeedsBuyerVatId, 0);
    EXPECT_EQ(choice.NeedsDelivery, 0);
    EXPECT_EQ(choice.Active, 0);
}

TEST_F(ExemptionChoiceTest, RateThresholdIsAboveOneTenth)
{
    // The absolute rate is compared with one tenth: 0.1 still counts as tax free, 0.11 does not,
    // and -19 becomes 19 and counts as taxed.
    EXPECT_EQ(exemptionChoice(order(position("0.1")), "").Active, 1);
    EXPECT_EQ(exemptionChoice(order(position("0.11")), "").Active, 0);
    EXPECT_EQ(exemptionChoice(order(position("-19")), "").Active, 0) << "absolute rate";
}

TEST_F(ExemptionChoiceTest, TextLinesDoNotCount)
{
    // With only the text line the order has no taxed position, so the default exemption applies.
    EXPECT_EQ(exemptionChoice(order(""), "").Code, "AE");
}

} // namespace
