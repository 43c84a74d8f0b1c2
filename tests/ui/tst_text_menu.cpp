/*
 * Tests the plain-text menu TTextoxPopupMenu, the rich-text menu TRTFoxPopupMenu, installTextMenus
 * and the note link helpers. initTestCase routes the clipboard and shell through MemoryClipboard
 * and RecordingShell, so copies land in memory and opened links are only recorded. init makes a
 * scratch folder and points the file roots at a folder inside it. Menus are prepared for a field
 * with prepareFor and driven by triggering their named actions; results are read back from the
 * memory clipboard, the field's text or the files written. cleanup clears the copy target chooser
 * and folder store, drains the recorded boxes and removes the folder.
 */
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <memory>

#include "support/scratch_folder.h"
#include "testkit/system_env.h"
#include "ui/desktop_seams.h"
#include "ui/file_roots.h"
#include "ui/message_boxes.h"
#include "ui/note_links.h"
#include "ui/text_menu.h"
#include "ui/window_font.h"

// The text menus of the system's fields: their items and enabling rule, the installer, and the rich-text menu's
// copy and paste with file links; the links of the notes field.
class TestTextMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void itemsInTheirOrder();
    void enabledItems_data();
    void enabledItems();
    void installerGivesEachFieldItsMenu();
    void pasteOfTwoFilesInsertsTwoLinks();
    void pasteOfPlainTextOrABrokenListIsText_data();
    void pasteOfPlainTextOrABrokenListIsText();
    void copyOfTwoLinksPutsBothFilesOnTheClipboard();
    void copyWithoutLinksIsText();
    void copyOfOneLinkGoesThroughTheSaveDialog();
    void copyNeverOverwritesItsOwnFile();
    void noteLinksOpenWithTheShell();
    void screenshots();

private:
    QString makeFile(const QString& name);
    // A path below the test's scratch folder.
    [[nodiscard]] QString filePath(const QString& name) const
    {
        return QString::fromStdString((m_dir->path() / name.toStdString()).string());
    }
    std::unique_ptr<ScratchFolder> m_dir;
};

namespace {

class MemoryClipboard : public IClipboard
{
public:
    // Takes ownership of the data and frees what it held before.
    void setMimeData(QMimeData* data) override { content.reset(data); }
    // Null while nothing has been set since init reset it.
    [[nodiscard]] const QMimeData* mimeData() const override { return content.get(); }
    std::unique_ptr<QMimeData> content;
};

class RecordingShell : public IShell
{
public:
    bool openUrl(const QUrl& url) override
    {
        // Only records the link and reports success.
        opened.append(url);
        return true;
    }
    bool showFile(const QString&) override { return true; }
    QList<QUrl> opened;
};

// Installed once in initTestCase; init empties both between tests.
MemoryClipboard g_clipboard;
RecordingShell g_shell;

QAction* item(QMenu& menu, const char* name)
{
    // Finds the action by object name; null when no action has that name.
    return menu.findChild<QAction*>(QString::fromLatin1(name));
}

QString fileText(const QString& path)
{
    QFile file(path);
    // Empty string when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

void TestTextMenu::initTestCase()
{
    registerWindowFont();
    setClipboard(&g_clipboard);
    setShell(&g_shell);
}

void TestTextMenu::init()
{
    m_dir = std::make_unique<ScratchFolder>();
    // No alias file there: the file roots are empty, links hold full paths.
    setFileRootBase(filePath("documents"));
    g_clipboard.content.reset();
    g_shell.opened.clear();
}

void TestTextMenu::cleanup()
{
    // Empty function objects undo what copyOfOneLinkGoesThroughTheSaveDialog and
    // copyNeverOverwritesItsOwnFile set.
    setCopyTargetChooser({});
    setCopyFolderStore({});
    (void)takeAnsweredBoxes();
    m_dir.reset();
}

QString TestTextMenu::makeFile(const QString& name)
{
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The file's content is its own relative name, so fileText shows which file a copy came from,
    // such as "quelle/Plan A.pdf".
    if (file.open(QIODevice::WriteOnly))
        file.write(name.toUtf8());
    return path;
}

void TestTextMenu::itemsInTheirOrder()
{
    TTextoxPopupMenu menu;
    QStringList captions;
    for (QAction* action : menu.actions()) {
        // Separators are written as "-" so the list can be compared in one step.
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(captions, QStringList({"Ausschneiden", "Kopieren", QString::fromUtf8("Einfügen"), "-", "Alles markieren",
                                    QString::fromUtf8("Symbol einfügen")}));
    QVERIFY(!item(menu, "miSymbol")->isVisible());
}

void TestTextMenu::enabledItems_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("enabled"); // x cut, c copy, v paste, a select all
    // Paste is enabled on writable fields even though init left the memory clipboard empty;
    // read-only fields and a QLabel lose cut and paste, copy needs a selection, and select all is
    // always on.
    QTest::newRow("edit") << "edit" << false << false << "va";
    QTest::newRow("edit with selection") << "edit" << false << true << "xcva";
    QTest::newRow("read-only edit with selection") << "edit" << true << true << "ca";
    QTest::newRow("read-only edit") << "edit" << true << false << "a";
    QTest::newRow("multi-line with selection") << "plain" << false << true << "xcva";
    QTest::newRow("no ReadOnly property, selection") << "label" << false << true << "ca";
    QTest::newRow("no ReadOnly property") << "label" << false << false << "a";
}

void TestTextMenu::enabledItems()
{
    QFETCH(QString, field);
    QFETCH(bool, readOnly);
    QFETCH(bool, selection);
    QFETCH(QString, enabled);
    QWidget window;
    // The widget's parent is window; release at the end hands ownership back to it, so the widget
    // is not deleted twice.
    std::unique_ptr<QWidget> widget;
    if (field == u"edit") {
        auto* edit = new QLineEdit(QStringLiteral("Leitweg-ID"), &window);
        edit->setReadOnly(readOnly);
        if (selection)
            edit->setSelection(0, 4);
        widget.reset(edit);
    } else if (field == u"plain") {
        auto* edit = new QPlainTextEdit(QStringLiteral("Anmerkung"), &window);
        if (selection)
            edit->selectAll();
        widget.reset(edit);
    } else {
        auto* label = new QLabel(QStringLiteral("Beschriftung"), &window);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (selection)
            label->setSelection(0, 5);
        widget.reset(label);
    }
    TTextoxPopupMenu menu;
    menu.prepareFor(widget.get());
    QCOMPARE(item(menu, "miCut")->isEnabled(), enabled.contains('x'));
    QCOMPARE(item(menu, "miCopy")->isEnabled(), enabled.contains('c'));
    QCOMPARE(item(menu, "miPaste")->isEnabled(), enabled.contains('v'));
    QCOMPARE(item(menu, "miSelectAll")->isEnabled(), enabled.contains('a'));
    widget.release();
}

void TestTextMenu::installerGivesEachFieldItsMenu()
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* notes = new QPlainTextEdit(&window);
    notes->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    installTextMenus(&window);
    installTextMenus(&window); // a second call gives no second menu
    QContextMenuEvent onEdit(QContextMenuEvent::Mouse, QPoint(3, 3), edit->mapToGlobal(QPoint(3, 3)));
    // The menu opens for the line edit, names it as its field and gives it focus.
    QApplication::sendEvent(edit, &onEdit);
    auto* textMenu = window.findChild<TTextoxPopupMenu*>("TTextoxPopupMenu");
    QVERIFY(textMenu && textMenu->isVisible());
    QCOMPARE(textMenu->field(), static_cast<QWidget*>(edit));
    QVERIFY(edit->hasFocus());
    textMenu->hide();
    QContextMenuEvent onNotes(QContextMenuEvent::Mouse, QPoint(3, 3), notes->mapToGlobal(QPoint(3, 3)));
    // A QPlainTextEdit takes context menu events on its viewport.
    QApplication::sendEvent(notes->viewport(), &onNotes);
    auto* richMenu = window.findChild<TRTFoxPopupMenu*>("TRTFoxPopupMenu");
    QVERIFY(richMenu && richMenu->isVisible());
    QCOMPARE(richMenu->field(), static_cast<QWidget*>(notes));
    richMenu->hide();
    // Two menus after two install calls: one per field, none doubled.
    QCOMPARE(window.findChildren<TTextoxPopupMenu*>().size(), 2);
}

void TestTextMenu::pasteOfTwoFilesInsertsTwoLinks()
{
    const QString first = makeFile("Akte 1/Plan A.pdf");
    const QString second = makeFile("Liste B.csv");
    auto* data = new QMimeData;
    // The first file appears twice but is pasted as one link.
    data->setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
    g_clipboard.setMimeData(data);
    QPlainTextEdit notes(QStringLiteral("Vorher\n"));
    notes.moveCursor(QTextCursor::End);
    TRTFoxPopupMenu menu;
    menu.prepareFor(&notes);
    item(menu, "miPaste")->trigger();
    // The links name the files in this system's form ("file://C:\..." on Windows).
    QString expected =
        "Vorher\nfile://" + QDir::toNativeSeparators(first) + "\nfile://" + QDir::toNativeSeparators(second) + "\n";
    // Spaces in paths are written as '*' in links, so "Akte 1/Plan A.pdf" becomes
    // ".../Akte*1/Plan*A.pdf".
    expected.replace(' ', '*');
    expected.replace("Vorher*", "Vorher ");
    QCOMPARE(notes.toPlainText(), expected);
}

void TestTextMenu::pasteOfPlainTextOrABrokenListIsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    // Both rows paste plain text: one has no URL list, the other's list mixes a local file with a
    // web address.
    QTest::newRow("text whose first line is no file") << "Zeile eins\nZeile zwei"
                                                      << "";
    QTest::newRow("a list with a web address") << "Bitte lesen"
                                               << "https://example.org/x.pdf";
}

void TestTextMenu::pasteOfPlainTextOrABrokenListIsText()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    auto* data = new QMimeData;
    if (!url.isEmpty())
        data->setUrls({QUrl::fromLocalFile(makeFile("echt.pdf")), QUrl(url)});
    data->setText(text);
    g_clipboard.setMimeData(data);
    QPlainTextEdit notes;
    TRTFoxPopupMenu menu;
    menu.prepareFor(&notes);
    item(menu, "miPaste")->trigger();
    QCOMPARE(notes.toPlainText(), text);
}

void TestTextMenu::copyOfTwoLinksPutsBothFilesOnTheClipboard()
{
    const QString first = makeFile("a b.pdf");
    const QString second = makeFile("c.pdf");
    // Three links: the first with '*' for its space, the second plain, the third a file that does
    // not exist.
    QPlainTextEdit notes("Belege:\nfile://" + QString(first).replace(' ', '*') + "\nfile://" + second +
                         "\nfile:///nicht/da.pdf\n");
    notes.selectAll();
    TRTFoxPopupMenu menu;
    menu.prepareFor(&notes);
    item(menu, "miCopy")->trigger();
    QVERIFY(g_clipboard.mimeData());
    // Only the two existing files are copied, as URLs and as native paths joined by CRLF.
    QCOMPARE(g_clipboard.mimeData()->urls(), QList<QUrl>({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    QCOMPARE(g_clipboard.mimeData()->text(),
             QDir::toNativeSeparators(first) + "\r\n" + QDir::toNativeSeparators(second));
}

void TestTextMenu::copyWithoutLinksIsText()
{
    QPlainTextEdit notes(QStringLiteral("nur Text\nzweite Zeile"));
    notes.selectAll();
    TRTFoxPopupMenu menu;
    menu.prepareFor(&notes);
    item(menu, "miCopy")->trigger();
    QVERIFY(!g_clipboard.mimeData()->hasUrls());
    // Line breaks become CRLF in the copied text.
    QCOMPARE(g_clipboard.mimeData()->text(), QString("nur Text\r\nzweite Zeile"));
}

void TestTextMenu::copyOfOneLinkGoesThroughTheSaveDialog()
{
    const QString source = makeFile("quelle/Plan A.pdf");
    const QString target = makeFile("ziel/Plan A.pdf"); // exists already
    QString storedFolder;
    // Reader and writer of the remembered folder: the chooser starts in "start", and the chosen
    // folder is stored back.
    setCopyFolderStore({[this] { return filePath("start"); }, [&](const QString& f) { storedFolder = f; }});
    QString suggestedPath;
    // Captured by reference, so each step below changes what the chooser returns; an empty answer
    // counts as cancelling.
    QString answer = target;
    setCopyTargetChooser([&](QWidget*, const QString& suggested) {
        suggestedPath = suggested;
        return answer;
    });
    QPlainTextEdit notes("Siehe file://" + QString(source).replace(' ', '*'));
    notes.selectAll();
    TRTFoxPopupMenu menu;
    menu.prepareFor(&notes);

    // Declined: nothing written, the file goes onto the clipboard.
    queueBoxAnswer(false);
    item(menu, "miCopy")->trigger();
    QCOMPARE(suggestedPath, QDir::toNativeSeparators(filePath("start/Plan A.pdf")));
    QCOMPARE(storedFolder, QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
    std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].smallBox && boxes[0].question);
    QCOMPARE(boxes[0].text,
             QDir::toNativeSeparators(target) + QString::fromUtf8("<br>existiert bereits.<B> Überschreiben?"));
    // Declining leaves the target as it was.
    QCOMPARE(fileText(target), QString("ziel/Plan A.pdf"));
    QCOMPARE(g_clipboard.mimeData()->urls(), QList<QUrl>({QUrl::fromLocalFile(source)}));

    // "Ja": overwritten.
    queueBoxAnswer(true);
    item(menu, "miCopy")->trigger();
    QCOMPARE(takeAnsweredBoxes().size(), std::size_t(1));
    QCOMPARE(fileText(target), QString("quelle/Plan A.pdf"));

    // A new name: copied without a question; cancelled: onto the clipboard.
    answer = filePath("ziel/neu.pdf");
    item(menu, "miCopy")->trigger();
    QVERIFY(takeAnsweredBoxes().empty());
    QCOMPARE(fileText(answer), QString("quelle/Plan A.pdf"));
    // Emptied so the last check proves the cancelled copy put the file there.
    g_clipboard.content.reset();
    answer.clear();
    item(menu, "miCopy")->trigger();
    QCOMPARE(g_clipboard.mimeData()->urls(), QList<QUrl>({QUrl::fromLocalFile(source)}));
}

void TestTextMenu::copyNeverOverwritesItsOwnFile()
{
    const QString source = makeFile("selbst.pdf");
    // The chooser names the source itself: an error box appears instead of a question, and the
    // file stays unchanged.
    setCopyTargetChooser([&](QWidget*, const QString&) { return source; });
    QPlainTextEdit notes("file://" + source);
    notes.selectAll();
    TRTFoxPopupMenu menu;
    menu.prepareFor(&notes);
    queueBoxAnswer(true);
    item(menu, "miCopy")->trigger();
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(!boxes[0].question);
    QVERIFY(boxes[0].text.startsWith(QString::fromUtf8("<B>Möglicher Fehler:</B><br>")));
    QCOMPARE(fileText(source), QString("selbst.pdf"));
}

void TestTextMenu::noteLinksOpenWithTheShell()
{
    const QString file = makeFile("Bericht 1.pdf");
    QCOMPARE(noteLinkUrl("file://" + QString(file).replace(' ', '*')), QUrl::fromLocalFile(file));
    QCOMPARE(noteLinkUrl("www.example.org"), QUrl("http://www.example.org"));
    QCOMPARE(noteLinkUrl("https://example.org/a"), QUrl("https://example.org/a"));
    QCOMPARE(noteLinkUrl("file:///nicht/da.pdf"), QUrl());

    QPlainTextEdit notes;
    notes.resize(400, 200);
    installNoteLinks(&notes);
    notes.setPlainText(QStringLiteral("Siehe https://example.org/a bitte"));
    notes.show();
    QVERIFY(QTest::qWaitForWindowExposed(&notes));
    // The link is underlined; the text stays plain.
    const QTextBlock block = notes.document()->firstBlock();
    const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats[0].start, 6);
    QCOMPARE(formats[0].length, 21);
    QVERIFY(formats[0].format.fontUnderline());
    QCOMPARE(notes.toPlainText(), QString("Siehe https://example.org/a bitte"));
    QTextCursor cursor(notes.document());
    // Position 10 lies inside the link, so a click there opens it once; position 2, in "Siehe",
    // opens nothing.
    cursor.setPosition(10);
    const QPoint onLink = notes.cursorRect(cursor).center();
    QCOMPARE(noteLinkAt(&notes, onLink), QString("https://example.org/a"));
    QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, onLink);
    QCOMPARE(g_shell.opened, QList<QUrl>({QUrl("https://example.org/a")}));
    cursor.setPosition(2);
    QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, notes.cursorRect(cursor).center());
    QCOMPARE(g_shell.opened.size(), 1);
}

void TestTextMenu::screenshots()
{
    if (qEnvironmentVariableIsEmpty("XR_SCREENSHOT_DIR"))
        QSKIP("XR_SCREENSHOT_DIR is not set");
    const QDir dir(qEnvironmentVariable("XR_SCREENSHOT_DIR"));
    QWidget window;
    window.resize(400, 300);
    auto* edit = new QLineEdit(QStringLiteral("04011000-1234512345-06"), &window);
    edit->setGeometry(10, 10, 300, 24);
    edit->setSelection(0, 8);
    auto* notes = new QPlainTextEdit(QStringLiteral("file:///home/anna/Akte*1/Plan*A.pdf\n"), &window);
    notes->setGeometry(10, 50, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TTextoxPopupMenu textMenu;
    // Shows the menu for the line edit at a global position; the highlighted Copy item appears in
    // the screenshot.
    textMenu.popupFor(edit, window.mapToGlobal(QPoint(40, 30)));
    QVERIFY(QTest::qWaitForWindowExposed(&textMenu));
    textMenu.setActiveAction(item(textMenu, "miCopy"));
    QVERIFY(textMenu.grab().save(dir.filePath("text-menu.png")));
    textMenu.hide();
    TRTFoxPopupMenu richMenu;
    richMenu.popupFor(notes, window.mapToGlobal(QPoint(40, 80)));
    QVERIFY(QTest::qWaitForWindowExposed(&richMenu));
    QVERIFY(richMenu.grab().save(dir.filePath("rich-text-menu.png")));
    richMenu.hide();
}

QTEST_MAIN(TestTextMenu)
#include "tst_text_menu.moc"
