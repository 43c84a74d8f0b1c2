/*
 * Qt tests that drive the loaded editor window through an EditorFixture. Each test builds a fresh
 * fixture, shows it loaded, sends real context-menu, mouse or key events or emits signals, and
 * then checks the visible result. Menu tests find the popup by object name among the window's
 * children and compare the field it was opened for. Paste tests put text on the fixture's
 * clipboard and read the field back. One test installs a RecordingSound through the global
 * setSound before the window appears and removes it at the end, so the order of beeps and copy
 * sounds can be compared.
 */
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <memory>

#include "app/invoice_page.h"
#include "app/slot_controls.h"
#include "editor_fixture.h"
#include "rules/xml_exception.h"
#include "ui/html_label.h"
#include "ui/text_menu.h"

// The editor window's fields with their text menus, the links of the notes, and the sounds of "Kopieren" and
// "Einfügen".
class TestWindowMenus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyFieldHasItsMenu_data();
    void everyFieldHasItsMenu();
    void aClickedNoteLinkOpens();
    void copyAndPasteSound();
    void pasteIntoAOneLineFieldTakesTheFirstLine_data();
    void pasteIntoAOneLineFieldTakesTheFirstLine();
};

namespace {

// Records each sound as a word in call order, so a test can compare the whole sequence with one
// QCOMPARE.
class RecordingSound : public ISound
{
public:
    void copySound() override { heard << QStringLiteral("copy"); }
    void beep() override { heard << QStringLiteral("beep"); }
    QStringList heard;
};

} // namespace

void TestWindowMenus::everyFieldHasItsMenu_data()
{
    // Slot -1 stands for the notes editor, which has no slot number and is looked up by its object
    // name "ENotes" instead.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Leitweg-ID") << int(kSlotBuyerReference) << "TTextoxPopupMenu";
    QTest::newRow("IBAN") << int(kSlotIBAN) << "TTextoxPopupMenu";
    // The menu column holds the expected popup's object name: the rich-text menu for the own names
    // and the notes, the plain one for one-line slots.
    QTest::newRow("own company name") << int(kSlotOwnCompanyName) << "TRTFoxPopupMenu";
    QTest::newRow("own contact name") << int(kSlotOwnContactName) << "TRTFoxPopupMenu";
    QTest::newRow("notes") << -1 << "TRTFoxPopupMenu";
}

void TestWindowMenus::everyFieldHasItsMenu()
{
    QFETCH(int, slot);
    QFETCH(QString, menu);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QWidget* field = slot >= 0 ? f.window->slotControl(slot) : f.child<QPlainTextEdit>("ENotes");
    QVERIFY(field);
    QWidget* receiver = field;
    // A QPlainTextEdit takes its mouse events on its viewport, so the context menu event goes
    // there, while a line edit takes it directly.
    if (auto* multiLine = qobject_cast<QPlainTextEdit*>(field))
        receiver = multiLine->viewport();
    // The same point (4,4) is given local to the receiver and mapped to screen coordinates, as a
    // right-click would deliver it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), receiver->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(receiver, &event);
    // TRTFoxPopupMenu is a TTextoxPopupMenu, so one findChild by object name finds either kind.
    auto* shown = f.window->findChild<TTextoxPopupMenu*>(menu);
    QVERIFY(shown);
    // QTRY_VERIFY keeps polling until its timeout, because the popup may only become visible after
    // the event loop runs.
    QTRY_VERIFY(shown->isVisible());
    // field() must be the clicked widget itself, not the viewport that received the event.
    QCOMPARE(shown->field(), field);
    shown->hide();
}

void TestWindowMenus::aClickedNoteLinkOpens()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    auto* notes = f.child<QPlainTextEdit>("ENotes");
    notes->setPlainText(QStringLiteral("Vertrag: https://example.org/vertrag"));
    QTextCursor cursor(notes->document());
    // "Vertrag: " has nine characters, so position 15 lies six characters into the link and the
    // click hits the URL, not the label.
    cursor.setPosition(15);
    // The fixture's shell records each URL handed to it, so the test can compare the list of
    // opened links.
    QTest::mouseClick(notes->viewport(), Qt::LeftButton, {}, notes->cursorRect(cursor).center());
    QCOMPARE(f.shell.openedUrls, QList<QUrl>({QUrl("https://example.org/vertrag")}));
    // What "note.txt" keeps stays plain text.
    FormValues form;
    f.window->storeFormValues(form);
    QCOMPARE(form.notes, std::string("Vertrag: https://example.org/vertrag"));
}

void TestWindowMenus::copyAndPasteSound()
{
    EditorFixture f;
    RecordingSound sound;
    // Installed before showLoaded, so the window uses this recorder from its first sound on.
    setSound(&sound);
    QVERIFY(f.showLoaded());
    HtmlLabel* header = f.window->findChild<InvoicePage*>()->header;
    Q_EMIT header->anchorClicked("p"); // nothing copied yet
    QCOMPARE(sound.heard, QStringList({"beep"}));
    Q_EMIT header->anchorClicked("c");
    // Once "c" has copied, a paste plays the copy sound as well, which gives two "copy" entries.
    Q_EMIT header->anchorClicked("p");
    QCOMPARE(sound.heard, QStringList({"beep", "copy", "copy"}));
    // The global must not keep pointing at the local recorder after the test returns.
    setSound(nullptr);
}

void TestWindowMenus::pasteIntoAOneLineFieldTakesTheFirstLine_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("expected");
    // The first line holds a tab and ends in CR LF, and a LF follows later; only "K-4711\tNord"
    // may arrive, with its tab turned into a space.
    const QString lines = QStringLiteral("K-4711\tNord\r\nzweite Zeile\ndritte");
    QTest::newRow("menu, Kennung, CR LF") << true << int(kSlotSellerIdentification) << lines << "vorK-4711 Nord";
    QTest::newRow("Ctrl+V, Kennung, CR LF") << false << int(kSlotSellerIdentification) << lines << "vorK-4711 Nord";
    // When the clipboard starts with a line break, the first line is empty and nothing is added to
    // "vor".
    QTest::newRow("menu, IBAN, LF first") << true << int(kSlotIBAN) << "\nDE02"
                                          << "vor";
    // A lone CR also ends the first line, so "04011000\r-1" adds only "04011000".
    QTest::newRow("Ctrl+V, Leitweg-ID, CR") << false << int(kSlotBuyerReference) << "04011000\r-1"
                                            << "vor04011000";
    QTest::newRow("menu, one line stays") << true << int(kSlotOrderReference) << "B-2024-17"
                                          << "vorB-2024-17";
    // A multi-line field of the own data takes the text whole.
    QTest::newRow("menu, own company name") << true << int(kSlotOwnCompanyName) << "Muster GmbH\nBau"
                                            << "vorMuster GmbH\nBau";
}

// A long text of many lines pasted into "Kennung" used to reach the invoice with its tabs and line breaks.
void TestWindowMenus::pasteIntoAOneLineFieldTakesTheFirstLine()
{
    QFETCH(bool, byMenu);
    QFETCH(int, slot);
    QFETCH(QString, clip);
    QFETCH(QString, expected);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QWidget* field = f.window->slotControl(slot);
    QVERIFY(field);
    // The Ctrl+V key event needs the field focused; the menu path names its field explicitly
    // through prepareFor.
    field->setFocus();
    // QLineEdit::setText leaves the cursor at the end, and the multi-line editor's cursor is moved
    // there by hand, so the paste appends after "vor".
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(QStringLiteral("vor"));
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(field)) {
        multi->setPlainText(QStringLiteral("vor"));
        multi->moveCursor(QTextCursor::End);
    }
    auto* data = new QMimeData;
    data->setText(clip);
    f.clipboard.setMimeData(data);
    if (byMenu) {
        // The menu kind follows the field kind: the plain menu for a line edit, the rich-text menu
        // otherwise.
        std::unique_ptr<TTextoxPopupMenu> menu;
        if (qobject_cast<QLineEdit*>(field))
            menu = std::make_unique<TTextoxPopupMenu>();
        else
            menu = std::make_unique<TRTFoxPopupMenu>();
        // prepareFor binds the menu to the field, so triggering miPaste pastes into it without the
        // popup being shown.
        menu->prepareFor(field);
        menu->findChild<QAction*>(QStringLiteral("miPaste"))->trigger();
    } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        QApplication::sendEvent(field, &press);
    }
    // The field is read back by its own type; the rows here use only line edits and plain-text
    // edits.
    const QString text = qobject_cast<QLineEdit*>(field) ? qobject_cast<QLineEdit*>(field)->text()
                                                         : qobject_cast<QPlainTextEdit*>(field)->toPlainText();
    QCOMPARE(text, expected);
}

QTEST_MAIN(TestWindowMenus)
#include "tst_window_menus.moc"
