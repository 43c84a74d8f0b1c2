/*
 * Tests the auto-fill source menu and the helpers around it. autoSourceMenuState builds the states
 * of the 30 menu items for one auto field from a TAutoFillSetup. chooseAutoSource toggles a
 * field's source by tag. The help bubble and refill helpers give the caption, markup, rise curve
 * and question text. The last test goes through OrderSession: a damaged auto-fill file must load
 * as empty sources, and saveAutoSources after one choice must leave a file that
 * TAutoFillSetup::Load reads back with exactly that one source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/scratch_folder.h"
#include "model/setup_paths.h"
#include "session/auto_sources.h"
#include "session/order_session.h"

namespace fs = std::filesystem;

namespace {

// The tags whose items are enabled in the menu opened for one field.
struct MenuCase
{
    const char* name;
    int autoFieldIndex;
    // firstEnabled and lastEnabled form an inclusive tag range; first 0 with last -1 is empty, so
    // no tag from 1 to 30 falls inside it.
    int firstEnabled;
    int lastEnabled;
};
// Indexes 0, 1, 6 and 10 enable tags 1 to 10, the Info keys. Indexes 7 to 9 enable tags 11 to 30,
// the address keys. Indexes 11 and -1 lie outside the fields and enable none.
const MenuCase kMenuCases[] = {
    {"SellerIdentification", 0, 1, 10},
    {"InvoicePeriod", 1, 1, 10},
    {"LeitwegId", 6, 1, 10},
    {"Telephone", 7, 11, 30},
    {"EMail", 8, 11, 30},
    {"CustomerVatId", 9, 11, 30},
    {"SalesOrderId", 10, 1, 10},
    {"OutsideTheFields", 11, 0, -1},
    {"Negative", -1, 0, -1},
};

class AutoSourceMenuTest : public testing::TestWithParam<MenuCase>
{
};

TEST_P(AutoSourceMenuTest, EnablesTheSourcesThatMayFillTheField)
{
    const MenuCase& c = GetParam();
    TAutoFillSetup autoFill;
    const std::vector<AutoSourceItemState> items = autoSourceMenuState(autoFill, c.autoFieldIndex);
    // In every case the menu has one item per source tag, even for an index outside the fields;
    // item i belongs to tag i+1.
    ASSERT_EQ(items.size(), 30u);
    for (int tag = 1; tag <= 30; ++tag) {
        EXPECT_EQ(items[static_cast<std::size_t>(tag - 1)].enabled, tag >= c.firstEnabled && tag <= c.lastEnabled)
            << "tag " << tag;
        // A default TAutoFillSetup holds no source, so no item is ticked.
        EXPECT_FALSE(items[static_cast<std::size_t>(tag - 1)].checked) << "tag " << tag;
    }
}

// The case name becomes the test name, so it must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(All, AutoSourceMenuTest, testing::ValuesIn(kMenuCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(AutoSourceFieldsTest, TagsKeysAndCaptions)
{
    const auto& sources = TAutoSourceFields();
    // Tags 1 to 10 map to Info1..Info10, tags 11 to 20 to R1..R10 and tags 21 to 30 to L1..L10, as
    // tags 12 (R2) and 23 (L3) below confirm.
    ASSERT_EQ(sources.size(), 30u);
    EXPECT_EQ(sources[0].tag, 1);
    EXPECT_EQ(sources[0].key, "Info1");
    EXPECT_EQ(sources[0].caption, "Auftrag Info1");
    EXPECT_EQ(sources[9].key, "Info10");
    EXPECT_EQ(sources[10].key, "R1");
    EXPECT_EQ(sources[10].caption, "Adresse rechts 1");
    EXPECT_EQ(sources[29].tag, 30);
    EXPECT_EQ(sources[29].key, "L10");
    EXPECT_EQ(sources[29].caption, "Adresse links 10");
}

TEST(AutoSourceChoiceTest, TicksFollowTheRecordAndASecondClickClears)
{
    TAutoFillSetup autoFill;
    autoFill.Sources[7] = "R2";
    std::vector<AutoSourceItemState> items = autoSourceMenuState(autoFill, 7);
    // R2 is tag 12, so its item sits at index 11.
    EXPECT_TRUE(items[11].checked);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.checked; }), 1);
    // Another field's source ticks nothing here; the comparison is exact.
    autoFill.Sources[8] = "r2";
    EXPECT_FALSE(autoSourceMenuState(autoFill, 8)[11].checked);

    // chooseAutoSource returns true when it sets a source.
    EXPECT_TRUE(chooseAutoSource(autoFill, 7, 23)); // "L3"
    EXPECT_EQ(autoFill.Sources[7], "L3");
    // Choosing the already chosen tag again clears the source and returns false.
    EXPECT_FALSE(chooseAutoSource(autoFill, 7, 23));
    EXPECT_EQ(autoFill.Sources[7], "");
    // Tag 31 lies beyond the 30 sources and field 11 outside the fields; both calls return false
    // and leave the source unchanged.
    EXPECT_FALSE(chooseAutoSource(autoFill, 7, 31));
    EXPECT_FALSE(chooseAutoSource(autoFill, 11, 1));
    EXPECT_EQ(autoFill.Sources[7], "");
}

TEST(HelpBubbleTest, CaptionTextAndCurve)
{
    // Every "auto" is dropped regardless of case, while the blanks around it stay.
    EXPECT_EQ(helpBubbleCaption("Telefonummer: Auto"), "Telefonummer: ");
    EXPECT_EQ(helpBubbleCaption("AUTO Kennung: auto"), " Kennung: ");
    EXPECT_EQ(helpBubbleMarkup("Leitweg-ID: ", autoFieldHelpText(6)),
              "<b>Leitweg-ID: </b><br>BT-10(BuyerReference) K\xe4uferreferenz: Es handelt sich um eine "
              "Pflichtangabe. Bitte geben Sie diese Leitweg-ID auf allen elektronischen Rechnungen an.");
    EXPECT_NE(autoFieldHelpText(4).find("Nummer  des Vertrages"), std::string::npos);
    EXPECT_EQ(autoFieldHelpText(11), "");
    // The rounded results fit height * (1 - f^5), with f = 1 - step/300: step 30 gives f 0.9 and
    // step 150 gives f 0.5. From step 300 on, the top stays at the full height.
    EXPECT_EQ(helpBubbleTop(200, 0), 0);
    EXPECT_EQ(helpBubbleTop(200, 150), 194); // 200 * (1 - 0.5^5) = 193.75
    EXPECT_EQ(helpBubbleTop(200, 30), 82);   // 200 * (1 - 0.9^5) = 81.902
    EXPECT_EQ(helpBubbleTop(200, 300), 200);
    EXPECT_EQ(helpBubbleTop(200, 900), 200);
}

TEST(RefillTextTest, QuestionForOneAndMore)
{
    // A count of 1 is spelled out as a word with the singular noun; other counts appear as digits
    // with the plural.
    EXPECT_EQ(refillQuestion(1), "</b>Felder mit den <b>Werten aus Kalmora</b> neu bef\xfcllen?<br><b>(Ein</b> Feld)");
    EXPECT_EQ(refillQuestion(3), "</b>Felder mit den <b>Werten aus Kalmora</b> neu bef\xfcllen?<br><b>(3</b> Felder)");
}

// A damaged "auto.json" (one that is no JSON, one whose root is an array) reads as no sources, and the next
// choice writes a sound file.
TEST(DamagedAutoFillTest, LoadsAsNoSourcesAndIsWrittenAnew)
{
    // Two kinds of damage: text cut off inside an object, and valid JSON whose root is an array.
    for (const char* damaged : {"{\"BuyerReference\":", "[\"Info1\"]"}) {
        ScratchFolder folder;
        const fs::path database = folder.path() / "database";
        // Each pass works on a fresh copy of the example database, so the file written in one pass
        // cannot reach the next.
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database, fs::copy_options::recursive);
        const fs::path autoFile = SetupPaths::autoFill(database.string() + "/");
        std::ofstream(autoFile, std::ios::binary) << damaged;
        OrderSession session;
        ASSERT_NO_THROW(session.loadFromFiles(database.string(),
                                              fs::path(XR_SOURCE_DIR) / "examples" / "orders" / "order-1001.json"))
            << damaged;
        EXPECT_EQ(session.autoFill().CountAssigned(), 0);
        for (const std::string& source : session.autoFill().Sources)
            EXPECT_EQ(source, "");
        (void)chooseAutoSource(session.autoFill(), 6, 1);
        session.saveAutoSources();
        TAutoFillSetup reread;
        // Reading into a fresh setup shows what the saved file holds, not what the session keeps
        // in memory.
        reread.Load(autoFile);
        EXPECT_EQ(reread.Sources[6], "Info1") << damaged;
        EXPECT_EQ(reread.CountAssigned(), 1) << damaged;
    }
}

} // namespace
