/*
 * Tests how the chosen invoice format is remembered per buyer. formatChoiceBuyer derives a buyer
 * key from an order's address record. saveFormatChoice writes the choice for that key into a JSON
 * file inside an XRE.Files folder, and loadFormatChoice reads it back. Loading gives XRechnungUbl
 * when there is no file, no entry or no usable entry. Saving keeps other buyers' entries, writes
 * nothing for an empty buyer and reports a failed write as an EKMError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/json_file.h"
#include "model/kmjson_object.h"
#include "session/format_choice.h"
#include "support/order_file.h"
#include "support/scratch_folder.h"

namespace {

// Two address records that differ in every field, so their buyer keys must differ.
constexpr const char* kCity =
    R"("Company":"Stadtverwaltung Musterstadt","Street":"Rathausplatz 1","Town":"Musterstadt","ZipCode":"12345",)"
    R"("Country":"Deutschland","adresssmart":"Stadtverwaltung Musterstadt, Musterstadt")";
constexpr const char* kFirm =
    R"("Company":"Beispiel GmbH","Street":"Hauptstr. 5","Town":"Beispielstadt","ZipCode":"54321",)"
    R"("Country":"Deutschland","adresssmart":"Beispiel GmbH, Beispielstadt")";

class FormatChoiceTest : public ::testing::Test
{
protected:
    std::string buyerOf(const std::string& orderKeys, const std::string& addressKeys)
    {
        TKMJSONObject order;
        loadOrderText(order, m_folder.path(), m_counter, orderJson("", orderKeys, addressKeys, {}));
        return formatChoiceBuyer(order);
    }
    // The folder is passed with a trailing slash; the returned file sits in an XRE.Files folder
    // below it.
    std::filesystem::path file() const { return formatChoiceFile(m_folder.path().string() + "/"); }

    ScratchFolder m_folder;
    int m_counter = 0;
};

TEST_F(FormatChoiceTest, TheSameBuyerKeepsItsChoiceAcrossOrdersAndAnotherBuyerGetsTheDefault)
{
    const std::string city = buyerOf(R"("ID":1)", kCity);
    const std::string firm = buyerOf(R"("ID":2)", kFirm);
    ASSERT_FALSE(city.empty());
    ASSERT_NE(city, firm);
    EXPECT_EQ(loadFormatChoice(file(), city), InvoiceFormat::XRechnungUbl); // no file yet

    saveFormatChoice(file(), city, InvoiceFormat::XRechnungCii);
    EXPECT_EQ(file().parent_path().filename(), "XRE.Files");
    // A second order of the same address record starts with the choice; another buyer with XRechnung (UBL).
    EXPECT_EQ(loadFormatChoice(file(), buyerOf(R"("ID":3)", kCity)), InvoiceFormat::XRechnungCii);
    EXPECT_EQ(loadFormatChoice(file(), firm), InvoiceFormat::XRechnungUbl);

    // Saving for one buyer leaves the other buyer's entry as it was, whichever is saved first.
    saveFormatChoice(file(), firm, InvoiceFormat::ZugferdXRechnung);
    saveFormatChoice(file(), city, InvoiceFormat::Zugferd);
    EXPECT_EQ(loadFormatChoice(file(), city), InvoiceFormat::Zugferd);
    EXPECT_EQ(loadFormatChoice(file(), firm), InvoiceFormat::ZugferdXRechnung);
    saveFormatChoice(file(), city, InvoiceFormat::XRechnungUbl);
    EXPECT_EQ(loadFormatChoice(file(), city), InvoiceFormat::XRechnungUbl);
    EXPECT_EQ(loadFormatChoice(file(), firm), InvoiceFormat::ZugferdXRechnung);
}

TEST_F(FormatChoiceTest, TheBuyerIsTheAddressRecordNotTheOrder)
{
    // Another street is another address record; the order's own keys play no part.
    const std::string city = buyerOf(R"("ID":1,"PrintName":"Rechnung")", kCity);
    // The order ID and print name differ but the address does not, so the key stays the same.
    EXPECT_EQ(city, buyerOf(R"("ID":9,"PrintName":"Gutschrift")", kCity));
    EXPECT_NE(city, buyerOf(R"("ID":1)", R"("Company":"Stadtverwaltung Musterstadt","Street":"Markt 2",)"
                                         R"("Town":"Musterstadt","ZipCode":"12345","Country":"Deutschland")"));
    // Without the address fields the short address names the buyer; with nothing at all there is no buyer.
    EXPECT_EQ(buyerOf(R"("ID":1)", R"("adresssmart":"Meier, Bonn")"), "Meier, Bonn");
    EXPECT_EQ(buyerOf(R"("ID":1)", R"("adresssmart":"")"), "");
}

TEST_F(FormatChoiceTest, NoBuyerIsNeverKept)
{
    // With an empty buyer no file is created, and loading falls back to the default.
    saveFormatChoice(file(), "", InvoiceFormat::XRechnungCii);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(loadFormatChoice(file(), ""), InvoiceFormat::XRechnungUbl);
}

TEST_F(FormatChoiceTest, ABrokenOrStrangeFileGivesTheDefaultAndIsRepairedBySaving)
{
    const std::string city = buyerOf(R"("ID":1)", kCity);
    const struct
    {
        const char* text;
    } cases[] = {{"kein JSON"},
                 {"[1,2]"},
                 {R"({"Formats":"xrechnung-cii"})"},
                 {R"({"Formats":{"x":1}})"},
                 {R"({"Formats":{"Stadtverwaltung Musterstadt | Rathausplatz 1 | 12345 | Musterstadt | Deutschland":)"
                  R"("pdf-irgendwas"}})"},
                 {R"({"Formats":{"Stadtverwaltung Musterstadt | Rathausplatz 1 | 12345 | Musterstadt | Deutschland":)"
                  R"({"a":1}}})"}};
    // Each text is broken in a different way: it is not JSON, it has an array root, Formats is not
    // an object, or an entry is a number, an unknown format name or an object.
    for (const auto& c : cases) {
        // Any backup file left by an earlier pass is removed first, so loading sees only this
        // case's text.
        std::filesystem::remove(backupPathOf(file()));
        std::filesystem::create_directories(file().parent_path());
        // trunc replaces the file the previous pass saved.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(loadFormatChoice(file(), city), InvoiceFormat::XRechnungUbl) << c.text;
        // Saving over the broken file must leave one from which the new choice loads.
        saveFormatChoice(file(), city, InvoiceFormat::XRechnungCii);
        EXPECT_EQ(loadFormatChoice(file(), city), InvoiceFormat::XRechnungCii) << c.text;
    }
}

TEST_F(FormatChoiceTest, AFileThatCannotBeWrittenIsAGermanError)
{
    const std::string city = buyerOf(R"("ID":1)", kCity);
    // "XRE.Files" is a file here: the choice cannot be written below it.
    std::ofstream(m_folder.path() / "XRE.Files") << "x";
    try {
        saveFormatChoice(file(), city, InvoiceFormat::XRechnungCii);
        FAIL() << "no error";
    } catch (const EKMError& error) {
        // The test matches part of the message rather than its full text.
        EXPECT_NE(std::string(error.what()).find("kann nicht geschrieben werden"), std::string::npos);
    }
}

} // namespace
