// The editor's page "Vorschau": the invoice of the current fields, in memory; a refusal with its link to the
// field; nothing written; attachments opened from the temporary folder; the PDF saved where the user says.

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/preview_page.h"
#include "app/preview_preparation.h"
#include "app/slot_controls.h"
#include "common/temp_folder.h"
#include "editor_fixture.h"
#include "preview/preview_reader.h"
#include "rules/slot_numbers.h"
#include "support/file_text.h"
#include "ui/html_label.h"

namespace {

namespace fs = std::filesystem;

// Every file below a folder with its size and time of last change.
std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(const fs::path& folder)
{
    std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

QLineEdit* edit(const EditorFixture& f, int slot)
{
    return qobject_cast<QLineEdit*>(f.window->slotControl(slot));
}

} // namespace

class TestPreviewPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheCurrentFieldsAndWritesNothing();
    void refusalShowsTheMessageAndTheLinkFocusesTheField();
    void unchangedInvoiceKeepsThePageAndARefusalEndsThat();
    void pageSetUpWhileTheUserPausesShowsTheLatestFields();
    void attachmentOpensFromTheTemporaryFolder();
    void damagedAttachmentHasNoLink();
    void savesThePdfWhereTheUserSays();
    void screenshotOfTwentyPositions();
};

void TestPreviewPage::showsTheCurrentFieldsAndWritesNothing()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    const auto before = snapshot(f.database);

    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-4711-NEU"));
    f.child<QPushButton>("FTabPreview")->click();
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 2);
    const QString shown = f.child<QTextBrowser>("PreviewBrowser")->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("BESTELLUNG-4711-NEU")));
    QVERIFY(shown.contains(QStringLiteral("Übersicht")));
    QVERIFY(shown.contains(QStringLiteral("Malerarbeiten Klassenzimmer")));
    QVERIFY(f.child<QPushButton>("FPreviewPdf")->isEnabled());
    QVERIFY(!f.child<HtmlLabel>("HLPreviewRefusal")->isVisible());

    // Typed again: the page is made afresh when it is shown again.
    f.child<QPushButton>("FTabXRechnung")->click();
    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-4712"));
    f.child<QPushButton>("FTabPreview")->click();
    QVERIFY(f.child<QTextBrowser>("PreviewBrowser")->toPlainText().contains(QStringLiteral("BESTELLUNG-4712")));

    QVERIFY(!fs::exists(f.session->invoiceFile()));
    QVERIFY(snapshot(f.database) == before);
    // The records keep what was saved: the typed reference is not in them.
    QVERIFY(f.session->customer().OrderReference != "BESTELLUNG-4712");
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestPreviewPage::refusalShowsTheMessageAndTheLinkFocusesTheField()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    f.window->activateWindow();
    const auto before = snapshot(f.database);
    f.child<QPushButton>("FTabSelf")->click();
    edit(f, kSlotOwnCity)->setText(QStringLiteral("x"));
    edit(f, kSlotOwnCity)->clear();
    f.child<QPushButton>("FTabPreview")->click();

    auto* refusal = f.child<HtmlLabel>("HLPreviewRefusal");
    QVERIFY(refusal->isVisible());
    QVERIFY(refusal->markup().contains(QStringLiteral("Ihr Ort fehlt.")));
    QVERIFY(refusal->markup().contains(QStringLiteral("href=\"feld\"")));
    QVERIFY(!f.child<QPushButton>("FPreviewPdf")->isEnabled());
    QVERIFY(f.child<QTextBrowser>("PreviewBrowser")->toPlainText().isEmpty());

    Q_EMIT refusal->anchorClicked(QStringLiteral("feld"));
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 1);
    QTRY_VERIFY(edit(f, kSlotOwnCity)->hasFocus());
    QCOMPARE(f.child<QLabel>("HLError")->text(), QStringLiteral("Ihr Ort fehlt."));
    QVERIFY(snapshot(f.database) == before);
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestPreviewPage::unchangedInvoiceKeepsThePageAndARefusalEndsThat()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    auto* browser = f.child<QTextBrowser>("PreviewBrowser");
    f.child<QPushButton>("FTabPreview")->click();
    const QString first = browser->toPlainText();
    QVERIFY(first.contains(QStringLiteral("Übersicht")));
    QVERIFY(browser->verticalScrollBar()->maximum() > 0);
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum() / 2);
    const int scrolled = browser->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // Nothing changed: the page is the one shown before, scrolled where it was.
    f.child<QPushButton>("FTabXRechnung")->click();
    f.child<QPushButton>("FTabPreview")->click();
    QCOMPARE(browser->verticalScrollBar()->value(), scrolled);
    QCOMPARE(browser->toPlainText(), first);

    // A refusal empties the page; the same invoice as before is then shown again, not taken as still shown.
    f.child<QPushButton>("FTabSelf")->click();
    const QString city = edit(f, kSlotOwnCity)->text();
    edit(f, kSlotOwnCity)->clear();
    f.child<QPushButton>("FTabPreview")->click();
    QVERIFY(browser->toPlainText().isEmpty());
    f.child<QPushButton>("FTabSelf")->click();
    edit(f, kSlotOwnCity)->setText(city);
    f.child<QPushButton>("FTabPreview")->click();
    QCOMPARE(browser->toPlainText(), first);
    QVERIFY(f.child<QPushButton>("FPreviewPdf")->isEnabled());
    QVERIFY(takeAnsweredBoxes().empty());
}

// After a change the page is set up on a thread of its own while the user pauses; a click then shows that page,
// and only when it is the page of the fields as they are at the click.
void TestPreviewPage::pageSetUpWhileTheUserPausesShowsTheLatestFields()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    auto* preparation = f.window->findChild<PreviewPreparation*>();
    QVERIFY(preparation);
    auto* browser = f.child<QTextBrowser>("PreviewBrowser");

    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-PAUSE-1"));
    QTRY_VERIFY(preparation->isReady());
    f.child<QPushButton>("FTabPreview")->click();
    QVERIFY(browser->toPlainText().contains(QStringLiteral("BESTELLUNG-PAUSE-1")));
    QVERIFY(!preparation->isReady()); // taken by the click

    // Typed during the pause and again before the click: the click shows what the fields say then.
    f.child<QPushButton>("FTabXRechnung")->click();
    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-PAUSE-2"));
    QTRY_VERIFY(preparation->isReady());
    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-PAUSE-3"));
    f.child<QPushButton>("FTabPreview")->click();
    QVERIFY(browser->toPlainText().contains(QStringLiteral("BESTELLUNG-PAUSE-3")));
    QVERIFY(!browser->toPlainText().contains(QStringLiteral("BESTELLUNG-PAUSE-2")));

    // A click while the page is under way waits for it; the window closes with the thread ended.
    f.child<QPushButton>("FTabXRechnung")->click();
    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-PAUSE-4"));
    QTRY_VERIFY(preparation->isBusy() || preparation->isReady());
    f.child<QPushButton>("FTabPreview")->click();
    QVERIFY(browser->toPlainText().contains(QStringLiteral("BESTELLUNG-PAUSE-4")));
    f.child<QPushButton>("FTabXRechnung")->click();
    edit(f, kSlotOrderReference)->setText(QStringLiteral("BESTELLUNG-PAUSE-5"));
    QTRY_VERIFY(preparation->isBusy() || preparation->isReady());
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestPreviewPage::attachmentOpensFromTheTemporaryFolder()
{
    EditorFixture f; // the temporary folder and the shell inside the test
    PreviewPage page;
    page.showInvoice(readPreviewFile("/work/shared/xrechnung-samples/01.01_comprehensive_test_ubl.xml"),
                     QStringLiteral("01.01_comprehensive_test_ubl.xml"));
    QVERIFY(page.browser->toHtml().contains(QStringLiteral("anlage:0")));
    Q_EMIT page.browser->anchorClicked(QUrl(QStringLiteral("anlage:0")));
    QCOMPARE(f.shell.openedUrls.size(), 1);
    const QString opened = f.shell.openedUrls[0].toLocalFile();
    QVERIFY(opened.endsWith(QStringLiteral("/Vorschau/01_15_Anhang_01.pdf")));
    QVERIFY(opened.startsWith(QDir::fromNativeSeparators(QString::fromStdU16String(programTempFolder().u16string()))));
    QCOMPARE(fileText(opened.toStdString()).substr(0, 5), std::string("%PDF-"));
    QVERIFY(!page.openAttachment(2));
    QVERIFY(!page.openAttachment(-1));
}

void TestPreviewPage::damagedAttachmentHasNoLink()
{
    EditorFixture f;
    Invoice invoice;
    invoice.number = "1";
    InvoiceAttachment damaged;
    damaged.embedded = true;
    damaged.damaged = true;
    damaged.fileName = "../../etwas.pdf";
    invoice.attachments.push_back(damaged);
    InvoiceAttachment sneaky;
    sneaky.embedded = true;
    sneaky.fileName = "../../ausserhalb.txt";
    sneaky.data = "x";
    invoice.attachments.push_back(sneaky);
    PreviewPage page;
    page.showInvoice(invoice, QStringLiteral("r.xml"));
    QVERIFY(!page.browser->toHtml().contains(QStringLiteral("anlage:0")));
    QVERIFY(page.browser->toPlainText().contains(QStringLiteral("beschädigt")));
    QVERIFY(!page.openAttachment(0));
    // A name with path parts stays inside the temporary folder.
    QVERIFY(page.openAttachment(1));
    const fs::path opened = f.shell.openedUrls.last().toLocalFile().toStdString();
    QCOMPARE(opened.parent_path(), (programTempFolder() / "Vorschau"));
    QVERIFY(f.shell.openedUrls.size() == 1);
}

void TestPreviewPage::savesThePdfWhereTheUserSays()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    const fs::path target = f.database.parent_path() / "vorschau.pdf";
    QString suggested;
    PreviewPage::setPdfFileChooser([&](QWidget*, const QString& name) {
        suggested = name;
        return QString::fromStdString(target.string());
    });
    f.child<QPushButton>("FTabPreview")->click();
    f.child<QPushButton>("FPreviewPdf")->click();
    PreviewPage::setPdfFileChooser({});
    QVERIFY(suggested.endsWith(QStringLiteral(".pdf")));
    QVERIFY(suggested.startsWith(QStringLiteral("xrechnung-")));
    QCOMPARE(fileText(target).substr(0, 5), std::string("%PDF-"));
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestPreviewPage::screenshotOfTwentyPositions()
{
    EditorFixture f;
    fs::copy_file(fs::path(XR_TEST_DATA_DIR) / "order-1020.json", f.orderFile, fs::copy_options::overwrite_existing);
    // The buyer's data as the sample order 1001 keeps it (Leitweg-ID, references, attachments).
    fs::copy(f.database / "XRE.Files" / "1001", f.database / "XRE.Files" / "1020", fs::copy_options::recursive);
    QVERIFY(f.showLoaded());
    const auto start = std::chrono::steady_clock::now();
    f.child<QPushButton>("FTabPreview")->click();
    const auto shownAfter = std::chrono::steady_clock::now() - start;
    const QString shown = f.child<QTextBrowser>("PreviewBrowser")->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Dispersionsfarbe weiß (Abschnitt 4)")),
             qPrintable(f.child<HtmlLabel>("HLPreviewRefusal")->markup()));
    qInfo("Vorschau of 20 positions shown after %lld ms",
          static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shownAfter).count()));
    if (qEnvironmentVariableIsEmpty("XR_SCREENSHOT_DIR"))
        QSKIP("XR_SCREENSHOT_DIR is not set");
    const QDir dir(qEnvironmentVariable("XR_SCREENSHOT_DIR"));
    QVERIFY(QDir().mkpath(dir.path()));
    f.window->resize(1100, 800);
    QTest::qWait(50);
    QVERIFY(f.window->grab().save(dir.filePath(QStringLiteral("preview-tab-20.png"))));
    // The positions, two tables of ten rows on the screen, as they read: as one table.
    auto* browser = f.child<QTextBrowser>("PreviewBrowser");
    QVERIFY(browser->find(QStringLiteral("Einheit"))); // first in the header row of the positions
    const QRect header = browser->cursorRect();
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->value() + header.top() - 60);
    QTest::qWait(50);
    QVERIFY(f.window->grab().save(dir.filePath(QStringLiteral("preview-tab-20-positions.png"))));
}

QTEST_MAIN(TestPreviewPage)
#include "tst_preview_page.moc"
