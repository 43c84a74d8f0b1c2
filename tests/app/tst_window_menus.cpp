#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>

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
};

namespace {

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
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("menu");
    QTest::newRow("Leitweg-ID") << int(kSlotBuyerReference) << "TTextoxPopupMenu";
    QTest::newRow("IBAN") << int(kSlotIBAN) << "TTextoxPopupMenu";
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
    if (auto* multiLine = qobject_cast<QPlainTextEdit*>(field))
        receiver = multiLine->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), receiver->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(receiver, &event);
    auto* shown = f.window->findChild<TTextoxPopupMenu*>(menu);
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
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
    cursor.setPosition(15);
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
    setSound(&sound);
    QVERIFY(f.showLoaded());
    HtmlLabel* header = f.window->findChild<InvoicePage*>()->header;
    Q_EMIT header->anchorClicked("p"); // nothing copied yet
    QCOMPARE(sound.heard, QStringList({"beep"}));
    Q_EMIT header->anchorClicked("c");
    Q_EMIT header->anchorClicked("p");
    QCOMPARE(sound.heard, QStringList({"beep", "copy", "copy"}));
    setSound(nullptr);
}

QTEST_MAIN(TestWindowMenus)
#include "tst_window_menus.moc"
