/*
 * Drives one editor session from start to finish through simulated user actions, then reads the
 * generated invoice XML back as text. The editor runs on a newly initialised simulated database in
 * a private temporary folder. A recording shell and an in-memory clipboard are installed globally
 * while it runs. A file drop, a link from the replaced URL prompt and the delivery dialog each add
 * data before generate(). The XML must then hold the embedded file, its adjusted name, the
 * percent-encoded link and the delivery fields, and an external conformance kit finally validates
 * it.
 */
#include <QCheckBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/delivery_ex_frm.h"
#include "app/url_setup.h"
#include "editor_fixture.h"
#include "integration/sim_process.h"
#include "sim_editor.h"
#include "support/conformance_kit.h"
#include "support/file_text.h"
#include "support/scoped_waits.h"
#include "writer/attachments_block.h"

namespace fs = std::filesystem;

// The editor against the Kalmora stand-in as a user works it: a PDF dropped on the list, a link added with
// "+Url", separate delivery data entered in the dialog, and the generated file valid and carrying all three.
class TestAttachmentsEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void droppedFileLinkAndDeliveryReachTheInvoice();
};

namespace {

} // namespace

void TestAttachmentsEndToEnd::droppedFileLinkAndDeliveryReachTheInvoice()
{
    const ScopedWaits waits;
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    QVERIFY(initSimDatabaseFolder(database));
    RecordingShell shell;
    MemoryClipboard clipboard;
    setShell(&shell);
    setClipboard(&clipboard);
    SimEditor editor(database, "KMR-E2E", 43);
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;

    // A PDF dropped from the file manager with a move gesture.
    std::string pdf = "%PDF-1.4\n";
    // Appending every byte value from 0 to 255 after the header makes the base64 comparison below
    // fail on any byte the embedding alters.
    for (int i = 0; i < 256; ++i)
        pdf += static_cast<char>(i);
    const fs::path source = temp.path() / "Aufmass Nord.pdf";
    std::ofstream(source, std::ios::binary) << pdf;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(source.string()))});
    QWidget* viewport = window.findChild<QListWidget*>("LBAttachments")->viewport();
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(10, 10), possible, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), possible, &files, Qt::LeftButton, Qt::NoModifier);
    // A move is requested, yet the window must answer with IgnoreAction and the source file must
    // still exist afterwards, so a move gesture cannot cost the user the file.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
    // QTRY_COMPARE polls, which allows the list entry to appear after the drop event has returned.
    QTRY_COMPARE(window.findChild<QListWidget*>("LBAttachments")->count(), 1);
    QVERIFY(fs::exists(source));

    // A link by "+Url".
    setUrlSetupForTesting(
        [](const QString&) { return QStringLiteral("https://example.org/akten/gro\u00dfer bericht.pdf"); });
    window.findChild<QPushButton*>("FURL")->click();
    // The prompt replacement is cleared right after the one click, so it affects only this link;
    // the list then holds the file and the link.
    setUrlSetupForTesting({});
    QCOMPARE(window.findChild<QListWidget*>("LBAttachments")->count(), 2);

    // Separate delivery data.
    window.findChild<QCheckBox*>("CBDeliver")->setChecked(true);
    bool filled = false;
    // Clicking FDeliver below opens the dialog modally and blocks, so this zero-delay timer runs
    // inside the dialog's event loop, fills four fields and leaves with Escape. If no delivery
    // dialog is the active modal widget, nothing is filled and the check on filled fails.
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = qobject_cast<TDeliveryExFrm*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QTRY_VERIFY(dialog->isLoaded());
        dialog->findChild<QLineEdit*>("EDeliverReferenzDate")->setText(QStringLiteral("01.07.2024"));
        dialog->findChild<QLineEdit*>("EDeliverCountry")->setText(QStringLiteral("\u00d6sterreich"));
        dialog->findChild<QLineEdit*>("EDeliverTown")->setText(QStringLiteral("Graz"));
        dialog->findChild<QLineEdit*>("EDeliverZipCode")->setText(QStringLiteral("8010"));
        filled = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // After ten seconds the safety timer rejects whatever modal dialog is still open, so a dialog
    // the lambda did not close cannot hang the test.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open->done(QDialog::Rejected);
    });
    safety.start(10000);
    window.findChild<QPushButton*>("FDeliver")->click();
    QVERIFY(filled);

    // The dialog was left with Escape, yet its entries are expected in the XML, and generating
    // must show no message box.
    QVERIFY(window.generate());
    QVERIFY(takeAnsweredBoxes().empty());
    const fs::path invoice = session.invoiceFile();
    const std::string xml = fileText(invoice);
    // The embedded PDF must appear byte for byte as base64, and the space in the file name is
    // expected as a hyphen.
    QVERIFY(xml.find(">" + base64Encode(pdf) + "</cbc:EmbeddedDocumentBinaryObject>") != std::string::npos);
    QVERIFY(xml.find("filename=\"Aufmass-Nord.pdf\"") != std::string::npos);
    // The link's non-ASCII letter is expected as its UTF-8 bytes percent-encoded, and the space as
    // %20.
    QVERIFY(xml.find("<cbc:URI>https://example.org/akten/gro%C3%9Fer%20bericht.pdf</cbc:URI>") != std::string::npos);
    // The date typed in day.month.year order must come out as year-month-day, and the country
    // typed by name must come out as its two-letter code.
    QVERIFY(xml.find("<cbc:ActualDeliveryDate>2024-07-01</cbc:ActualDeliveryDate>") != std::string::npos);
    // The CRLF and the twelve-space indent between the two elements make the writer's exact layout
    // part of this check.
    QVERIFY(xml.find("<cbc:CityName>Graz</cbc:CityName>\r\n            <cbc:PostalZone>8010</cbc:PostalZone>") !=
            std::string::npos);
    QVERIFY(xml.find("<cbc:IdentificationCode>AT</cbc:IdentificationCode>") != std::string::npos);

    // The global shell and clipboard are reset before the kit runs, because the skip below may end
    // the test while they still point at these locals.
    setShell(nullptr);
    setClipboard(nullptr);
    const KitRun run = runConformanceKit({invoice}, temp.path() / "report.txt");
    // Everything above is already verified, so only the external validation may be skipped here;
    // any kit output becomes the failure message.
    QSKIP_WITHOUT_CONFORMANCE_KIT(run);
    QVERIFY2(run.exitCode == 0 && filesWithFindings(run, {invoice}).empty(), run.output.c_str());
}

QTEST_MAIN(TestAttachmentsEndToEnd)
#include "tst_attachments_end_to_end.moc"
