/*
 * Tests the editor's invoice-format combo box "CBFormat" through an EditorFixture window and
 * session. One test checks that a chosen format is remembered for the buyer and that "XRechnung
 * (CII)" writes a CrossIndustryInvoice XML file, which is handed to the clipboard and the shell.
 * Another checks that switching back to "XRechnung (UBL)" gives the same bytes and file name as a
 * session that never had a choice. A third checks that "ZUGFeRD-PDF" either writes a PDF or shows
 * exactly one error box. Box answers must be queued with queueBoxAnswer before the call that may
 * raise a box, and are then collected with takeAnsweredBoxes.
 */
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <fstream>
#include <iterator>

#include "editor_fixture.h"
#include "support/conformance_kit.h"
#include "support/qt_screenshot.h"

namespace fs = std::filesystem;

// The format of the invoice file beside the main button: kept per buyer, written by generate, handed on to the
// clipboard, named on the page "Vorschau".
class TestInvoiceFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theChoiceIsKeptForTheBuyerAndWrittenInCii();
    void xrechnungUblIsTheFileOfBefore();
    void aPdfFormatWritesThePdfOrShowsTheRefusal();
};

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, so the
// searches on the result fail instead of throwing.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Selects an entry by its exact caption. findText gives -1 for an unknown caption, and QVERIFY2
// then records the failure with that caption. It returns only from this helper, so the caller
// keeps running.
void choose(EditorFixture& f, const QString& caption)
{
    auto* format = f.child<QComboBox>("CBFormat");
    const int index = format->findText(caption);
    QVERIFY2(index >= 0, qPrintable(caption));
    format->setCurrentIndex(index);
}

QString shownFormat(const EditorFixture& f)
{
    return f.child<QComboBox>("CBFormat")->currentText();
}

} // namespace

void TestInvoiceFormat::theChoiceIsKeptForTheBuyerAndWrittenInCii()
{
    EditorFixture first; // order 1001 of the Stadtverwaltung Musterstadt
    QVERIFY(first.showLoaded());
    // A buyer without a stored choice starts on UBL, and the box offers four formats.
    QCOMPARE(shownFormat(first), QString("XRechnung (UBL)"));
    QCOMPARE(first.child<QComboBox>("CBFormat")->count(), 4);
    choose(first, "XRechnung (CII)");
    saveScreenshot(*first.window, "editor-format-choice");
    QVERIFY(first.window->generate());
    // An empty list means generate raised no message box of any kind.
    QVERIFY2(takeAnsweredBoxes().empty(), "no message");
    const fs::path invoice = first.session->invoiceFile();
    QCOMPARE(invoice.extension().string(), std::string(".xml"));
    QVERIFY(fileText(invoice).find("CrossIndustryInvoice") != std::string::npos);
    const QString file = QString::fromStdU16String(invoice.u16string());
    // The clipboard must hold exactly one URL, the invoice file, and the shell must have been
    // shown exactly that file.
    QCOMPARE(first.clipboard.content->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    QCOMPARE(first.shell.shownFiles, QStringList{file});
    // One order session at a time.
    first.window.reset();
    first.session.reset();
    {
        // Another order of the same address record starts with CII; another buyer with XRechnung (UBL).
        EditorFixture second("order-1004.json");
        // Sharing the first fixture's database lets the next window read the format the first one
        // stored for this buyer.
        second.database = first.database;
        QVERIFY(second.showLoaded());
        QCOMPARE(shownFormat(second), QString("XRechnung (CII)"));
        second.window->close();
    }
    {
        EditorFixture other("order-1002.json");
        other.database = first.database;
        QVERIFY(other.showLoaded());
        QCOMPARE(shownFormat(other), QString("XRechnung (UBL)"));
        other.window->close();
    }
    (void)takeAnsweredBoxes();

    // When the invoice is only queued for a later conformance-kit run, the test ends here.
    // Otherwise the kit checks the file, the test is skipped if the kit is absent, and a nonzero
    // exit code fails it with the kit's output.
    if (queuedForConformanceKit(invoice, "tst_invoice_format-cii.xml"))
        return;
    const KitRun run = runConformanceKit({invoice}, first.m_temp.path() / "report.txt");
    QSKIP_WITHOUT_CONFORMANCE_KIT(run);
    QVERIFY2(run.exitCode == 0, run.output.c_str());
}

void TestInvoiceFormat::xrechnungUblIsTheFileOfBefore()
{
    EditorFixture f;
    std::string before;
    fs::path beforeName;
    // The fixture's window and session are dropped so that the plain session below is the only one
    // open.
    f.window.reset();
    f.session.reset();
    {
        // The session as it was before there was a choice: no output set.
        OrderSession plain;
        plain.loadFromFiles(f.database.string(), f.orderFile);
        // Writes to an explicit path and keeps both the bytes and the default invoice file name
        // for comparison.
        const GenerateOutcome outcome = plain.generateTo(f.m_temp.path() / "before.xml");
        QVERIFY2(outcome.ok, outcome.message.c_str());
        before = fileText(f.m_temp.path() / "before.xml");
        beforeName = plain.invoiceFile().filename();
    }
    f.session = std::make_unique<OrderSession>();
    f.window = std::make_unique<TAttachmentsFrm>(
        *f.session, [&f](OrderSession& s) { s.loadFromFiles(f.database.string(), f.orderFile); });
    QVERIFY(f.showLoaded());
    // Passing through the PDF format first proves that choosing UBL again restores the plain
    // output, not just the initial default.
    choose(f, "ZUGFeRD-PDF");
    choose(f, "XRechnung (UBL)");
    QVERIFY(f.window->generate());
    QVERIFY2(takeAnsweredBoxes().empty(), "no message");
    // Name and bytes must both match the output made without any format choice.
    QCOMPARE(f.session->invoiceFile().filename(), beforeName);
    QVERIFY(fileText(f.session->invoiceFile()) == before);
}

void TestInvoiceFormat::aPdfFormatWritesThePdfOrShowsTheRefusal()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    choose(f, "ZUGFeRD-PDF");
    // The chosen format already changes the reported invoice file to .pdf before anything is
    // generated.
    const fs::path pdf = f.session->invoiceFile();
    QCOMPARE(pdf.extension().string(), std::string(".pdf"));
    f.child<QPushButton>("FTabPreview")->click();
    // Index 2 of PageControl is the "Vorschau" page.
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 2);
    QCOMPARE(f.child<QLabel>("LPreviewOutput")->text(),
             "Erzeugt wird: " + QString::fromStdU16String(pdf.filename().u16string()) + " (ZUGFeRD-PDF)");

    // One "yes" answer is queued for the error box a refusal would show. The branch below decides
    // which outcome occurred.
    queueBoxAnswer(true);
    const bool written = f.window->generate();
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    if (written) {
        // The PDF writer is there: the PDF goes to the clipboard.
        QVERIFY(boxes.empty());
        QVERIFY(fileText(pdf).starts_with("%PDF-"));
        QCOMPARE(f.clipboard.content->urls(),
                 QList<QUrl>{QUrl::fromLocalFile(QString::fromStdU16String(pdf.u16string()))});
    } else {
        // A refusal of the writer is shown as any other; nothing is handed on and the window stays.
        QCOMPARE(boxes.size(), std::size_t(1));
        QVERIFY(boxes[0].error);
        QVERIFY(!boxes[0].text.isEmpty());
        QVERIFY(!fs::exists(pdf));
        QVERIFY(!f.clipboard.content);
        QVERIFY(f.window->isVisible());
        f.window->close();
        (void)takeAnsweredBoxes();
    }
}

QTEST_MAIN(TestInvoiceFormat)
#include "tst_invoice_format.moc"
