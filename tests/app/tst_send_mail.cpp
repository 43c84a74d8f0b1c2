/*
 * Drives the editor end to end through its e-mail path, with a simulated database and editor
 * behind it. generate() runs the send dialog modally, so a 10 ms timer fills in and submits the
 * dialog from inside that modal loop. A 30-second single shot rejects any modal dialog still open,
 * so generate() always returns. The delivery case then polls the database's outbox for the one
 * written mail and checks its header lines, its attachment and the invoice's syntax. The refusal
 * case installs a mail program through setMailProgramForTesting, resets it to nullptr at the end,
 * and checks that nothing was recorded, copied or delivered.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/encoding.h"
#include "common/temp_folder.h"
#include "editor_fixture.h"
#include "hostlink/host_commands.h"
#include "integration/eml_reader.h"
#include "mail/mail_handoff.h"
#include "mail/mail_program.h"
#include "sim_editor.h"
#include "support/conformance_kit.h"
#include "support/file_text.h"
#include "support/qt_screenshot.h"
#include "support/scoped_waits.h"
#include "ui/setup_mail.h"

namespace fs = std::filesystem;

// The whole road of an e-mailed XRechnung: the editor loads the order from the Kalmora stand-in, "Email" is
// ticked, generate opens the send dialog, and the stand-in's mail service delivers the file into its outbox.
class TestSendMail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tickedEmailDeliversTheXRechnung_data();
    void tickedEmailDeliversTheXRechnung();
    void mailNotTakenKeepsTheEditorOpen();
};

namespace {

} // namespace

// The file of the format chosen beside the main button is the one that goes out.
void TestSendMail::tickedEmailDeliversTheXRechnung_data()
{
    // Each row pairs the combo box text to select with a string searched for in the written
    // invoice, so an invoice written in the other syntax fails the last content check.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("marker"); // a text only a file of the format holds
    QTest::newRow("UBL") << "XRechnung (UBL)"
                         << "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
    QTest::newRow("CII") << "XRechnung (CII)"
                         << "CrossIndustryInvoice";
}

void TestSendMail::tickedEmailDeliversTheXRechnung()
{
    QFETCH(QString, format);
    QFETCH(QString, marker);
    const ScopedWaits waits;
    registerWindowFont();
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    QVERIFY(initSimDatabaseFolder(database));
    SimEditor editor(database, "KMR-SEND", 43);
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;
    auto* formats = window.findChild<QComboBox*>("CBFormat");
    // findText returns -1 for a missing entry, which clears the selection; the QCOMPARE on the
    // next line stops the test there instead of letting it go on with a wrong format.
    formats->setCurrentIndex(formats->findText(format));
    QCOMPARE(formats->currentText(), format);
    // click() rather than setChecked(true) emits clicked and toggled, as a user's click would.
    window.findChild<QCheckBox*>("CBEmail")->click();

    // The user picks the account, types the recipient with a name and sends.
    bool sent = false;
    // generate() blocks in the dialog's modal loop, so the dialog can only be driven by events
    // that loop processes; this timer polls until the dialog is filled and not sending.
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, &window, [&] {
        auto* dialog = qobject_cast<TSetupMail*>(QApplication::activeModalWidget());
        // The sent flag makes the driver act once; later ticks while the dialog is still open or
        // sending return early, so Return is never pressed a second time.
        if (!dialog || !dialog->isFilled() || dialog->isSending() || sent)
            return;
        sent = true;
        auto* accounts = dialog->findChild<QComboBox*>("DCComboBoxAccounts");
        // The account is picked by its shown text, and the From line checked below has to match
        // that account.
        accounts->setCurrentIndex(accounts->findText("Vertrieb"));
        QLineEdit* address = dialog->findChild<QComboBox*>("DCMAIL")->lineEdit();
        address->clear();
        // The recipient is typed with a display name, yet the To line checked below holds only the
        // bare address.
        QTest::keyClicks(address, "Stadt Einkauf <einkauf@stadt.example>");
        saveScreenshot(window, "send-dialog-over-editor", dialog);
        QTest::keyClick(address, Qt::Key_Return);
    });
    driver.start();
    // After 30 seconds, whatever modal dialog is open is rejected; generate() then returns and the
    // checks below fail instead of the run hanging.
    QTimer::singleShot(30000, &window, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open->reject();
    });
    window.generate();
    driver.stop();
    QVERIFY(sent);
    // No message box may have been answered on the way, so a successful send shows none.
    QVERIFY2(takeAnsweredBoxes().empty(), "no message");
    QVERIFY(!window.isVisible());
    QVERIFY(fileText(session.notesFile()).starts_with("Email senden: "));

    std::vector<fs::path> mails;
    // Delivery into the outbox happens after generate() returns; the lambda is re-run while events
    // are processed, for up to 10 seconds, until exactly one file is there.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            mails.clear();
            std::error_code error;
            // The error_code overloads keep a missing outbox folder from throwing: the loop ends
            // with no entries and the next poll tries again.
            for (fs::directory_iterator it(database / "outbox", error), end; !error && it != end; it.increment(error))
                mails.push_back(it->path());
            return mails.size() == 1;
        }(),
        10000);
    const std::vector<std::string> lines = readEmlLines(mails[0], session.invoiceFile());
    QVERIFY(lines.size() >= 5);
    QCOMPARE(lines[0], std::string("To: einkauf@stadt.example"));
    QCOMPARE(lines[1], std::string("From: Vertrieb <vertrieb@muster.example>"));
    QVERIFY2(lines[2].starts_with("Subject: 04011000-1234512345-06 XRechnung "), lines[2].c_str());
    // The expected name goes through cp1252FromPath so that it compares byte for byte with the
    // attachment line read from the mail.
    QCOMPARE(lines[4], "Attachment: " + cp1252FromPath(session.invoiceFile().filename()) + " application/xml True");
    QVERIFY(fileText(session.invoiceFile()).find(marker.toStdString()) != std::string::npos);

    // The written invoice is run through the conformance kit; the next line decides from the run
    // whether to skip. Otherwise, a nonzero exit fails the test with the kit's output as the
    // message.
    const KitRun run = runConformanceKit({session.invoiceFile()}, temp.path() / "report.txt");
    QSKIP_WITHOUT_CONFORMANCE_KIT(run);
    QVERIFY2(run.exitCode == 0, run.output.c_str());
}

void TestSendMail::mailNotTakenKeepsTheEditorOpen()
{
    const ScopedWaits waits;
    // Kalmora's mail program counts as running, but its service is not there: no attempt is answered.
    struct RunningProgram : IMailProgram
    {
        // Both calls report success, so the editor goes on to hand the mail over, and the only
        // failure left is the service not taking it.
        bool isRunning() override { return true; }
        bool start(const fs::path&) override { return true; }
    } program;
    // The pointer refers to an object on this function's stack, and is cleared again at the end of
    // the test.
    setMailProgramForTesting(&program);
    registerWindowFont();
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    QVERIFY(initSimDatabaseFolder(database));
    SimEditor editor(database, "KMR-SEND2", 43, {"--no-mail"});
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;
    window.findChild<QCheckBox*>("CBEmail")->click();

    // The user sends; the service does not take the mail; the user reads the message and closes the dialog.
    bool sent = false;
    bool closed = false;
    QTimer driver;
    driver.setInterval(10);
    // The driver works in two steps: the first tick with a filled, idle dialog submits it, and a
    // later tick, once the refused send has ended, presses Escape.
    connect(&driver, &QTimer::timeout, &window, [&] {
        auto* dialog = qobject_cast<TSetupMail*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isFilled() || dialog->isSending())
            return;
        if (!sent) {
            sent = true;
            auto* accounts = dialog->findChild<QComboBox*>("DCComboBoxAccounts");
            accounts->setCurrentIndex(accounts->findText("Vertrieb"));
            QLineEdit* address = dialog->findChild<QComboBox*>("DCMAIL")->lineEdit();
            address->clear();
            QTest::keyClicks(address, "einkauf@stadt.example");
            // The answer is queued before Return because the message box appears during the send
            // that the key click starts.
            queueBoxAnswer(true);
            QTest::keyClick(address, Qt::Key_Return);
        } else if (!closed) {
            closed = true;
            // Escape closes the dialog, which lets generate() return.
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    driver.start();
    QTimer::singleShot(30000, &window, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open->reject();
    });
    window.generate();
    driver.stop();
    // Both flags prove the dialog came back idle after the refused send, instead of being closed
    // by the send itself.
    QVERIFY(sent && closed);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY2(boxes[0].text.startsWith("Der Maildienst von Kalmora hat die XRechnung nicht angenommen."),
             qPrintable(boxes[0].text));
    // The editor stays open, and the notes do not say that the mail was sent.
    QVERIFY(window.isVisible());
    QVERIFY(!fileText(session.notesFile()).starts_with("Email senden: "));
    // Searches the whole notes text, so no "Email senden" record is accepted anywhere, not only at
    // the start.
    QVERIFY(fileText(session.notesFile()).find("Email senden") == std::string::npos);
    // No copy of the invoice may be left in the mail copy folder under the program's temporary
    // folder.
    QVERIFY(!fs::exists(programTempFolder() / kMailCopyFolder / session.invoiceFile().filename()));
    // The outbox may be missing or empty; either way, nothing was delivered.
    QVERIFY(!fs::exists(database / "outbox") || fs::is_empty(database / "outbox"));
    // Clears the fake before the object it points to goes out of scope.
    setMailProgramForTesting(nullptr);
}

QTEST_MAIN(TestSendMail)
#include "tst_send_mail.moc"
