/*
 * Tests appendInvoiceLines, normalizeParts and amountCents on orders built by OrderFixture. Each
 * position part becomes one cac:InvoiceLine block of fixed order: 28 lines in the full example, 4
 * fewer without a description and a seller item id. The tests pin unit codes, the signs of credit
 * positions and generated line ids. They also pin tax categories, net price = gross price -
 * discount in exact decimals, and the written form of quantities. Further tests check the error
 * messages for invalid parts and the cent rounding of amounts.
 */
#include "writer/invoice_lines.h"

#include <gtest/gtest.h>

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "order_fixture.h"
#include "rules/code_tables.h"
#include "support/expect_throw.h"

namespace {

// A position entry: the given members plus an item name unless one is given.
std::string part(const std::string& members)
{
    // A name given by the caller is kept, so a test can make it blank. Otherwise "Artikel" is
    // appended, and part("") gives a part with only that name.
    if (members.find("\"Description1\"") != std::string::npos)
        return "{" + members + "}";
    return "{" + members + (members.empty() ? "" : ",") + R"("Description1":"Artikel"})";
}

// The first tax code of the table, made active. Passed instead of TTaxCode{}, it makes a 0 % line
// category AE instead of Z.
TTaxCode taxFree()
{
    TTaxCode code = TaxCodes()[0];
    code.Active = 1;
    return code;
}

class InvoiceLinesTest : public OrderFixture
{
protected:
    // The default empty TTaxCode stands for an invoice with tax, as the category tests show.
    std::vector<std::string> append(const TTaxCode& taxCode = TTaxCode{})
    {
        XmlLines lines;
        appendInvoiceLines(lines, m_order, taxCode);
        return lines.toVector();
    }
    // Reads a member of a part back from the order, to see what normalizeParts changed.
    double partNumber(std::size_t index, const char* key) { return (*m_order.Parts()).item(index)[key].asNumber(); }
};

TEST_F(InvoiceLinesTest, WritesTheWholeLine)
{
    // Quantity 2 at 50 with a 10 % discount gives a net price of 45 and an allowance of 5 on the
    // base of 50. The line amount 90 comes from Total. LongText becomes the description,
    // Description1 the name, Number the seller item id, and a 19 % rate becomes category S.
    load("", {R"({"TypLine":"","Position":"1","Unit":"St\u00fcck","Quantity":2,"Price":50,"Rabatt":10,"Total":90,)"
              R"("TaxRate":19,"LongText":"Lang & gut","Description1":"Schraube <M8>","Number":"A-1"})"});

    EXPECT_EQ(append(), (std::vector<std::string>{
                            " <cac:InvoiceLine>",
                            " <cbc:ID>1</cbc:ID>",
                            " <cbc:InvoicedQuantity unitCode=\"C62\">2.00</cbc:InvoicedQuantity>",
                            " <cbc:LineExtensionAmount currencyID=\"EUR\">90.00</cbc:LineExtensionAmount>",
                            " <cac:Item>",
                            " <cbc:Description>Lang &amp; gut</cbc:Description>",
                            " <cbc:Name>Schraube &lt;M8&gt;</cbc:Name>",
                            " <cac:SellersItemIdentification>",
                            " <cbc:ID>A-1</cbc:ID>",
                            " </cac:SellersItemIdentification>",
                            " <cac:ClassifiedTaxCategory>",
                            " <cbc:ID>S</cbc:ID>",
                            " <cbc:Percent>19.00</cbc:Percent>",
                            " <cac:TaxScheme>",
                            " <cbc:ID>VAT</cbc:ID>",
                            " </cac:TaxScheme>",
                            " </cac:ClassifiedTaxCategory>",
                            " </cac:Item>",
                            " <cac:Price>",
                            " <cbc:PriceAmount currencyID=\"EUR\">45.00</cbc:PriceAmount>",
                            " <cbc:BaseQuantity unitCode=\"C62\">1</cbc:BaseQuantity>",
                            " <cac:AllowanceCharge>",
                            " <cbc:ChargeIndicator>false</cbc:ChargeIndicator>",
                            " <cbc:Amount currencyID=\"EUR\">5.00</cbc:Amount>",
                            " <cbc:BaseAmount currencyID=\"EUR\">50.00</cbc:BaseAmount>",
                            " </cac:AllowanceCharge>",
                            " </cac:Price>",
                            " </cac:InvoiceLine>",
                        }));
}

TEST_F(InvoiceLinesTest, OptionalElementsLeftOutWhenEmpty)
{
    load("", {part(R"("Position":"1","Quantity":1,"Price":3,"Total":3,"TaxRate":7)")});
    const auto lines = append();
    EXPECT_EQ(valueOf(lines, " <cbc:Description>"), "<missing>");
    EXPECT_EQ(valueOf(lines, " <cac:SellersItemIdentification>"), "<missing>");
    EXPECT_EQ(valueOf(lines, " <cbc:Amount"), "0.00"); // the price discount is written also without discount
}

struct UnitCase
{
    const char* name;
    std::string unitJson;
    std::string code;
};

void PrintTo(const UnitCase& value, std::ostream* out)
{
    *out << value.name;
}

// Unit texts are matched without regard to case, and a text containing m³ maps to MTQ. Unknown or
// empty units fall back to C62.
const UnitCase kUnitCases[] = {
    {"LowerCaseStueck", "st\\u00fcck", "C62"},
    {"Stunde", "Stunde", "HUR"},
    {"CubicMetre", "Kubikmeter m\\u00b3", "MTQ"},
    {"Unknown", "Stk", "C62"},
    {"Empty", "", "C62"},
};

class UnitCodeLineTest : public InvoiceLinesTest, public testing::WithParamInterface<UnitCase>
{
};

TEST_P(UnitCodeLineTest, QuantityAndBaseQuantityCarryTheCode)
{
    load("", {part(R"("Position":"1","Quantity":1,"Price":1,"Total":1,"Unit":")" + GetParam().unitJson + "\"")});
    const auto lines = append();
    EXPECT_EQ(lines[2], " <cbc:InvoicedQuantity unitCode=\"" + GetParam().code + "\">1.00</cbc:InvoicedQuantity>");
    // The price discount block is always written, so BaseQuantity is always the eighth line from
    // the end.
    EXPECT_EQ(lines[lines.size() - 8], " <cbc:BaseQuantity unitCode=\"" + GetParam().code + "\">1</cbc:BaseQuantity>");
}

INSTANTIATE_TEST_SUITE_P(All, UnitCodeLineTest, testing::ValuesIn(kUnitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A credit position shows a negative quantity and a positive price (a negative price is rejected by the
// XRechnung rules), however Kalmora signed it and whether or not the document was normalized.
struct CreditCase
{
    const char* name;
    std::string members;
    bool normalize;
    std::string quantity, price, discount, base, amount;
};

void PrintTo(const CreditCase& value, std::ostream* out)
{
    *out << value.name;
}

// The sign of Total decides. A negative Total gives a negative quantity and a positive price; a
// positive Total makes both positive. In the last case 12.5 % of 267.42 is 33.4275 and the net is
// 233.9925. The quantity keeps its three decimals.
const CreditCase kCreditCases[] = {
    {"SentWithNegativePrice", R"("Quantity":1,"Price":-10,"Total":-10)", true, "-1.00", "10.00", "0.00", "10.00",
     "-10.00"},
    {"SentWithNegativeQuantity", R"("Quantity":-1,"Price":10,"Total":-10)", true, "-1.00", "10.00", "0.00", "10.00",
     "-10.00"},
    {"NotNormalizedBefore", R"("Quantity":1,"Price":-10,"Total":-10)", false, "-1.00", "10.00", "0.00", "10.00",
     "-10.00"},
    {"WithDiscount", R"("Quantity":2,"Price":-50,"Rabatt":10,"Total":-90)", true, "-2.00", "45.00", "5.00", "50.00",
     "-90.00"},
    {"NegativePriceAndQuantityOfAPositiveLine", R"("Quantity":-2,"Price":-5,"Total":10)", true, "2.00", "5.00", "0.00",
     "5.00", "10.00"},
    {"NegativePriceOfAPositiveLine", R"("Quantity":2,"Price":-5,"Total":10)", true, "2.00", "5.00", "0.00", "5.00",
     "10.00"},
    {"NegativeQuantityOfAPositiveLine", R"("Quantity":-2,"Price":5,"Total":10)", true, "2.00", "5.00", "0.00", "5.00",
     "10.00"},
    {"CreditWithDiscountedFractionalQuantity", R"("Quantity":0.333,"Price":-267.42,"Rabatt":12.5,"Total":-77.92)", true,
     "-0.333", "233.9925", "33.4275", "267.42", "-77.92"},
};

class CreditLineTest : public InvoiceLinesTest, public testing::WithParamInterface<CreditCase>
{
};

TEST_P(CreditLineTest, ShowsSignInQuantity)
{
    const auto& param = GetParam();
    load("", {part(R"("Position":"1",)" + param.members)});
    // Cases with normalize false show the signs come out the same when normalizeParts did not run
    // first.
    if (param.normalize)
        normalizeParts(m_order);
    const auto lines = append();
    EXPECT_EQ(valueOf(lines, " <cbc:InvoicedQuantity"), param.quantity);
    EXPECT_EQ(valueOf(lines, " <cbc:PriceAmount"), param.price);
    EXPECT_EQ(valueOf(lines, " <cbc:Amount"), param.discount);
    EXPECT_EQ(valueOf(lines, " <cbc:BaseAmount"), param.base);
    EXPECT_EQ(valueOf(lines, " <cbc:LineExtensionAmount"), param.amount);
}

INSTANTIATE_TEST_SUITE_P(All, CreditLineTest, testing::ValuesIn(kCreditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InvoiceLinesTest, NormalizationChangesTheDocumentOnce)
{
    // Three parts: a credit position, a plain position and a text line that is not a position.
    load("", {part(R"("Position":"1","Quantity":1,"Price":-10,"Total":-10)"),
              part(R"("Position":"2","Quantity":3,"Price":4,"Total":12)"),
              part(R"("TypLine":"text","Quantity":1,"Price":-10,"Total":-10)")});

    normalizeParts(m_order);
    const auto first = append();
    EXPECT_TRUE(m_order.Document()["PartsIsNormalized"].asBoolean());
    EXPECT_EQ(partNumber(0, "Quantity"), -1);
    EXPECT_EQ(partNumber(0, "Price"), 10);
    EXPECT_EQ(partNumber(1, "Quantity"), 3);
    EXPECT_EQ(partNumber(1, "Price"), 4);
    // A non-position line is never normalized, even with a negative price.
    EXPECT_EQ(partNumber(2, "Price"), -10); // no position line: untouched

    // The second call changes neither the parts nor the written lines, because the document is
    // already marked.
    normalizeParts(m_order);
    EXPECT_EQ(partNumber(0, "Quantity"), -1);
    EXPECT_EQ(partNumber(0, "Price"), 10);
    EXPECT_EQ(append(), first);
}

TEST_F(InvoiceLinesTest, MarkedDocumentIsNotNormalizedAgain)
{
    // The document carries the mark from the start, so normalizeParts leaves the negative price
    // alone.
    loadText(R"({"NettoPrices":true,"PartsIsNormalized":true,"Order":[{"Adress":[{}],"Parts":[)" +
             part(R"("Quantity":1,"Price":-10,"Total":-10)") + "]}]}");
    normalizeParts(m_order);
    EXPECT_EQ(partNumber(0, "Price"), -10);
}

struct IdCase
{
    const char* name;
    std::vector<std::string> positions;
    std::vector<std::string> ids;
};

void PrintTo(const IdCase& value, std::ostream* out)
{
    *out << value.name;
}

// Empty positions get "auto." ids. The second empty position of "auto.1" gets auto.2, even when
// the taken id differs only in case. Blank positions count as empty. Given ids are kept as
// written, only escaped.
const IdCase kIdCases[] = {
    {"AllGenerated", {"", "", ""}, {"auto.1", "auto.2", "auto.3"}},
    {"GeneratedAfterTakenOne", {"auto.1", ""}, {"auto.1", "auto.2"}},
    {"TakenOneComparedWithoutCase", {"AUTO.1", ""}, {"AUTO.1", "auto.2"}},
    {"BlanksOnlyAreEmpty", {"  "}, {"auto.1"}},
    {"GivenKept", {"1", "1.1", "2"}, {"1", "1.1", "2"}},
    {"Escaped", {"a&b"}, {"a&amp;b"}},
};

class LineIdTest : public InvoiceLinesTest, public testing::WithParamInterface<IdCase>
{
};

TEST_P(LineIdTest, Identifiers)
{
    std::vector<std::string> parts;
    for (const auto& position : GetParam().positions)
        parts.push_back(part(R"("Position":")" + position + R"(","Total":1)"));
    load("", parts);
    const auto lines = append();
    // Without a seller item id each line has three " <cbc:ID>" elements (line, tax category and
    // tax scheme), so 3*i points to the id of line i.
    for (std::size_t i = 0; i < GetParam().ids.size(); ++i)
        EXPECT_EQ(valueOf(lines, " <cbc:ID>", 3 * i), GetParam().ids[i]);
}

INSTANTIATE_TEST_SUITE_P(All, LineIdTest, testing::ValuesIn(kIdCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ErrorCase
{
    const char* name;
    std::vector<std::string> parts;
    std::string message;
};

void PrintTo(const ErrorCase& value, std::ostream* out)
{
    *out << value.name;
}

// Positions are compared without regard to case, and the message names the later duplicate as
// written. A missing name names the generated id. "t", "text" and "-" lines are not positions,
// which leaves none. A discount over 100 % is refused. Rates with an absolute value from 0.1 up to
// below 0.5 are refused. Quantities or prices of seventeen or more integer digits are refused.
const ErrorCase kErrorCases[] = {
    {"DuplicatePosition",
     {part(R"("Position":"3")"), part(R"("Position":"4")"), part(R"("Position":"3")")},
     "Positionsnummern m\xfcssen eindeutig sein. [Doppelt:3]"},
    {"DuplicateIgnoringCase",
     {part(R"("Position":"a1")"), part(R"("Position":"A1")")},
     "Positionsnummern m\xfcssen eindeutig sein. [Doppelt:A1]"},
    {"MissingName", {R"({"Position":"7","Description1":" "})"}, "Die Artikel-Bezeichnung fehlt. [Position:7]"},
    {"MissingNameOfGeneratedId", {part(""), R"({"Total":5})"}, "Die Artikel-Bezeichnung fehlt. [Position:auto.2]"},
    {"NoPositionLine",
     {part(R"("TypLine":"t")"), part(R"("TypLine":"text")"), part(R"("TypLine":"-")")},
     "Es wurde \xfc"
     "berhaupt keine Position berechnet."},
    {"NoPartsAtAll",
     {},
     "Es wurde \xfc"
     "berhaupt keine Position berechnet."},
    {"DiscountOverHundredPercent",
     {part(R"("Position":"1","Quantity":1,"Price":10,"Rabatt":100.5,"Total":-0.05)")},
     "Ein Rabatt \xfc"
     "ber 100 % ist in einer XRechnung nicht m\xf6glich. [Position:1]"},
    {"RateAtTheTaxFreeLimit",
     {part(R"("Position":"2","Total":10,"TaxRate":0.1)")},
     "Steuers\xe4tze zwischen 0,1 % und 0,5 % sind in einer XRechnung nicht m\xf6glich. [Position:2]"},
    {"RateJustBelowHalfPercent",
     {part(R"("Total":10,"TaxRate":0.494)")},
     "Steuers\xe4tze zwischen 0,1 % und 0,5 % sind in einer XRechnung nicht m\xf6glich. [Position:auto.1]"},
    {"NegativeSmallRate",
     {part(R"("Position":"3","Total":10,"TaxRate":-0.3)")},
     "Steuers\xe4tze zwischen 0,1 % und 0,5 % sind in einer XRechnung nicht m\xf6glich. [Position:3]"},
    {"HugeQuantity",
     {part(R"("Position":"4","Quantity":1e22,"Price":0,"Total":0)")},
     "Menge zu gro\xdf f\xfcr eine XRechnung. [Position:4]"},
    {"SeventeenDigitQuantity",
     {part(R"("Position":"5","Quantity":-12345678901234567,"Price":0,"Total":0)")},
     "Menge zu gro\xdf f\xfcr eine XRechnung. [Position:5]"},
    {"HugePrice",
     {part(R"("Position":"6","Quantity":0,"Price":1e22,"Total":0)")},
     "Preis zu gro\xdf f\xfcr eine XRechnung. [Position:6]"},
};

class LineErrorTest : public InvoiceLinesTest, public testing::WithParamInterface<ErrorCase>
{
};

TEST_P(LineErrorTest, Raises)
{
    load("", GetParam().parts);
    EXPECT_THROW_MSG((void)append(), EKMError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, LineErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InvoiceLinesTest, OnlyPositionLinesAreWritten)
{
    // Only the line typed "T" is a position; "t" and "a" lines are skipped.
    load("", {part(R"("TypLine":"t","Position":"x")"), part(R"("TypLine":"T","Position":"1")"),
              part(R"("TypLine":"a","Position":"y")")});
    const auto lines = append();
    // 24 lines are exactly one block without a description and a seller item id.
    EXPECT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[1], " <cbc:ID>1</cbc:ID>");
}

struct CategoryCase
{
    const char* name;
    double rate;
    bool taxFreeInvoice;
    std::string category;
    std::string percent;
};

void PrintTo(const CategoryCase& value, std::ostream* out)
{
    *out << value.name;
}

// 0.05 % is treated as zero and gets Z, while 0.5 % is the smallest rate written as S.
const CategoryCase kCategoryCases[] = {
    {"Standard", 19, false, "S", "19.00"},
    {"LowRate", 7, false, "S", "7.00"},
    {"ZeroOnTaxedInvoice", 0, false, "Z", "0.00"},
    {"TinyRateCountsAsZero", 0.05, false, "Z", "0.00"},
    {"HalfPercentIsStandard", 0.5, false, "S", "0.50"},
    {"ZeroOnTaxFreeInvoice", 0, true, "AE", "0.00"},
};

class LineCategoryTest : public InvoiceLinesTest, public testing::WithParamInterface<CategoryCase>
{
};

TEST_P(LineCategoryTest, CategoryAndPercent)
{
    // std::to_string writes six decimals, e.g. 0.050000, which is still a valid JSON number.
    load("", {part(R"("Position":"1","Total":10,"TaxRate":)" + std::to_string(GetParam().rate))});
    const auto lines = append(GetParam().taxFreeInvoice ? taxFree() : TTaxCode{});
    // Indexes 7 and 8 hold the category and percent only because no description and no seller item
    // id come before them.
    EXPECT_EQ(lines[7], " <cbc:ID>" + GetParam().category + "</cbc:ID>");
    EXPECT_EQ(lines[8], " <cbc:Percent>" + GetParam().percent + "</cbc:Percent>");
}

INSTANTIATE_TEST_SUITE_P(All, LineCategoryTest, testing::ValuesIn(kCategoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A number as Kalmora writes it into the order document: its shortest form.
std::string jsonNumber(double value)
{
    // 32 characters hold any double that to_chars writes in its shortest form.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The net price is the gross price less the discount per unit, exact, and the written values show
// net = gross - discount exactly; values that fit two decimals are written as before.
struct PriceCase
{
    const char* name;
    double price;
    double discount;
    std::string net, allowance, gross;
};

void PrintTo(const PriceCase& value, std::ostream* out)
{
    *out << value.name;
}

// 10 % of 7.90 is 0.79, which leaves 7.11. 12.5 % gives 0.9875 and 6.9125. 33.33 % of 12.3456 is
// 4.11478848. A negative discount is a surcharge: the net 10.50 stands above the gross, with an
// allowance of -0.50. Values that fit two decimals are padded to two.
const PriceCase kPriceCases[] = {
    {"CentsStayCents", 7.9, 10, "7.11", "0.79", "7.90"},
    {"NoDiscount", 58, 0, "58.00", "0.00", "58.00"},
    {"HalfCentDiscount", 0.05, 50, "0.025", "0.025", "0.05"},
    {"TwelveAndAHalfPercent", 7.9, 12.5, "6.9125", "0.9875", "7.90"},
    {"ThirdOff", 10, 33.3333, "6.66667", "3.33333", "10.00"},
    {"FourDecimalPriceAndTwoDecimalPercent", 12.3456, 33.33, "8.23081152", "4.11478848", "12.3456"},
    // Fifteen significant digits, counted from the gross price's two integer digits.
    {"RepeatingThird", 10, 33.3333333333333, "6.6666666666667", "3.3333333333333", "10.00"},
    {"FullDiscount", 12.34, 100, "0.00", "12.34", "12.34"},
    {"GrossWithThreeDecimals", 1.239, 10, "1.1151", "0.1239", "1.239"},
    {"Surcharge", 10, -5, "10.50", "-0.50", "10.00"},
};

class LinePriceTest : public InvoiceLinesTest, public testing::WithParamInterface<PriceCase>
{
};

TEST_P(LinePriceTest, NetIsGrossMinusDiscount)
{
    // jsonNumber puts exactly the table's digits into the order. std::to_string would cut
    // 33.3333333333333 to six decimals.
    load("", {part(R"("Position":"1","Quantity":1,"Total":1,"Price":)" + jsonNumber(GetParam().price) +
                   R"(,"Rabatt":)" + jsonNumber(GetParam().discount))});
    const auto lines = append();
    EXPECT_EQ(valueOf(lines, " <cbc:PriceAmount"), GetParam().net);
    EXPECT_EQ(valueOf(lines, " <cbc:Amount"), GetParam().allowance);
    EXPECT_EQ(valueOf(lines, " <cbc:BaseAmount"), GetParam().gross);
}

INSTANTIATE_TEST_SUITE_P(All, LinePriceTest, testing::ValuesIn(kPriceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Quantities keep the decimals Kalmora holds; those that fit two decimals are written as before.
struct QuantityCase
{
    const char* name;
    std::string json;
    std::string written;
};

void PrintTo(const QuantityCase& value, std::ostream* out)
{
    *out << value.name;
}

// 1.005 keeps its three decimals and is not rounded to cents. The other cases follow the same
// rules as the decimalText table.
const QuantityCase kQuantityCases[] = {
    {"Whole", "2", "2.00"},
    {"Cents", "12.5", "12.50"},
    {"Thousand", "1000", "1000.00"},
    {"Third", "0.333", "0.333"},
    {"TwoDecimals", "35.03", "35.03"},
    {"HalfCentNotRounded", "1.005", "1.005"},
    {"BinaryNoiseDropped", "0.30000000000000004", "0.30"},
    {"SixteenDigitsAsAmounts", "1234567890123456", "1234567890123460.00"},
    {"TinyToFifteenDecimals", "0.0000000000000012", "0.000000000000001"},
};

class LineQuantityTest : public InvoiceLinesTest, public testing::WithParamInterface<QuantityCase>
{
};

TEST_P(LineQuantityTest, Written)
{
    load("", {part(R"("Position":"1","Price":1,"Total":1,"Quantity":)" + GetParam().json)});
    EXPECT_EQ(valueOf(append(), " <cbc:InvoicedQuantity"), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(All, LineQuantityTest, testing::ValuesIn(kQuantityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InvoiceLinesTest, DescriptionIsCutAfterEscaping)
{
    // 200 ampersands escape to 1000 characters, and the description keeps the first 500, i.e. 100
    // whole references.
    load("", {part(R"("Position":"1","LongText":")" + std::string(200, '&') + "\"")});
    const std::string description = valueOf(append(), " <cbc:Description>");
    EXPECT_EQ(description.size(), 500u);
    EXPECT_EQ(description.substr(0, 10), "&amp;&amp;");
}

TEST_F(InvoiceLinesTest, LongTextFileIsAppendedToTheDescription)
{
    const std::string path = writeFile("lang.rvf", "{\\rtf1 aus der Datei}");
    std::string jsonPath;
    // Backslashes are doubled so a Windows path stays valid inside the JSON string.
    for (char c : path)
        jsonPath += c == '\\' ? std::string("\\\\") : std::string(1, c);
    load("", {part(R"("Position":"1","LongText":"Kurz: ","L2":")" + jsonPath + "\"")});
    // The plain text of the RTF file named by L2 is appended right after LongText.
    EXPECT_EQ(valueOf(append(), " <cbc:Description>"), "Kurz: aus der Datei");
}

TEST_F(InvoiceLinesTest, MissingLongTextFileAddsNothing)
{
    // A file that cannot be found adds nothing and raises no error.
    load("", {part(R"("Position":"1","LongText":"Kurz","L2":"/gibt/es/nicht.rvf")")});
    EXPECT_EQ(valueOf(append(), " <cbc:Description>"), "Kurz");
}

struct CentsCase
{
    const char* name;
    long double value;
    std::int64_t cents;
};

void PrintTo(const CentsCase& value, std::ostream* out)
{
    *out << value.name;
}

const CentsCase kCentsCases[] = {
    {"Whole", 19, 1900},
    {"HalfUp", 0.125L, 13},
    {"HalfAwayFromZeroNegative", -0.125L, -13},
    {"Negative", -2, -200},
    {"Large", 1234567.891L, 123456789},
    {"TinyNegativeIsZero", -0.001L, 0},
};

class AmountCentsTest : public testing::TestWithParam<CentsCase>
{
};

TEST_P(AmountCentsTest, AsWritten)
{
    EXPECT_EQ(amountCents(GetParam().value), GetParam().cents);
}

INSTANTIATE_TEST_SUITE_P(All, AmountCentsTest, testing::ValuesIn(kCentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AmountCents, TooLargeIsAnError)
{
    // 1e30 has 31 integer digits, so the message shows its first fifteen digits and the count.
    EXPECT_THROW_MSG((void)amountCents(1e30L), EKMError,
                     "Betrag zu gro\xDF f\xFCr eine XRechnung: 100000000000000... (31 Stellen vor dem Komma)");
}

// The message quotes a short amount whole and a long one by its first digits and its length.
struct TooLargeCase
{
    const char* name;
    long double value;
    const char* message;
};
void PrintTo(const TooLargeCase& c, std::ostream* os)
{
    *os << c.name;
}

// A seventeen-digit amount is quoted whole but rounded to fifteen significant digits. Longer ones
// are quoted by fifteen digits, "..." and the digit count, with the sign kept.
const TooLargeCase kTooLargeCases[] = {
    {"SeventeenDigitsWhole", 12345678901234567.0L, "Betrag zu gro\xdf f\xfcr eine XRechnung: 12345678901234600.00"},
    {"ThreeHundredDigits", 1e299L,
     "Betrag zu gro\xdf f\xfcr eine XRechnung: 100000000000000... (300 Stellen vor dem Komma)"},
    {"NegativeKeepsItsSign", -1e40L,
     "Betrag zu gro\xdf f\xfcr eine XRechnung: -100000000000000... (41 Stellen vor dem Komma)"},
};

class AmountTooLargeTest : public testing::TestWithParam<TooLargeCase>
{
};

TEST_P(AmountTooLargeTest, QuotesTheAmountBriefly)
{
    EXPECT_THROW_MSG((void)amountCents(GetParam().value), EKMError, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, AmountTooLargeTest, testing::ValuesIn(kTooLargeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
