/*
 * Tests an order document loaded from a JSON file. After Load it must expose the first Order
 * entry, that entry's first Adress entry and its Parts list, plus a caption built from PrintName,
 * PrintUID and the address's adresssmart text. The fixture writes text into a scratch file and
 * loads it, so each test checks what Load, IsValid, Order, Adress, Parts and DisplayText report
 * afterwards. Broken inputs are parameter cases that first load a good order, then overwrite the
 * file and expect an exact error text and the same invalid state as a fresh object. Further cases
 * cover the file size limit, the .~json twin read when the main file is corrupt, and
 * IsPositionLine's rule on the TypLine text.
 */
#include "model/kmjson_object.h"

#include <string>

#include "model/json_file.h"
#include "model_test_support.h"
#include "support/expect_throw.h"

namespace {

// Holds one TKMJSONObject per test. Its helpers always reuse the file name order.json, so a second
// loadText in one test overwrites the first file and reloads the same object.
class OrderDocumentTest : public ModelFileTest
{
protected:
    // Loads the text as an order file through the public Load.
    void loadText(const std::string& text)
    {
        writeBytes(file("order.json"), text);
        // Passing true lets the .~json twin stand in when this file cannot be read, which
        // CorruptOrderWithIntactTwinLoadsTheTwin relies on.
        m_object.Load(file("order.json"), true);
    }
    // The state every failure path must return to: all three references null and the fixed
    // caption, so no pointer from an earlier good load survives.
    void expectInvalid() const
    {
        EXPECT_FALSE(m_object.IsValid());
        EXPECT_EQ(m_object.Order(), nullptr);
        EXPECT_EQ(m_object.Adress(), nullptr);
        EXPECT_EQ(m_object.Parts(), nullptr);
        EXPECT_EQ(m_object.DisplayText(), "Invalid JSON Data");
    }

    TKMJSONObject m_object;
};

// Smallest order that loads as valid: one Order entry with one Adress entry. Its caption is
// PrintName, PrintUID and adresssmart joined by single blanks.
const std::string kMinimalOrder =
    R"({"Order":[{"ID":12,"PrintName":"Rechnung","PrintUID":"-1","Adress":[{"adresssmart":"Meier, Berlin"}],"Parts":[]}]})";

TEST_F(OrderDocumentTest, StartsEmptyAndInvalid)
{
    expectInvalid();
    EXPECT_EQ(m_object.Document().kind(), TJSONKind::Empty);
}

TEST_F(OrderDocumentTest, MinimalOrderLoadsValidWithCaption)
{
    loadText(kMinimalOrder);
    ASSERT_TRUE(m_object.IsValid());
    EXPECT_EQ(m_object.DisplayText(), "Rechnung -1 Meier, Berlin");
    EXPECT_EQ((*m_object.Order())["ID"].asInteger(), 12);
    EXPECT_EQ(m_object.Parts()->count(), 0u);
    // Order() must point into the held document rather than at a copy of the entry.
    EXPECT_EQ(m_object.Order(), &m_object.Document()["Order"].item(0));
}

TEST_F(OrderDocumentTest, CaptionReadsAdressSmartInAnyCase)
{
    // The key differs from kMinimalOrder only in letter case, so the caption lookup must ignore
    // case for this key.
    loadText(R"({"Order":[{"PrintName":"R","PrintUID":"7","Adress":[{"AdressSmart":"Smart"}],"Parts":[]}]})");
    EXPECT_EQ(m_object.DisplayText(), "R 7 Smart");
}

TEST_F(OrderDocumentTest, MissingPartsBecomeAnEmptyArray)
{
    // With no Parts key, Parts() still returns an empty array. The caption joins three empty texts
    // with two blanks, which gives two spaces.
    loadText(R"({"Order":[{"Adress":[{}]}]})");
    ASSERT_TRUE(m_object.IsValid());
    EXPECT_EQ(m_object.Parts()->kind(), TJSONKind::Array);
    EXPECT_EQ(m_object.Parts()->count(), 0u);
    EXPECT_EQ(m_object.DisplayText(), "  ");
}

TEST_F(OrderDocumentTest, SampleOrderFromKalmora)
{
    // Reads a fixed sample from the test data folder with a dotted key under Order, a top-level
    // NettoPrices flag and at least four Parts entries.
    m_object.Load(std::filesystem::path(XR_TEST_DATA_DIR) / "order_small.json", true);
    ASSERT_TRUE(m_object.IsValid());
    EXPECT_EQ(m_object.DisplayText(), "Rechnung 2024-0017 M\xfcller GmbH, Hauptstra\xdf"
                                      "e 1, 12345 Berlin");
    TJSONValue& order = *m_object.Order();
    EXPECT_EQ(order["setup.taxh"].asNumber(), 19);
    EXPECT_TRUE(m_object.Document()["NettoPrices"].asBoolean());
    EXPECT_EQ(m_object.Parts()->item(0)["Description1"].asText(), "Schraube \x80");
    EXPECT_EQ(m_object.Parts()->item(3)["TaxRate"].asNumber(), 19);
    EXPECT_EQ(m_object.Parts()->item(3)["Quantity"].asNumber(), 3);
    EXPECT_EQ((*m_object.Adress())["r2"].asText(), "Einkauf");
}

TEST_F(OrderDocumentTest, IdAsTextOrFractionReadsAsInteger)
{
    // ID given as the text 12 and as the number 12.9 both read as 12, so asInteger parses text and
    // drops a fraction rather than rounding it.
    loadText(R"({"Order":[{"ID":"12","Adress":[{}]}]})");
    EXPECT_EQ((*m_object.Order())["ID"].asInteger(), 12);
    loadText(R"({"Order":[{"ID":12.9,"Adress":[{}]}]})");
    EXPECT_EQ((*m_object.Order())["ID"].asInteger(), 12);
}

TEST_F(OrderDocumentTest, ReadingAMissingTaxRateAddsIt)
{
    // Reading a missing key through operator[] creates it: the position starts with one key,
    // Price, and holds two after TaxRate is read.
    loadText(R"({"Order":[{"Adress":[{}],"Parts":[{"Price":1}]}]})");
    TJSONValue& position = m_object.Parts()->item(0);
    EXPECT_EQ(position["TaxRate"].asNumber(), 0);
    EXPECT_NE(position.find("TaxRate"), nullptr);
    EXPECT_EQ(position.count(), 2u);
}

TEST_F(OrderDocumentTest, NettoPricesAsTextOrNumber)
{
    // The text TRUE and the number 1 both read as true.
    loadText(R"({"NettoPrices":"TRUE","Order":[{"Adress":[{}]}]})");
    EXPECT_TRUE(m_object.Document()["NettoPrices"].asBoolean());
    loadText(R"({"NettoPrices":1,"Order":[{"Adress":[{}]}]})");
    EXPECT_TRUE(m_object.Document()["NettoPrices"].asBoolean());
}

TEST_F(OrderDocumentTest, EmptyPathStaysInvalidWithoutError)
{
    // Loads a good order first, so the empty path must also drop that earlier document and not
    // just leave it untouched.
    loadText(kMinimalOrder);
    EXPECT_NO_THROW(m_object.Load({}, true));
    expectInvalid();
    // The document is cleared to zero entries instead of still holding the earlier order.
    EXPECT_EQ(m_object.Document().count(), 0u);
}

// One malformed input together with the exact error text Load must raise for it.
struct BrokenOrderCase
{
    const char* name;
    const char* text; // nullptr: no file at all
    const char* message;
};

// Lets gtest name the case in failure output instead of dumping the raw struct bytes.
void PrintTo(const BrokenOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The missing, unparsable, BOM-prefixed, key-less and empty-order inputs all share one message
// about entry 0 missing from an Order list with 0 entries, so Load reports them as an empty Order
// list rather than as a read or parse failure. Wrong value kinds report the key and its kind
// instead.
const BrokenOrderCase kBrokenOrders[] = {
    {"MissingFile", nullptr,
     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xe4"
     "gen."},
    {"Unparsable", R"({"Order":[{)",
     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xe4"
     "gen."},
    {"ByteOrderMark", "\xef\xbb\xbf{\"Order\":[{\"Adress\":[{}]}]}",
     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xe4"
     "gen."},
    {"RootArray", R"([{"Order":[]}])",
     "Der Schl\xfc"
     "ssel \"Order\" kann nicht nachgeschlagen werden: Der Wert \"\" (Liste) kann nicht als Objekt gelesen werden."},
    {"NoOrder", R"({"x":1})",
     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xe4"
     "gen."},
    {"EmptyOrder", R"({"Order":[]})",
     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xe4"
     "gen."},
    {"OrderIsObject", R"({"Order":{"Adress":[{}]}})",
     R"(Der Wert "Order" (Objekt) kann nicht als Liste gelesen werden.)"},
    {"NoAdress", R"({"Order":[{"Parts":[]}]})",
     "Eintrag 0 fehlt in der Liste \"Adress\" mit 0 Eintr\xe4"
     "gen."},
    {"AdressIsText", R"({"Order":[{"Adress":"x"}]})",
     R"(Der Wert "Adress" (Text) kann nicht als Liste gelesen werden.)"},
    {"PartsIsObject", R"({"Order":[{"Adress":[{}],"Parts":{}}]})",
     R"(Der Wert "Parts" (Objekt) kann nicht als Liste gelesen werden.)"},
    {"PrintNameIsObject", R"({"Order":[{"Adress":[{}],"PrintName":{}}]})",
     R"(Der Wert "PrintName" (Objekt) kann nicht als Text gelesen werden.)"},
};

class BrokenOrderTest : public OrderDocumentTest, public testing::WithParamInterface<BrokenOrderCase>
{
};

TEST_P(BrokenOrderTest, RaisesTheLayerErrorAndStaysInvalid)
{
    // A valid load first, so that stale references would show.
    loadText(kMinimalOrder);
    ASSERT_TRUE(m_object.IsValid());
    // A null text stands for a missing file, so the file written by loadText is deleted instead of
    // overwritten.
    if (GetParam().text)
        writeBytes(file("order.json"), GetParam().text);
    else
        std::filesystem::remove(file("order.json"));
    // No twin exists in this folder, so even with the twin allowed the broken file must raise.
    EXPECT_THROW_MSG(m_object.Load(file("order.json"), true), EJSONError, GetParam().message);
    expectInvalid();
}

// Each instance is named after its case, so a failure shows which input broke.
INSTANTIATE_TEST_SUITE_P(All, BrokenOrderTest, testing::ValuesIn(kBrokenOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderDocumentTest, AnOrderFileAboveTheSizeLimitIsRefusedUnread)
{
    // A valid order padded with blanks: only its size is wrong. The file is sparse, nothing is read.
    const std::uintmax_t sizes[] = {kMaxJSONFileBytes + 1, kMaxJSONFileBytes * 4};
    // An intact twin would let a fallback succeed, so the expected error shows the size check wins
    // over the twin.
    writeBytes(file("order.~json"), kMinimalOrder); // not taken for a file that is too large
    for (const auto size : sizes) {
        SCOPED_TRACE(size);
        loadText(kMinimalOrder);
        ASSERT_TRUE(m_object.IsValid());
        writeBytes(file("order.json"), kMinimalOrder);
        // resize_file extends the file with zero bytes behind the valid JSON. One byte over the
        // limit already has to be refused.
        std::filesystem::resize_file(file("order.json"), size);
        EXPECT_THROW_MSG(m_object.Load(file("order.json"), true), EJSONError, kOrderFileTooLargeText);
        expectInvalid();
        TJSONValue settings;
        // The generic loadJSONFile helper refuses the same file by returning false rather than
        // throwing.
        EXPECT_FALSE(loadJSONFile(file("order.json"), settings));
    }
    // Up to the limit the blanks behind the document are read as usual.
    std::string padded = kMinimalOrder;
    // Pads with blanks to 4096 bytes. Trailing whitespace after the document must not make the
    // parse fail.
    padded.resize(4096, ' ');
    writeBytes(file("order.json"), padded);
    m_object.Load(file("order.json"), true);
    EXPECT_TRUE(m_object.IsValid());
}

TEST_F(OrderDocumentTest, CorruptOrderWithIntactTwinLoadsTheTwin)
{
    // The twin's name is the main file name with .~json in place of .json. Here it holds a good
    // order while the main file is cut off mid-key.
    writeBytes(file("order.~json"), kMinimalOrder);
    loadText(R"({"Order":[{"Adr)");
    EXPECT_TRUE(m_object.IsValid());
    EXPECT_EQ(m_object.DisplayText(), "Rechnung -1 Meier, Berlin");
}

TEST_F(OrderDocumentTest, TwinIsIgnoredWhenBackupIsNotAllowed)
{
    writeBytes(file("order.~json"), kMinimalOrder);
    // With the backup not allowed, this one-byte file yields no Order list and the intact twin is
    // never read.
    writeBytes(file("order.json"), "{");
    EXPECT_THROW_MSG(m_object.Load(file("order.json"), false), EJSONError,
                     "Eintrag 0 fehlt in der Liste \"Order\" mit 0 Eintr\xE4gen.");
    expectInvalid();
}

// The TypLine text for the second part, and whether IsPositionLine must call that part a position.
struct PositionLineCase
{
    const char* name;
    const char* typLine; // nullptr: key missing
    bool position;
};

void PrintTo(const PositionLineCase& c, std::ostream* os)
{
    *os << c.name;
}

const PositionLineCase kPositionLines[] = {
    {"Missing", nullptr, true},      {"Empty", "", true},         {"Blank", "  ", true},
    {"Article", "p", true},          {"Text", "t", false},        {"Heading", "d", false},
    {"Subtotal", "a", false},        {"Dash", "-", false},        {"Byte81", "\\u0081", false},
    {"LeadingBlanks", "  d", false}, {"UpperD", "D", true},       {"UpperT", "T", true},
    {"UpperA", "A", true},           {"LaterLetter", "xd", true}, {"Word", "text", false},
};

class PositionLineTest : public OrderDocumentTest, public testing::WithParamInterface<PositionLineCase>
{
};

TEST_P(PositionLineTest, FollowsTheFirstCharacterOfTypLine)
{
    const PositionLineCase& c = GetParam();
    // Builds the second part, and a null typLine leaves the TypLine key out entirely.
    const std::string part = c.typLine ? std::string(R"({"TypLine":")") + c.typLine + "\"}" : "{}";
    // A non-position first part sits before it, so checking index 1 shows the index is honoured
    // and entry 0 is not read instead.
    loadText(R"({"Order":[{"Adress":[{}],"Parts":[{"TypLine":"x"},)" + part + "]}]}");
    ASSERT_TRUE(m_object.IsValid());
    EXPECT_EQ(m_object.IsPositionLine(1), c.position);
}

INSTANTIATE_TEST_SUITE_P(All, PositionLineTest, testing::ValuesIn(kPositionLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderDocumentTest, PositionLineOutsidePartsRaises)
{
    // A fresh object raises with the invalid-data caption. A loaded order with an empty Parts list
    // raises the missing-entry text for Parts.
    EXPECT_THROW_MSG((void)m_object.IsPositionLine(0), EJSONError, "Invalid JSON Data");
    loadText(kMinimalOrder);
    EXPECT_THROW_MSG((void)m_object.IsPositionLine(0), EJSONError,
                     "Eintrag 0 fehlt in der Liste \"Parts\" mit 0 Eintr\xE4gen.");
}

TEST_F(OrderDocumentTest, ReferencesStayValidWhileTheWriterAddsKeys)
{
    m_object.Load(std::filesystem::path(XR_TEST_DATA_DIR) / "order_small.json", true);
    TJSONValue* order = m_object.Order();
    TJSONValue* parts = m_object.Parts();
    // Adds a key at the root and many keys to the order, so pointers taken beforehand must survive
    // the containers growing.
    m_object.Document()["PartsIsNormalized"].setBoolean(true);
    for (int i = 0; i < 100; ++i)
        (void)(*order)["Extra" + std::to_string(i)];
    EXPECT_EQ(&m_object.Document()["Order"].item(0), order);
    EXPECT_EQ(&(*order)["Parts"], parts);
}

TEST(CurrentOrderDocumentTest, ResetGivesAFreshEmptyInstance)
{
    // Writes into the shared document so the reset has something to discard.
    currentOrderDocument().Document()["x"].setText("y");
    resetCurrentOrderDocument();
    // After the reset the shared document is empty and invalid again, with the fixed caption.
    EXPECT_EQ(currentOrderDocument().Document().kind(), TJSONKind::Empty);
    EXPECT_FALSE(currentOrderDocument().IsValid());
    EXPECT_EQ(currentOrderDocument().DisplayText(), "Invalid JSON Data");
}

} // namespace
