/*
 * Qt widget tests of the editor window's attachment list. Almost every test builds an
 * EditorFixture over order 1002, waits until it is loaded, then drives the list through its
 * buttons, keys, the fixture's clipboard and hand-built drag events. The file and link dialogs are
 * replaced through setOpenFilesDialogForTesting and setUrlSetupForTesting, and cleanup resets both
 * after every test. Message boxes are answered in advance with queueBoxAnswer and checked
 * afterwards with takeAnsweredBoxes. Results are read from the list's item texts, the header
 * label's markup and the files written below the order's folder in XRE.Files.
 */
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>
#include <memory>

#include "app/attachment_list.h"
#include "app/slot_controls.h"
#include "app/url_setup.h"
#include "common/folder_end.h"
#include "common/user_mode_ini.h"
#include "editor_fixture.h"
#include "rules/xml_exception.h"
#include "support/qt_screenshot.h"
#include "ui/dim_overlay.h"
#include "ui/html_label.h"
#include "ui/open_files_dialog.h"
#include "writer/attachment_folder.h"

namespace fs = std::filesystem;

// The attachment list of the editor window: adding by button, clipboard and drop, the overwrite question,
// removing with the selection rule, the header, links and their dialog, double-clicks, the drawn items.
class TestAttachmentList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void buttonAddsAcceptedFilesAndRemembersTheFolder();
    void ctrlVAddsTheClipboardFiles();
    void dropOfFilesIsHandedOverAndMovesNothing();
    void dropOfAWebLinkOpensTheLinkDialog();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void removeSelectsTheNextItem_data();
    void removeSelectsTheNextItem();
    void loadShowsTheHeaderOfTheSavedList();
    void headerCountsAndMarksTheWindowChanged();
    void linksTypedTwiceAndEditedByDoubleClick();
    void doubleClickOnAFileShowsItInTheFileManager();
    void vanishedFileIsReportedAndTheListStaysUsable();
    void itemsAreDrawnThreeLinesHigh();
    void urlSetupDialog();
    void aFileTooLargeToEmbedIsRefused_data();
    void aFileTooLargeToEmbedIsRefused();
    void linkDialogIsDimmedAndTakesOnlyWebAddresses();
};

namespace {

// Source files for adding, kept in a "quelle" folder beside the database copy, so that every added
// file comes from outside the attachments folder.
struct Files
{
    explicit Files(EditorFixture& f) : folder(f.database.parent_path() / "quelle") { fs::create_directories(folder); }
    // Writes `size` bytes of 'x' under the name, replacing any earlier file, and returns its full
    // path as the list would receive it.
    QString make(const std::string& name, std::size_t size = 10) const
    {
        std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
        return QString::fromStdString((folder / name).string());
    }
    fs::path folder;
};

// The item texts from top to bottom, as the user sees them.
QStringList listNames(EditorFixture& f)
{
    QStringList names;
    auto* list = f.child<QListWidget>("LBAttachments");
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Fixed to order 1002 (kOrder); the test of order 1001 builds its own path.
fs::path attachmentsFolder(EditorFixture& f)
{
    return f.database / "XRE.Files" / "1002" / "attachments";
}

// Returns a new object that the caller owns; the clipboard takes it over through setMimeData, and
// the drop callers keep it in a unique_ptr or on the stack.
QMimeData* fileUrls(const QStringList& files)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    return data;
}

// Drops data on the list as a drag with the given proposed action; returns the drop action told to the source.
Qt::DropAction dropOnList(EditorFixture& f, QMimeData* data, Qt::DropAction action)
{
    QWidget* viewport = f.child<QListWidget>("LBAttachments")->viewport();
    const QPoint point(20, 20);
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(point, possible, data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(action);
    QApplication::sendEvent(viewport, &enter);
    // Qt::ActionMask is not a single drop action, so it marks a refusal apart from
    // Qt::IgnoreAction, which the list answers for data it accepts.
    if (!enter.isAccepted())
        return Qt::ActionMask;
    // The drop lands on the same point as the drag enter and proposes the same action.
    QDropEvent drop(QPointF(point), possible, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(action);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::ActionMask;
}

// A double-click as the desktop sends it: press and release, then the double-click.
void doubleClickRow(QListWidget* list, int row)
{
    // The centre of the item's rectangle, so both events hit that row.
    const QPoint point = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
}

// An order without attachments.
const char* const kOrder = "order-1002.json";

// The suffix that ends every expected header markup, listing the allowed kinds.
const QString kKinds = QStringLiteral(" [ Erlaubte Anhänge: pdf,png,jpg,csv,xlsx,ods ]");

} // namespace

// Qt runs this after each test function. Clearing both hooks means no later test calls a lambda
// whose captured locals are already gone.
void TestAttachmentList::cleanup()
{
    setOpenFilesDialogForTesting({});
    setUrlSetupForTesting({});
}

void TestAttachmentList::buttonAddsAcceptedFilesAndRemembersTheFolder()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    // A folder named like an accepted PDF, to show that a chosen folder is never added.
    fs::create_directories(files.folder / "Ordner.pdf");
    const QStringList chosen = {files.make("Lieferschein.pdf"), files.make("SCAN.PDF"), files.make("Foto.jpeg"),
                                files.make("Notiz.txt"),
                                QString::fromStdString((files.folder / "Ordner.pdf").string())};
    QList<OpenFilesRequest> requests;
    setOpenFilesDialogForTesting([&](const OpenFilesRequest& request) {
        requests << request;
        // The stub answers with every chosen path, the source folder and filter index 1.
        return OpenFilesAnswer{chosen, QString::fromStdString(files.folder.string()), 1};
    });
    f.child<QPushButton>("FAdd")->click();
    // Only the two PDFs are taken, whatever the case of the extension. .jpeg is not in the allowed
    // list (jpg is), and .txt is refused as well.
    QCOMPARE(listNames(f), QStringList({"Lieferschein.pdf", "SCAN.PDF"}));
    QVERIFY(fs::exists(attachmentsFolder(f) / "SCAN.PDF"));
    QVERIFY(!fs::exists(attachmentsFolder(f) / "Foto.jpeg"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].filters,
             QStringList({"Unterstützte Dateien PDF Dateien(.pdf) PNG Dateien(.png) JPG Dateien(.jpg) CSV "
                          "Dateien(.csv) Excel Tabellen(.xlsx) Openoffice Tabellen(.ods) ExternalReference(.url) "
                          "(*.pdf *.png *.jpg *.csv *.xlsx *.ods *.url)"}));
    QCOMPARE(requests[0].filterIndex, 1);
    QCOMPARE(requests[0].defaultSuffix, QString("pdf"));
    // On the first request the order has no remembered folder yet.
    QVERIFY(requests[0].folder.isEmpty());

    // The folder and filter are kept in the order's setup folder; the store points back afterwards.
    const fs::path setupIni = f.database / "XRE.Files" / "1002" / "setup" / "UserMode.INI";
    // The folder is stored in withFolderEnd's form, as the INI text below expects.
    const std::string folderText = withFolderEnd(files.folder.string());
    QCOMPARE(QString::fromStdString(readFileBytes(setupIni).value_or("")),
             QString::fromStdString("[MODE]\r\nOSOpenSaveFile.XRechnung.Path.1002=\"" + folderText +
                                    "\"\r\nOSOpenSaveFile.XRechnung.FI=1\r\n"));
    // The order's setup INI is used only while saving; afterwards userSettings points at another
    // UserMode.INI again.
    QVERIFY(userSettings().file() != setupIni);
    QCOMPARE(userSettings().file().filename().string(), std::string("UserMode.INI"));
    // The second click picks the same two names, so two overwrite questions come up; both are
    // answered No.
    queueBoxAnswer(false);
    queueBoxAnswer(false);
    f.child<QPushButton>("FAdd")->click();
    QCOMPARE(requests.size(), 2);
    // The second dialog opens in the folder remembered by the first.
    QCOMPARE(requests[1].folder, QString::fromStdString(folderText));
    QVERIFY(takeAnsweredBoxes().size() == 2); // the two names again: two overwrite questions
}

void TestAttachmentList::ctrlVAddsTheClipboardFiles()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    // Stunden.xlsx and Plan.png are allowed kinds; Notiz.txt is not.
    f.clipboard.setMimeData(fileUrls({files.make("Stunden.xlsx"), files.make("Notiz.txt"), files.make("Plan.png")}));
    // Anywhere in the window: here in the Leitweg-ID, which pastes its text all the same.
    QWidget* edit = f.window->slotControl(kSlotBuyerReference);
    edit->setFocus();
    // Focus changes arrive through the event loop, so the test waits for the edit to have focus
    // before sending the key.
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(listNames(f), QStringList({"Stunden.xlsx", "Plan.png"}));
    // In the list too; the same names again ask the overwrite question.
    queueBoxAnswer(false);
    queueBoxAnswer(false);
    auto* list = f.child<QListWidget>("LBAttachments");
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    // Answering No leaves the list unchanged, with no duplicate entries.
    QCOMPARE(listNames(f), QStringList({"Stunden.xlsx", "Plan.png"}));
    QCOMPARE(takeAnsweredBoxes().size(), std::size_t(2));
}

void TestAttachmentList::dropOfFilesIsHandedOverAndMovesNothing()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    const QString pdf = files.make("Aufmass.PDF");
    std::unique_ptr<QMimeData> data(fileUrls({pdf, files.make("Bild.jpeg")}));
    // A move is proposed, but the list answers IgnoreAction, so the drag source has no reason to
    // delete its originals.
    QCOMPARE(dropOnList(f, data.get(), Qt::MoveAction), Qt::IgnoreAction);
    // Handed over after the drag source was released.
    QVERIFY(listNames(f).isEmpty());
    QTRY_COMPARE(listNames(f), QStringList({"Aufmass.PDF"}));
    // The source PDF is still in place, and Bild.jpeg (.jpeg is not allowed) is left out.
    QVERIFY(QFile::exists(pdf));
    QVERIFY(fs::exists(attachmentsFolder(f) / "Aufmass.PDF"));
    // Text without files or a link is refused.
    QMimeData text;
    text.setText(QStringLiteral("nur Text"));
    // Plain text is already refused at drag enter, so dropOnList reports ActionMask.
    QCOMPARE(dropOnList(f, &text, Qt::CopyAction), Qt::ActionMask);
}

void TestAttachmentList::dropOfAWebLinkOpensTheLinkDialog()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    QStringList offered;
    // The stub plays the user and appends "/bericht" to the offered address.
    setUrlSetupForTesting([&](const QString& address) -> std::optional<QString> {
        offered << address;
        return address + QStringLiteral("/bericht");
    });
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://www.example.org/gross"))});
    QCOMPARE(dropOnList(f, &data, Qt::LinkAction), Qt::IgnoreAction);
    QTRY_COMPARE(listNames(f), QStringList({"example.orggrossbericht.url"}));
    QCOMPARE(offered, QStringList({"https://www.example.org/gross"}));
    // The link file is an InternetShortcut section with the confirmed address, in CRLF lines.
    QCOMPARE(QString::fromStdString(readFileBytes(attachmentsFolder(f) / "example.orggrossbericht.url").value_or("")),
             QString("[InternetShortcut]\r\nURL=https://www.example.org/gross/bericht\r\n"));
}

void TestAttachmentList::overwriteQuestion_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QByteArray>("kept");
    // Ja lets the second file ("neu") replace the first; Nein keeps the first ("alt").
    QTest::newRow("Ja") << true << QByteArray("neu");
    QTest::newRow("Nein") << false << QByteArray("alt");
}

void TestAttachmentList::overwriteQuestion()
{
    QFETCH(bool, yes);
    QFETCH(QByteArray, kept);
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    fs::create_directories(files.folder / "b");
    // Two files with the same name from two folders, with different content.
    std::ofstream(files.folder / "Plan.pdf", std::ios::binary) << "alt";
    std::ofstream(files.folder / "b" / "Plan.pdf", std::ios::binary) << "neu";
    auto* attachments = f.window->findChild<TAttachmentList*>();
    attachments->addFiles({QString::fromStdString((files.folder / "Plan.pdf").string())});
    // Only the second add raises a question, so only one answer is queued.
    queueBoxAnswer(yes);
    const QString second = QString::fromStdString((files.folder / "b" / "Plan.pdf").string());
    attachments->addFiles({second});
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    // The question names the full path of the file being added, not of the one already kept.
    QCOMPARE(boxes[0].text, second + QStringLiteral(" ist bereits vorhanden. Überschreiben?"));
    QCOMPARE(boxes[0].okCaption, QString("Ja"));
    QCOMPARE(boxes[0].cancelCaption, QString("Nein"));
    QCOMPARE(QByteArray::fromStdString(readFileBytes(attachmentsFolder(f) / "Plan.pdf").value_or("")), kept);
    // The list holds the name once, whatever the answer.
    QCOMPARE(listNames(f), QStringList({"Plan.pdf"}));
}

void TestAttachmentList::removeSelectsTheNextItem_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("selected");
    // Removing the middle of three rows leaves the selection on row 1, which now holds c.pdf.
    // Removing the last row with Delete selects row 0.
    QTest::newRow("middle by button") << 1 << false << QStringList({"a.pdf", "c.pdf"}) << 1;
    QTest::newRow("end by Delete") << 2 << true << QStringList({"a.pdf", "b.pdf"}) << 0;
}

void TestAttachmentList::removeSelectsTheNextItem()
{
    QFETCH(int, row);
    QFETCH(bool, byKey);
    QFETCH(QStringList, left);
    QFETCH(int, selected);
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    f.window->findChild<TAttachmentList*>()->addFiles({files.make("a.pdf"), files.make("b.pdf"), files.make("c.pdf")});
    auto* list = f.child<QListWidget>("LBAttachments");
    list->setCurrentRow(row);
    if (byKey)
        QTest::keyClick(list, Qt::Key_Delete);
    else
        f.child<QPushButton>("FDelete")->click();
    QCOMPARE(listNames(f), left);
    QCOMPARE(list->currentRow(), selected);
    // The current row is also selected, so the next Delete or button press has a target.
    QVERIFY(list->item(selected)->isSelected());
    QVERIFY(fs::exists(attachmentsFolder(f) / (row == 1 ? "b.pdf" : "c.pdf"))); // until the next generate
    // Two files of 10 bytes each: 20 / 1024 = 0.0195, shown with a German comma and two decimals
    // as 0,02 KB.
    QCOMPARE(f.child<HtmlLabel>("HLAttachments")->markup(), QStringLiteral("<b>2</b> Anhänge <b>0,02 KB</b>") + kKinds);
}

void TestAttachmentList::loadShowsTheHeaderOfTheSavedList()
{
    EditorFixture f; // order 1001 lists four attachments
    QVERIFY(f.showLoaded());
    std::uintmax_t bytes = 0;
    // The expected size is the sum of the files actually saved for order 1001.
    for (const auto& entry : fs::directory_iterator(f.database / "XRE.Files" / "1001" / "attachments"))
        bytes += entry.file_size();
    // The German locale writes the decimal comma, with two decimals as in the header.
    const QString size = QLocale(QLocale::German).toString(double(bytes) / 1024.0, 'f', 2);
    QCOMPARE(f.child<HtmlLabel>("HLAttachments")->markup(),
             QStringLiteral("<b>4</b> Anhänge <b>%1 KB</b>").arg(size) + kKinds);
    // Loading a saved list does not count as a change.
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
}

void TestAttachmentList::headerCountsAndMarksTheWindowChanged()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    auto* header = f.child<HtmlLabel>("HLAttachments");
    // An empty list shows "Keine" instead of a count and leaves out the size.
    QCOMPARE(header->markup(), QStringLiteral("<b>Keine</b> Anhänge") + kKinds);
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    Files files(f);
    f.window->findChild<TAttachmentList*>()->addFiles({files.make("a.pdf", 1000), files.make("b.csv", 536)});
    // 1000 + 536 = 1536 bytes, and 1536 / 1024 = 1.50, shown as 1,50 KB.
    QCOMPARE(header->markup(), QStringLiteral("<b>2</b> Anhänge <b>1,50 KB</b>") + kKinds);
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Modified);
    // The list reaches the order record on generate.
    FormValues form;
    f.window->storeFormValues(form);
    // storeFormValues hands over the names in list order.
    QCOMPARE(form.attachments, (std::vector<std::string>{"a.pdf", "b.csv"}));
}

void TestAttachmentList::linksTypedTwiceAndEditedByDoubleClick()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    // The answer has spaces around it, and the expected names show that they are trimmed away.
    std::optional<QString> answer = QStringLiteral(" https://example.org/akte ");
    QStringList offered;
    setUrlSetupForTesting([&](const QString& address) {
        offered << address;
        return answer;
    });
    f.child<QPushButton>("FURL")->click();
    f.child<QPushButton>("FURL")->click();
    // The same address twice gives a second file with ".1" before the extension instead of
    // overwriting the first.
    QCOMPARE(listNames(f), QStringList({"example.orgakte.url", "example.orgakte.1.url"}));
    // A new link always opens the dialog with an empty address.
    QCOMPARE(offered, QStringList({"", ""}));
    // Cancelled: nothing added.
    answer.reset();
    f.child<QPushButton>("FURL")->click();
    QCOMPARE(listNames(f).size(), 2);

    auto* list = f.child<QListWidget>("LBAttachments");
    auto doubleClick = [&](int row) { doubleClickRow(list, row); };
    // A changed address is written into the link file.
    answer = QStringLiteral("https://example.org/neu");
    // Double-clicking a link offers its stored address, already trimmed, and writes the answer
    // back into the same file.
    doubleClick(1);
    QCOMPARE(offered.last(), QString("https://example.org/akte"));
    QCOMPARE(QString::fromStdString(readFileBytes(attachmentsFolder(f) / "example.orgakte.1.url").value_or("")),
             QString("[InternetShortcut]\r\nURL=https://example.org/neu\r\n"));
    // A cleared address removes the item.
    answer = QString();
    doubleClick(0);
    QCOMPARE(listNames(f), QStringList({"example.orgakte.1.url"}));
    // A link file without its header has no address: nothing opens.
    std::ofstream(attachmentsFolder(f) / "example.orgakte.1.url", std::ios::binary | std::ios::trunc)
        << "URL=https://example.org\r\n";
    // The number of dialog calls so far, to show that the next double-click does not open the
    // dialog.
    const qsizetype asked = offered.size();
    doubleClick(0);
    QCOMPARE(offered.size(), asked);
    QCOMPARE(listNames(f).size(), 1);
}

void TestAttachmentList::doubleClickOnAFileShowsItInTheFileManager()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    // A name with an ampersand, as the name shown to the shell.
    f.window->findChild<TAttachmentList*>()->addFiles({files.make("Plan & Bau.pdf")});
    auto* list = f.child<QListWidget>("LBAttachments");
    list->setCurrentRow(0);
    doubleClickRow(list, 0);
    // The shell is asked to show the copy in the attachments folder, not the source file.
    QCOMPARE(f.shell.shownFiles,
             QStringList({QString::fromStdString((attachmentsFolder(f) / "Plan & Bau.pdf").string())}));
}

void TestAttachmentList::vanishedFileIsReportedAndTheListStaysUsable()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    auto* attachments = f.window->findChild<TAttachmentList*>();
    attachments->addFiles({files.make("weg.pdf"), files.make("da.pdf")});
    // The saved file is removed without the list knowing, so the next refresh finds it missing.
    fs::remove(attachmentsFolder(f) / "weg.pdf");
    // The answer for the error box that the refresh raises.
    queueBoxAnswer(true);
    f.child<QPushButton>("FDelete")->click(); // nothing selected: only the header refresh
    std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    // The error box carries the text "OSError", flagged as an error.
    QCOMPARE(boxes[0].text, QString("OSError"));
    QVERIFY(boxes[0].error);
    // Removing the vanished name makes the list whole again.
    auto* list = f.child<QListWidget>("LBAttachments");
    // Row 0 is weg.pdf, since rows keep the order in which files were added.
    list->setCurrentRow(0);
    f.child<QPushButton>("FDelete")->click();
    QCOMPARE(listNames(f), QStringList({"da.pdf"}));
    // With the missing file gone from the list, the refresh raises no box.
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestAttachmentList::itemsAreDrawnThreeLinesHigh()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    f.window->findChild<TAttachmentList*>()->addFiles(
        {files.make("Lieferschein & Aufmass.pdf"),
         files.make("Leistungsnachweis_Schule_Nord_Sanierung_Sporthalle_Bauabschnitt_2_Maerz_2024_final.pdf"),
         files.make("Stunden.xlsx")});
    auto* list = f.child<QListWidget>("LBAttachments");
    list->setCurrentRow(1);
    // Each item is three times the line height of windowFont(13, true).
    const int height = 3 * QFontMetrics(windowFont(13, true)).height();
    QCOMPARE(list->visualItemRect(list->item(0)).height(), height);
    // The selected item in white on blue-grey.
    const QImage image = list->viewport()->grab().toImage();
    const QRect selected = list->visualItemRect(list->item(1));
    // A pixel 3 px inside the top-left corner of the selected item lies on its background.
    QCOMPARE(image.pixelColor(selected.left() + 3, selected.top() + 3), QColor(0x80, 0x80, 0xC0));
    // Also writes the screenshot of the list for inspection.
    saveScreenshot(*f.window, "attachment-list");
}

void TestAttachmentList::urlSetupDialog()
{
    // No fixture here, so the test installs a shell of its own and removes it at the end.
    RecordingShell shell;
    setShell(&shell);
    TURLSetup dialog(QStringLiteral("  https://example.org/a  "));
    QCOMPARE(dialog.windowTitle(), QString("Externe Anhänge"));
    QCOMPARE(dialog.size(), QSize(786, 160));
    QVERIFY(dialog.findChild<HtmlLabel*>("HLHeader")
                ->markup()
                .startsWith("Wenn Sie Anhänge übermitteln müssen, die größer als 10 mB sind"));
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>("EURL");
    // A double-click in the edit opens its address, trimmed, through the shell.
    QTest::mouseDClick(edit, Qt::LeftButton);
    QCOMPARE(shell.openedUrls, QList<QUrl>({QUrl("https://example.org/a")}));
    // A dropped web link replaces the text, after the hand-over.
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.org/b"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    // As with the list, the drop answers IgnoreAction and the text is replaced later, hence
    // QTRY_COMPARE.
    QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
    QTRY_COMPARE(edit->text(), QString("https://example.org/b"));
    saveScreenshot(dialog, "url-setup");
    // Enter confirms with the trimmed text; Esc does not confirm.
    QSignalSpy finished(&dialog, &QDialog::finished);
    edit->setText(QStringLiteral(" https://example.org/c "));
    // Return accepts the dialog, and address() gives the text without its surrounding spaces.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.address(), QString("https://example.org/c"));
    // The dialog is shown again, to check that Escape rejects it.
    dialog.show();
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    setShell(nullptr);
}

void TestAttachmentList::aFileTooLargeToEmbedIsRefused_data()
{
    // The road by which the files reach the list: the Dazu button, Ctrl+V in the list, or a drop.
    QTest::addColumn<QString>("road");
    QTest::newRow("Dazu") << "Dazu";
    QTest::newRow("Ctrl+V") << "Ctrl+V";
    QTest::newRow("drop") << "drop";
}

// A 12 MB PDF used to be taken without a word and stopped the invoice at the reader of its recipient.
void TestAttachmentList::aFileTooLargeToEmbedIsRefused()
{
    QFETCH(QString, road);
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    Files files(f);
    // One byte over kMaxEmbeddedFileBytes against exactly that size: the limit itself is still
    // accepted.
    const QStringList chosen = {files.make("Scan gross.pdf", kMaxEmbeddedFileBytes + 1),
                                files.make("Grenze.pdf", kMaxEmbeddedFileBytes)};
    // The answer for the single refusal box.
    queueBoxAnswer(true);
    // The drop data is made on every road but used only by the drop; the unique_ptr frees it in
    // every case.
    std::unique_ptr<QMimeData> dropped(fileUrls(chosen));
    if (road == "Dazu") {
        setOpenFilesDialogForTesting([&](const OpenFilesRequest&) {
            return OpenFilesAnswer{chosen, QString::fromStdString(files.folder.string()), 1};
        });
        f.child<QPushButton>("FAdd")->click();
    } else if (road == "Ctrl+V") {
        // The clipboard gets a copy of its own, since it takes ownership of what it is given.
        f.clipboard.setMimeData(fileUrls(chosen));
        auto* list = f.child<QListWidget>("LBAttachments");
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    } else {
        QCOMPARE(dropOnList(f, dropped.get(), Qt::CopyAction), Qt::IgnoreAction);
    }
    // The drop adds its files later, so the test waits; on the other roads the list is already
    // complete.
    QTRY_COMPARE(listNames(f), QStringList({"Grenze.pdf"}));
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    // The box names only the refused file, with the quotes written as &quot; markup.
    QCOMPARE(boxes[0].text, QString("Die Datei Scan gross.pdf ist größer als 7 MB und kann nicht in die XRechnung "
                                    "eingebettet werden. Legen Sie das Dokument im Netz ab und geben Sie mit "
                                    "&quot;+Url&quot; die Adresse an, unter der es zu finden ist."));
    QVERIFY(boxes[0].error);
    QVERIFY(!fs::exists(attachmentsFolder(f) / "Scan gross.pdf"));
}

// "+Url" used to take "kein url" and to encode umlauts as Windows-1252 bytes.
void TestAttachmentList::linkDialogIsDimmedAndTakesOnlyWebAddresses()
{
    EditorFixture f(kOrder);
    QVERIFY(f.showLoaded());
    bool checked = false;
    bool dimmed = false;
    bool markedWhileWrong = false;
    bool stayedOpen = false;
    bool unmarkedWhenRight = false;
    // The zero timer fires once the FURL click's modal dialog runs its own event loop; the click
    // below does not return until the dialog is closed.
    QTimer::singleShot(0, f.window.get(), [&] {
        auto* dialog = qobject_cast<TURLSetup*>(QApplication::activeModalWidget());
        // Without a modal dialog nothing is set, and the checks after the click fail.
        if (!dialog)
            return;
        dimmed = f.window->findChild<TDimmedForm*>() != nullptr;
        auto* edit = dialog->findChild<QLineEdit*>("EURL");
        edit->setText(QStringLiteral("kein url"));
        // The field is marked as soon as the text stops being a web address, before OK is pressed.
        markedWhileWrong = edit->property("fieldMarked").toBool();
        saveScreenshot(*f.window, "url-setup-refused", dialog);
        // The answer for the error box that OK raises on the invalid text.
        queueBoxAnswer(true);
        QTest::mouseClick(dialog->findChild<QPushButton*>("FOK"), Qt::LeftButton);
        // After the refusal the dialog must still be open for a second try.
        stayedOpen = dialog->isVisible();
        edit->setText(QStringLiteral("  https://example.com/Prüf bericht "));
        unmarkedWhenRight = !edit->property("fieldMarked").toBool();
        checked = true;
        // The valid address closes the dialog, and the click above then returns.
        QTest::mouseClick(dialog->findChild<QPushButton*>("FOK"), Qt::LeftButton);
    });
    f.child<QPushButton>("FURL")->click();
    QVERIFY(checked);
    QVERIFY(dimmed);
    QVERIFY(markedWhileWrong);
    QVERIFY(stayedOpen);
    QVERIFY(unmarkedWhenRight);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, QString::fromUtf8(TURLSetup::kInvalidAddressMessage));
    QVERIFY(boxes[0].error);
    // Surrounding spaces are trimmed, ü is written as its UTF-8 bytes %C3%BC and the inner space
    // as %20, in the name and in the file.
    QCOMPARE(listNames(f), QStringList({"example.comPr%C3%BCf%20bericht.url"}));
    QCOMPARE(
        QString::fromStdString(readFileBytes(attachmentsFolder(f) / "example.comPr%C3%BCf%20bericht.url").value_or("")),
        QString("[InternetShortcut]\r\nURL=https://example.com/Pr%C3%BCf%20bericht\r\n"));
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(TestAttachmentList)
#include "tst_attachment_list.moc"
