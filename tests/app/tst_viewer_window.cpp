// The viewer of received e-invoices: UBL, CII and a hybrid PDF opened and shown with their checks; a file dropped
// on the window; attachments decoded into the temporary folder under a cleaned name and never run; the PDF's
// invoice data saved byte for byte; the page saved as PDF; a file that is no invoice named in German.

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/viewer/viewer_window.h"
#include "common/temp_folder.h"
#include "editor_fixture.h"
#include "hybrid/hybrid_pdf_factory.h"
#include "support/qt_screenshot.h"
#include "support/scratch_folder.h"
#include "ui/window_font.h"

namespace {

namespace fs = std::filesystem;

// All tests but the last read one of their invoices from this folder, either directly or after
// changing it.
const fs::path kSamples = "/work/shared/xrechnung-samples";

// Reads through a binary stream into a string, so the comparisons below see the raw bytes with no
// newline translation.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Converting through UTF-16 keeps non-ASCII characters of a path intact on Windows, where a narrow
// string would pass through the local code page.
QString qPath(const fs::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

// The window opened on a file and waited for until shown (or refused).
bool openAndWait(ViewerWindow& window, const fs::path& file)
{
    // Both spies are attached before openFile, so a signal emitted during the call itself is not
    // missed.
    QSignalSpy shown(&window, &ViewerWindow::invoiceShown);
    QSignalSpy failed(&window, &ViewerWindow::openFailed);
    window.openFile(qPath(file));
    // Waits up to 20 seconds for either signal; the result is true only if invoiceShown came, so
    // both openFailed and a timeout yield false.
    return QTest::qWaitFor([&] { return !shown.isEmpty() || !failed.isEmpty(); }, 20000) && !shown.isEmpty();
}

} // namespace

class TestViewerWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerWindowFont(); }
    // Each test gets a RecordingShell, so opening a file records its URL or shown path instead of
    // launching anything.
    void init() { setShell(&m_shell); }
    void cleanup()
    {
        setShell(nullptr);
        ViewerWindow::setFileChooser({});
        // Resetting the shell empties the recorded lists, so the counts checked in the next test
        // start at zero.
        m_shell = RecordingShell{};
    }

    void showsTheSampleWithoutFinding_data();
    void showsTheSampleWithoutFinding();
    void aDroppedFileIsShown();
    void attachmentsAreDecodedUnderACleanedNameAndNeverRun();
    void thePdfsInvoiceDataAreSavedByteForByte();
    void thePageIsSavedAsPdf();
    void aFileThatIsNoInvoiceIsNamed();

private:
    PrivateTempFolder m_temp;
    RecordingShell m_shell;
};

void TestViewerWindow::showsTheSampleWithoutFinding_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("number");
    // The second column is a number expected in the shown page; an empty value, as in the last
    // row, skips that check.
    QTest::newRow("ubl") << QStringLiteral("01.01a-INVOICE_ubl.xml") << QStringLiteral("123456XX");
    QTest::newRow("cii") << QStringLiteral("cii/01.01_comprehensive_test_uncefact.xml") << QStringLiteral("1234567");
    QTest::newRow("cii-extension") << QStringLiteral("cii/03.01a-INVOICE_uncefact.xml") << QString();
}

void TestViewerWindow::showsTheSampleWithoutFinding()
{
    QFETCH(QString, file);
    QFETCH(QString, number);
    ViewerWindow window;
    window.show();
    QVERIFY(openAndWait(window, kSamples / file.toStdString()));
    QVERIFY(window.checks->isVisible());
    QVERIFY2(window.checks->text().contains(QStringLiteral("Keine Befunde.")), qPrintable(window.checks->text()));
    if (!number.isEmpty())
        QVERIFY(window.browser->toPlainText().contains(number));
    // For plain XML, the two hybrid-PDF buttons stay hidden, while saving the page as PDF is still
    // offered.
    QVERIFY(!window.openPdfButton->isVisible());
    QVERIFY(!window.saveXmlButton->isVisible());
    QVERIFY(window.savePdfButton->isEnabled());
    // The screenshot is named after the data row, for example "viewer-ubl".
    saveScreenshot(window, QStringLiteral("viewer-") + QString::fromLatin1(QTest::currentDataTag()));
}

void TestViewerWindow::aDroppedFileIsShown()
{
    ViewerWindow window;
    window.show();
    QSignalSpy shown(&window, &ViewerWindow::invoiceShown);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(qPath(kSamples / "cii" / "01.05a-INVOICE_uncefact.xml"))});
    // The window has to accept the enter event with the file's URL before the drop is sent.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The invoice is shown only after the drop event returns, so the test waits for the signal.
    QVERIFY(shown.wait(20000));
    QVERIFY(window.status->text().contains(QStringLiteral("CII")));
    // Text is no file: not taken.
    QMimeData text;
    text.setText(QStringLiteral("Rechnung"));
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Starting from not accepted means only the window's own handler could flip the flag, so the
    // check below tests that handler.
    textEnter.setAccepted(false);
    QApplication::sendEvent(&window, &textEnter);
    QVERIFY(!textEnter.isAccepted());
}

void TestViewerWindow::attachmentsAreDecodedUnderACleanedNameAndNeverRun()
{
    ScratchFolder folder;
    std::string xml = readBytes(kSamples / "cii" / "01.01_comprehensive_test_uncefact.xml");
    const std::string first = "filename=\"01_15_Anhang_01.pdf\"";
    const std::string second = "filename=\"01_15_Anhang_02.pdf\"";
    // If the sample lacks either name, find returns npos and replace throws std::out_of_range,
    // ending the test at once.
    xml.replace(xml.find(first), first.size(), "filename=\"..\\..\\CON.pdf\"");
    // The two attachment names are replaced: one climbs up two folders to a device-style name, the
    // other climbs up to an executable.
    xml.replace(xml.find(second), second.size(), "filename=\"../Start.exe\"");
    writeBytes(folder.path() / "anlagen.xml", xml);
    ViewerWindow window;
    window.show();
    QVERIFY(openAndWait(window, folder.path() / "anlagen.xml"));
    QCOMPARE(window.attachments->count(), 2);
    saveScreenshot(window, QStringLiteral("viewer-attachments"));

    // A device name and path parts: decoded inside the temporary folder under a harmless name, then opened.
    const QString decoded = window.decodeAttachment(0);
    // Path parts are dropped and the name gets a leading underscore: "..\..\CON.pdf" becomes
    // "_CON.pdf" inside the "Empfangen" folder of the program's temporary folder.
    QCOMPARE(decoded, qPath(programTempFolder() / "Empfangen" / "_CON.pdf"));
    // The first five bytes of the decoded file are checked for the PDF header.
    QCOMPARE(readBytes(decoded.toStdU16String()).substr(0, 5), std::string("%PDF-"));
    QVERIFY(window.openAttachment(0));
    QCOMPARE(m_shell.openedUrls.size(), 1);
    // A URL holds the path with "/" on every system.
    QCOMPARE(QDir::toNativeSeparators(m_shell.openedUrls[0].toLocalFile()), QDir::toNativeSeparators(decoded));
    // A program is never run: only shown in its folder.
    QVERIFY(window.openAttachment(1));
    // The count stays at one: the executable gets no URL open, and only its folder is shown.
    QCOMPARE(m_shell.openedUrls.size(), 1);
    QCOMPARE(m_shell.shownFiles, QStringList{qPath(programTempFolder() / "Empfangen" / "Start.exe")});
    // Index 2 is past the two attachments, so nothing is decoded and an empty string comes back.
    QVERIFY(window.decodeAttachment(2).isEmpty());

    // The chooser answers only the attachment save question with the cleaned name suggested; any
    // other question gets an empty string.
    ViewerWindow::setFileChooser([&](QWidget*, ViewerWindow::FileQuestion question, const QString& suggested) {
        return question == ViewerWindow::FileQuestion::SaveAttachment && suggested == QStringLiteral("_CON.pdf")
                   ? qPath(folder.path() / "gespeichert.pdf")
                   : QString();
    });
    window.attachments->setCurrentRow(0);
    // Selecting a row is what enables the save button.
    QVERIFY(window.saveAttachmentButton->isEnabled());
    window.saveAttachmentButton->click();
    // The saved file must equal the decoded file byte for byte.
    QCOMPARE(readBytes(folder.path() / "gespeichert.pdf"), readBytes(decoded.toStdU16String()));
}

void TestViewerWindow::thePdfsInvoiceDataAreSavedByteForByte()
{
    ScratchFolder folder;
    const std::string xml = readBytes(kSamples / "cii" / "01.01a-INVOICE_uncefact.xml");
    // hybridpdf::make builds a PDF that carries the sample XML as an embedded file named
    // factur-x.xml.
    writeBytes(folder.path() / "rechnung.pdf", hybridpdf::make({{"factur-x.xml", xml}}));
    ViewerWindow window;
    window.show();
    QVERIFY(openAndWait(window, folder.path() / "rechnung.pdf"));
    // For a hybrid PDF, both the PDF itself can be opened and the XML can be saved.
    QVERIFY(window.openPdfButton->isVisible());
    QVERIFY(window.saveXmlButton->isEnabled());
    // The status line names the embedded file the invoice was read from.
    QVERIFY(window.status->text().contains(QStringLiteral("factur-x.xml")));
    QVERIFY(window.checks->text().contains(QStringLiteral("Keine Befunde.")));
    saveScreenshot(window, QStringLiteral("viewer-hybrid-pdf"));

    QString asked;
    ViewerWindow::setFileChooser([&](QWidget*, ViewerWindow::FileQuestion question, const QString& suggested) {
        // Records the suggested name, which must be the embedded file's name.
        asked = suggested;
        return question == ViewerWindow::FileQuestion::SaveXml ? qPath(folder.path() / "daten.xml") : QString();
    });
    window.saveXmlButton->click();
    QCOMPARE(asked, QStringLiteral("factur-x.xml"));
    QCOMPARE(readBytes(folder.path() / "daten.xml"), xml);
    window.openPdfButton->click();
    QCOMPARE(m_shell.openedUrls.size(), 1);
    // Opening hands the opened PDF file itself to the shell, not a copy of it.
    QCOMPARE(QDir::toNativeSeparators(m_shell.openedUrls[0].toLocalFile()), qPath(folder.path() / "rechnung.pdf"));
}

void TestViewerWindow::thePageIsSavedAsPdf()
{
    ScratchFolder folder;
    ViewerWindow window;
    window.show();
    QVERIFY(openAndWait(window, kSamples / "01.01a-INVOICE_ubl.xml"));
    ViewerWindow::setFileChooser([&](QWidget*, ViewerWindow::FileQuestion question, const QString&) {
        return question == ViewerWindow::FileQuestion::SavePdf ? qPath(folder.path() / "seite.pdf") : QString();
    });
    QSignalSpy saved(&window, &ViewerWindow::pdfSaved);
    window.savePdfButton->click();
    // Rendering the page as PDF may take a while, hence the 60-second wait.
    QVERIFY(saved.wait(60000));
    // pdfSaved carries the path that was written, and its first argument is compared with the path
    // the chooser returned.
    QCOMPARE(saved.takeFirst().at(0).toString(), qPath(folder.path() / "seite.pdf"));
    QCOMPARE(readBytes(folder.path() / "seite.pdf").substr(0, 5), std::string("%PDF-"));

    // Cancelled in the file dialog: nothing is made.
    ViewerWindow::setFileChooser([](QWidget*, ViewerWindow::FileQuestion, const QString&) { return QString(); });
    window.savePdfButton->click();
    // takeFirst above emptied the spy, so this one entry shows that a cancel still emits pdfSaved,
    // once, with an empty path.
    QCOMPARE(saved.size(), 1);
    QVERIFY(saved.takeFirst().at(0).toString().isEmpty());
}

void TestViewerWindow::aFileThatIsNoInvoiceIsNamed()
{
    ScratchFolder folder;
    // A PDF with no embedded files at all.
    writeBytes(folder.path() / "brief.pdf", hybridpdf::make({}));
    ViewerWindow window;
    window.show();
    QSignalSpy failed(&window, &ViewerWindow::openFailed);
    window.openFile(qPath(folder.path() / "brief.pdf"));
    QVERIFY(failed.wait(20000));
    // The first argument of openFailed is the German message naming the file as no e-invoice.
    QVERIFY(failed.first().at(0).toString().startsWith(QStringLiteral("Das PDF enthält keine elektronische Rechnung")));
    QVERIFY(window.status->text().contains(QStringLiteral("keine elektronische Rechnung")));
    // With no invoice shown, there is no page to save as PDF.
    QVERIFY(!window.savePdfButton->isEnabled());
    saveScreenshot(window, QStringLiteral("viewer-no-invoice"));
}

QTEST_MAIN(TestViewerWindow)
#include "tst_viewer_window.moc"
