/*
 * Drives the editor window through the fixture and checks the auto fields: each auto label's
 * source menu, what choosing a source does to the field and to the saved auto-fill setup, the
 * refill command behind the header link, and the help bubble. Helpers patch the fixture's order
 * file and write the auto-fill JSON before showLoaded(), because several tests depend on the load
 * reading both. Menus and bubbles open when a label's anchorClicked signal is emitted, so no real
 * click on the label is needed, and they are then found by object name through f.child. Message
 * boxes take their answers from a queue that queueBoxAnswer fills before the triggering signal,
 * and takeAnsweredBoxes reads back what was shown.
 */
#include <QAction>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <fstream>
#include <iterator>

#include "app/auto_fields.h"
#include "app/help_bubble.h"
#include "app/invoice_page.h"
#include "app/slot_controls.h"
#include "editor_fixture.h"
#include "model/settings.h"
#include "model/setup_paths.h"
#include "rules/xml_exception.h"
#include "session/auto_sources.h"
#include "ui/html_label.h"

namespace fs = std::filesystem;

// The auto fields of the editor window: the source menu of each auto label, a choice of a source, "Erweitert"
// without Kalmora, and the help bubble.
class TestAutoFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sourceMenuOffersWhatMayFillTheField_data();
    void sourceMenuOffersWhatMayFillTheField();
    void ticksFollowAutoJson();
    void choiceFillsAnEmptyFieldOnly();
    void choosingTheTickedSourceAgainClearsIt();
    void refillWithoutSourcesOnlyInforms();
    void refillDeclinedAsksKalmoraNothing();
    void refillWithoutKalmoraSaysSo();
    void bubbleShowsTextBesideTheLabel();
    void bubbleSlidesInOnTheCurve();
    void bubbleHidesOnTheTimerAndLeavesItsText();
    void bubbleStaysWhileThePointerRestsOnIt();
    void deliveryHelpBubble();
    void screenshots();
};

namespace {

// The fixture's order with the order key "Info2" and the address keys "R2" and "L1".
void addSourceKeys(EditorFixture& f)
{
    // Reads the whole order file as raw bytes, so it can be written back unchanged except for the
    // inserted keys.
    std::ifstream in(f.orderFile, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const std::string order = "\"ID\": 1001,";
    // The anchor text must be in the fixture's order: if find returns npos, replace throws
    // std::out_of_range because npos is past the end.
    text.replace(text.find(order), order.size(), order + " \"Info2\": \"INFO-ZWEI\",");
    const std::string address = "\"Company\": \"Stadtverwaltung Musterstadt\",";
    // L1 is added with an empty value, so that key exists in the address but yields empty text.
    text.replace(text.find(address), address.size(), address + " \"R2\": \"DE123456789\", \"L1\": \"\",");
    // Rewrites the file with truncation; it has to run before showLoaded so that the load sees the
    // new keys.
    std::ofstream(f.orderFile, std::ios::binary | std::ios::trunc) << text;
}

// Writes the auto-fill setup to the path that SetupPaths::autoFill derives from the database
// folder plus a trailing slash. The JSON maps a field name such as BuyerReference to a source key
// such as Info3 or L4.
void writeAutoJson(EditorFixture& f, const std::string& json)
{
    std::ofstream(SetupPaths::autoFill(f.database.string() + "/"), std::ios::binary) << json;
}

// Reads back what the window saved. Sources is indexed by the same auto field index that openMenu
// takes, so Sources[9] belongs to the menu of label 9.
TAutoFillSetup savedSources(EditorFixture& f)
{
    TAutoFillSetup saved;
    saved.Load(SetupPaths::autoFill(f.database.string() + "/"));
    return saved;
}

// The cast gives null if the slot's control is not a QLineEdit, and the callers dereference the
// result at once.
QLineEdit* slotEdit(EditorFixture& f, int slot)
{
    return qobject_cast<QLineEdit*>(f.window->slotControl(slot));
}

InvoicePage* page(EditorFixture& f)
{
    return f.window->findChild<InvoicePage*>();
}

// The "tel" anchor opens the source menu of the label at that index, while "hlp" opens the help
// bubble. The menu is then looked up by its object name PMAuto.
QMenu* openMenu(EditorFixture& f, int autoFieldIndex)
{
    Q_EMIT page(f)->autoLabels[autoFieldIndex]->anchorClicked("tel");
    return f.child<QMenu>("PMAuto");
}

// Tags are 1-based, so tag 12 is actions()[11]. The action is triggered directly, which bypasses
// the menu's own click handling, so the menu is hidden by hand afterwards.
void clickItem(QMenu* menu, int tag)
{
    menu->actions()[tag - 1]->trigger();
    menu->hide();
}

} // namespace

// Each row gives an auto field index and the 1-based range of tags that must be enabled. Fields 6,
// 0 and 10 accept only tags 1 to 10, the order's Info keys. Fields 7, 8 and 9 accept only tags 11
// to 30, the address keys.
void TestAutoFields::sourceMenuOffersWhatMayFillTheField_data()
{
    QTest::addColumn<int>("autoFieldIndex");
    QTest::addColumn<int>("firstEnabled");
    QTest::addColumn<int>("lastEnabled");
    QTest::newRow("Leitweg-ID") << 6 << 1 << 10;
    QTest::newRow("Kennung") << 0 << 1 << 10;
    QTest::newRow("Auftragsnummer") << 10 << 1 << 10;
    QTest::newRow("Telefonummer") << 7 << 11 << 30;
    QTest::newRow("Email") << 8 << 11 << 30;
    QTest::newRow("Umsatzsteuer ID") << 9 << 11 << 30;
}

// The menu has 30 entries: tags 1–10 are Info1–Info10, 11–20 the right address 1–10, and 21–30 the
// left address 1–10. For example, items[12] is tag 13, which is right address 3. With no auto-fill
// JSON written, no entry is ticked.
void TestAutoFields::sourceMenuOffersWhatMayFillTheField()
{
    QFETCH(int, autoFieldIndex);
    QFETCH(int, firstEnabled);
    QFETCH(int, lastEnabled);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QMenu* menu = openMenu(f, autoFieldIndex);
    QVERIFY(menu);
    // Polls until the menu is shown instead of checking once.
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 30);
    QCOMPARE(items[0]->text(), QString("Auftrag Info1"));
    QCOMPARE(items[12]->text(), QString("Adresse rechts 3"));
    QCOMPARE(items[29]->text(), QString("Adresse links 10"));
    for (int tag = 1; tag <= 30; ++tag) {
        QCOMPARE(items[tag - 1]->isEnabled(), tag >= firstEnabled && tag <= lastEnabled);
        QVERIFY(!items[tag - 1]->isChecked());
    }
    menu->hide();
}

// Each saved key ticks its tag. Info3 ticks tag 3 in the menu of field 6, so BuyerReference is
// field 6. L4 ticks tag 20 + 4 = 24 in the menu of field 9, so AdressCompanyID is field 9.
void TestAutoFields::ticksFollowAutoJson()
{
    EditorFixture f;
    writeAutoJson(f, "{\"BuyerReference\":\"Info3\",\"AdressCompanyID\":\"L4\"}");
    QVERIFY(f.showLoaded());
    QList<QAction*> items = openMenu(f, 6)->actions();
    for (int tag = 1; tag <= 30; ++tag)
        QCOMPARE(items[tag - 1]->isChecked(), tag == 3);
    // The first menu is hidden before the next one opens, since both lookups go through the same
    // object name.
    f.child<QMenu>("PMAuto")->hide();
    items = openMenu(f, 9)->actions();
    for (int tag = 1; tag <= 30; ++tag)
        QCOMPARE(items[tag - 1]->isChecked(), tag == 24);
    f.child<QMenu>("PMAuto")->hide();
}

// After the load the VAT-ID slot is empty, so tag 12 (right address 2) fills it with R2's value
// and saves R2 as the source of field 9.
void TestAutoFields::choiceFillsAnEmptyFieldOnly()
{
    EditorFixture f;
    addSourceKeys(f);
    QVERIFY(f.showLoaded());
    QCOMPARE(slotEdit(f, kSlotCustomerVatId)->text(), QString());
    clickItem(openMenu(f, 9), 12); // "Adresse rechts 2"
    QCOMPARE(slotEdit(f, kSlotCustomerVatId)->text(), QString("DE123456789"));
    QCOMPARE(savedSources(f).Sources[9], std::string("R2"));

    // The Leitweg-ID holds the order's saved value: a source leaves it as it is.
    const QString leitwegId = slotEdit(f, kSlotBuyerReference)->text();
    QVERIFY(!leitwegId.isEmpty());
    // Tag 2 is Info2. The source is saved even though the filled field keeps its value, and saving
    // it keeps the earlier choice for field 9.
    clickItem(openMenu(f, 6), 2);
    QCOMPARE(slotEdit(f, kSlotBuyerReference)->text(), leitwegId);
    QCOMPARE(savedSources(f).Sources[6], std::string("Info2"));
    QCOMPARE(savedSources(f).Sources[9], std::string("R2"));
    // A key the order lacks gives empty text.
    slotEdit(f, kSlotSalesOrderID)->clear();
    clickItem(openMenu(f, 10), 7);
    QCOMPARE(slotEdit(f, kSlotSalesOrderID)->text(), QString());
    QCOMPARE(savedSources(f).Sources[10], std::string("Info7"));
}

// With R2 saved, the load fills the VAT-ID. Choosing the ticked tag 12 again unticks it and saves
// an empty source, but it leaves the text that the load put in.
void TestAutoFields::choosingTheTickedSourceAgainClearsIt()
{
    EditorFixture f;
    addSourceKeys(f);
    writeAutoJson(f, "{\"AdressCompanyID\":\"R2\"}");
    QVERIFY(f.showLoaded());
    QCOMPARE(slotEdit(f, kSlotCustomerVatId)->text(), QString("DE123456789")); // applied by the load
    QMenu* menu = openMenu(f, 9);
    QVERIFY(menu->actions()[11]->isChecked());
    clickItem(menu, 12);
    QVERIFY(!menu->actions()[11]->isChecked());
    QCOMPARE(savedSources(f).Sources[9], std::string());
    QCOMPARE(slotEdit(f, kSlotCustomerVatId)->text(), QString("DE123456789"));
}

// The header's "f" anchor starts the refill. With no auto-fill JSON there is no source, so only
// one information box appears, with no question and no error.
void TestAutoFields::refillWithoutSourcesOnlyInforms()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    queueBoxAnswer(true);
    Q_EMIT page(f)->header->anchorClicked("f");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, QString("</b>Es sind <b>keine AutoFelder</b> zugeordnet."));
    QVERIFY(!boxes[0].question);
    QVERIFY(!boxes[0].error);
}

// Two saved sources give the count 2 in the question. After the refusal no further box appears,
// and the Leitweg-ID keeps the order's saved value rather than Info2's INFO-ZWEI.
void TestAutoFields::refillDeclinedAsksKalmoraNothing()
{
    EditorFixture f;
    addSourceKeys(f);
    writeAutoJson(f, "{\"AdressCompanyID\":\"R2\",\"BuyerReference\":\"Info2\"}");
    QVERIFY(f.showLoaded());
    queueBoxAnswer(false);
    Q_EMIT page(f)->header->anchorClicked("f");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].question);
    QCOMPARE(boxes[0].text, QString::fromUtf8("</b>Felder mit den <b>Werten aus Kalmora</b> neu befüllen?"
                                              "<br><b>(2</b> Felder)"));
    QCOMPARE(boxes[0].okCaption, QString()); // "Weiter" and "Abbrechen"
    QCOMPARE(slotEdit(f, kSlotBuyerReference)->text(), QString("04011000-1234512345-06"));
}

// One saved source gives the singular wording. Once the question is confirmed, the refill cannot
// reach its source, so an error box follows and the field stays unchanged.
void TestAutoFields::refillWithoutKalmoraSaysSo()
{
    EditorFixture f;
    addSourceKeys(f);
    writeAutoJson(f, "{\"BuyerReference\":\"Info2\"}");
    QVERIFY(f.showLoaded());
    queueBoxAnswer(true);
    // Two answers are queued, one for the question and one for the error box that follows.
    queueBoxAnswer(true);
    Q_EMIT page(f)->header->anchorClicked("f");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(boxes[0].text, QString::fromUtf8("</b>Felder mit den <b>Werten aus Kalmora</b> neu befüllen?"
                                              "<br><b>(Ein</b> Feld)"));
    QCOMPARE(boxes[1].text, QString("Kalmora nicht erreichbar!"));
    QVERIFY(boxes[1].error);
    QCOMPARE(slotEdit(f, kSlotBuyerReference)->text(), QString("04011000-1234512345-06"));
}

// The bubble PHelp sits 5 pixels to the right of the label's right edge, in window coordinates,
// and its finalTop equals the label's top. Because y only reaches finalTop when the slide ends,
// the last check polls. Its hide timer is set to 10000 ms.
void TestAutoFields::bubbleShowsTextBesideTheLabel()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    HtmlLabel* label = page(f)->autoLabels[7];
    Q_EMIT label->anchorClicked("hlp");
    auto* bubble = f.child<HelpBubble>("PHelp");
    QVERIFY(bubble && bubble->isVisible());
    QCOMPARE(bubble->markup(), QString("<b>Telefonummer: </b><br>BT-57(AdressTelephone) Telefon: Geben Sie hier die "
                                       "Telefonnummer der Ansprechperson ein."));
    const QPoint labelAt = label->mapTo(f.window.get(), QPoint(0, 0));
    QCOMPARE(bubble->x(), labelAt.x() + label->width() + 5);
    QCOMPARE(bubble->finalTop(), labelAt.y());
    QVERIFY(bubble->timer()->isActive());
    QCOMPARE(bubble->timer()->interval(), 10000);
    QTRY_COMPARE(bubble->y(), labelAt.y());
    // The Leitweg-ID's label: its name without "Auto".
    Q_EMIT page(f)->autoLabels[6]->anchorClicked("hlp");
    QVERIFY(bubble->markup().startsWith("<b>Leitweg-ID: </b><br>BT-10(BuyerReference) "));
}

// The slide lasts 300 ms. Pausing it and setting the time by hand makes y depend only on
// helpBubbleTop at 0, 150 and 300 ms.
void TestAutoFields::bubbleSlidesInOnTheCurve()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    Q_EMIT page(f)->autoLabels[1]->anchorClicked("hlp");
    auto* bubble = f.child<HelpBubble>("PHelp");
    const int finalTop = bubble->finalTop();
    QVERIFY(finalTop > 100);
    QVariantAnimation* slide = bubble->slide();
    QCOMPARE(slide->duration(), 300);
    slide->pause();
    for (const int ms : {0, 150, 300}) {
        slide->setCurrentTime(ms);
        QCOMPARE(bubble->y(), helpBubbleTop(finalTop, ms));
    }
    // Worked example: with finalTop 200, at 150 ms the top is qRound(200 × 31/32) = qRound(193.75)
    // = 194.
    QCOMPARE(helpBubbleTop(finalTop, 150), qRound(finalTop * (1 - 1.0 / 32)));
}

// The pointer is parked at the window's lower left, away from the bubble, so checkPointer hides
// it. Hiding stops the timer and puts the bubble's text on the clipboard as plain text, where the
// bold heading becomes the first line.
void TestAutoFields::bubbleHidesOnTheTimerAndLeavesItsText()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QCursor::setPos(f.window->mapToGlobal(QPoint(2, f.window->height() - 2)));
    Q_EMIT page(f)->autoLabels[8]->anchorClicked("hlp");
    auto* bubble = f.child<HelpBubble>("PHelp");
    bubble->checkPointer(); // what the timer does after 10 seconds
    QVERIFY(!bubble->isVisible());
    QVERIFY(!bubble->timer()->isActive());
    QVERIFY(f.clipboard.mimeData());
    QCOMPARE(f.clipboard.mimeData()->text(), QString("Email: \nBT-58(AdressElectronicMail) E-Mail-Adresse: Geben Sie "
                                                     "hier die E-Mail-Adresse der Ansprechperson ein."));
    // A click hides it too.
    Q_EMIT page(f)->autoLabels[2]->anchorClicked("hlp");
    QVERIFY(bubble->isVisible());
    // A click at (5,5) inside the bubble hides it the same way, and the clipboard then holds the
    // new label's text.
    QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!bubble->isVisible());
    QVERIFY(f.clipboard.mimeData()->text().startsWith("Bestellnummer: \nBT-13(OrderReference)"));
}

// The test waits for the slide to end so the pointer lands on the bubble at its final place, and
// it skips on platforms that ignore QCursor::setPos. While the pointer rests on the bubble,
// checkPointer keeps it and its timer. After the pointer moves away, the next check hides it.
void TestAutoFields::bubbleStaysWhileThePointerRestsOnIt()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    Q_EMIT page(f)->autoLabels[0]->anchorClicked("hlp");
    auto* bubble = f.child<HelpBubble>("PHelp");
    QTRY_COMPARE(bubble->y(), bubble->finalTop());
    QCursor::setPos(bubble->mapToGlobal(QPoint(4, 4)));
    if (QCursor::pos() != bubble->mapToGlobal(QPoint(4, 4)))
        QSKIP("this window platform does not move the pointer");
    bubble->checkPointer();
    QVERIFY(bubble->isVisible());
    QVERIFY(bubble->timer()->isActive());
    QCursor::setPos(f.window->mapToGlobal(QPoint(2, f.window->height() - 2)));
    bubble->checkPointer();
    QVERIFY(!bubble->isVisible());
}

// The same placement rule as for the auto labels applies: 5 pixels to the right of the delivery
// help link.
void TestAutoFields::deliveryHelpBubble()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    Q_EMIT page(f)->deliveryHelp->anchorClicked("hlp");
    auto* bubble = f.child<HelpBubble>("PHelp");
    QVERIFY(bubble->isVisible());
    QCOMPARE(bubble->markup(), QString::fromUtf8("<b>Lieferangaben:</b><br>Sind nur in bestimmten Fällen Pflicht. "
                                                 "Einige Auftraggeber verlangen die Angaben aber immer. Füllen Sie "
                                                 "im Zweifel alles aus."));
    const QPoint linkAt = page(f)->deliveryHelp->mapTo(f.window.get(), QPoint(0, 0));
    QCOMPARE(bubble->x(), linkAt.x() + page(f)->deliveryHelp->width() + 5);
}

// Runs only when XR_SCREENSHOT_DIR is set. The source menu is opened directly at a global point
// near the label's lower right, instead of through the anchor.
void TestAutoFields::screenshots()
{
    if (qEnvironmentVariableIsEmpty("XR_SCREENSHOT_DIR"))
        QSKIP("XR_SCREENSHOT_DIR is not set");
    const QDir dir(qEnvironmentVariable("XR_SCREENSHOT_DIR"));
    EditorFixture f;
    writeAutoJson(f, "{\"BuyerReference\":\"Info3\"}");
    QVERIFY(f.showLoaded());
    HtmlLabel* label = page(f)->autoLabels[6];
    auto* menu = f.child<QMenu>("PMAuto");
    f.window->findChild<AutoFields*>()->openSourceMenu(
        6, label->mapToGlobal(QPoint(label->width() - 20, label->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QPixmap shot = f.window->grab();
    // The menu is a separate top-level window, so it is painted onto the window grab at its offset
    // from the window's global origin.
    QPainter(&shot).drawPixmap(menu->mapToGlobal(QPoint()) - f.window->mapToGlobal(QPoint()), menu->grab());
    QVERIFY(shot.save(dir.filePath("auto-source-menu.png")));
    menu->hide();
    Q_EMIT page(f)->autoLabels[7]->anchorClicked("hlp");
    auto* bubble = f.child<HelpBubble>("PHelp");
    QTRY_COMPARE(bubble->y(), bubble->finalTop());
    QVERIFY(f.window->grab().save(dir.filePath("help-bubble.png")));
}

QTEST_MAIN(TestAutoFields)
#include "tst_auto_fields.moc"
