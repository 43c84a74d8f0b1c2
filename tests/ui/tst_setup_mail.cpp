/*
 * Drives the send dialog TSetupMail end to end inside a private temporary folder. init writes a
 * small invoice file and an account list of three accounts, one without a display name. It
 * installs RunningProgram as the mail program and a ScopedWaits, whose pause list and onMailPause
 * hook let tests see and hold the hand-off's waits; cleanup undoes these before removing the
 * folder. values() gives the paths every dialog is built from, and storeChoice writes the records
 * a dialog reads when it fills. Tests open a dialog through openDialog, which waits until it is
 * filled, act on widgets found by object name, then check the saved records, the recorded boxes
 * and the pause list.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/local_clock.h"
#include "common/temp_folder.h"
#include "mail/mail_handoff.h"
#include "mail/mail_program.h"
#include "mail/mail_test_support.h"
#include "support/qt_screenshot.h"
#include "support/scoped_waits.h"
#include "support/scratch_folder.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/setup_mail.h"
#include "ui/window_font.h"

namespace fs = std::filesystem;

// The send dialog: what it shows after filling, when it lets the user send, Enter and Esc, what a send stores,
// and a window that keeps repainting while the hand-off waits for Kalmora's mail service.
class TestSetupMail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fillShowsTheStoredChoice();
    void adviceShowsAllItsLines();
    void sendButtonRule_data();
    void sendButtonRule();
    void escapeCancelsAndSavesNothing();
    void enterSendsTheBareAddress();
    void staysResponsiveWhileTheServiceIsAwaited_data();
    void staysResponsiveWhileTheServiceIsAwaited();
    void unreadableFileKeepsTheDialogOpen();

private:
    [[nodiscard]] SendDialogValues values() const
    {
        // Database and invoice paths go in as CP1252 strings; the customer record lies in a folder
        // named after the buyer reference, which is also the last field.
        return {cp1252FromPath(m_database), m_database / "XRE.Files" / "self.email.json",
                m_database / "XRE.Files" / "setup.mail.buyerreference" / "04011000-1234512345-06" / "email.json",
                cp1252FromPath(m_xrechnung), "04011000-1234512345-06"};
    }
    void storeChoice(const std::string& account, const std::string& address)
    {
        // Writes the same two files the dialog reads, so the next dialog opens with this account
        // and address.
        TSelfEMailSetup self;
        self.AccountName = account;
        self.Save(values().selfEMailFile);
        TCustomerEMailSetup customer;
        customer.Email = address;
        customer.Save(values().customerEMailFile);
    }
    // A dialog shown and filled.
    std::unique_ptr<TSetupMail> openDialog(const SendDialogValues& with)
    {
        auto dialog = std::make_unique<TSetupMail>(with);
        // open() shows the dialog without a nested loop; filling finishes later, so the helper
        // waits for isFilled.
        dialog->open();
        // Null when filling takes longer than qWaitFor's default timeout; every caller checks it
        // with QVERIFY.
        if (!QTest::qWaitFor([&] { return dialog->isFilled(); }))
            return nullptr;
        return dialog;
    }
    QComboBox* accounts(TSetupMail& d) { return d.findChild<QComboBox*>("DCComboBoxAccounts"); }
    QComboBox* address(TSetupMail& d) { return d.findChild<QComboBox*>("DCMAIL"); }
    QPushButton* sendButton(TSetupMail& d) { return d.findChild<QPushButton*>("FOK"); }
    QString lastAttempt(TSetupMail& d) { return d.findChild<HtmlLabel*>("HLLAST")->markup(); }

    // Kalmora's mail program counts as running, so the hand-off never starts a program.
    struct RunningProgram : IMailProgram
    {
        bool isRunning() override { return true; }
        bool start(const fs::path&) override { return true; }
    } m_program;
    // Reset last in cleanup, after the hooks that point into it are gone.
    std::unique_ptr<PrivateTempFolder> m_temp;
    std::unique_ptr<ScopedWaits> m_waits;
    fs::path m_folder;
    fs::path m_database;
    fs::path m_xrechnung;
};

void TestSetupMail::initTestCase()
{
    registerWindowFont();
}

void TestSetupMail::init()
{
    // A private program temporary folder: the account files and the pipes of the hand-off stay inside.
    m_temp = std::make_unique<PrivateTempFolder>();
    m_folder = m_temp->path();
    m_database = m_folder / "db";
    m_xrechnung = m_folder / "R-2026-0042.xml";
    // The invoice the hand-off reads; unreadableFileKeepsTheDialogOpen points elsewhere to make
    // the read fail.
    std::ofstream(m_xrechnung, std::ios::binary) << "<?xml version=\"1.0\"?>\n<Invoice/>\n";
    TAccounts list;
    list.add(mailtest::sampleAccount("Vertrieb", "key-v"));
    list.add(mailtest::sampleAccount("Buchhaltung", "key-b"));
    // An account with an empty display name, so sendButtonRule can show the button stays disabled
    // for it.
    list.add(mailtest::sampleAccount("", "key-ohne-name"));
    fs::create_directories(m_database / "EmailAccounts");
    // The dialog lists these three accounts, as fillShowsTheStoredChoice counts.
    std::ofstream(m_database / "EmailAccounts" / "all_accounts_km.txt", std::ios::binary) << list.accountsText();
    // Set before any dialog opens, so a hand-off never sees the real mail program.
    setMailProgramForTesting(&m_program);
    m_waits = std::make_unique<ScopedWaits>();
}

void TestSetupMail::cleanup()
{
    // Hooks go first while the folder still exists; leftover answered boxes are dropped before the
    // folder is removed.
    m_waits.reset();
    setMailProgramForTesting(nullptr);
    (void)takeAnsweredBoxes();
    m_temp.reset();
}

void TestSetupMail::fillShowsTheStoredChoice()
{
    TSetupMail fresh(values());
    fresh.open();
    QTRY_VERIFY(fresh.isFilled());
    QCOMPARE(fresh.windowTitle(), QString("XRechnung per Email versenden"));
    QCOMPARE(accounts(fresh)->count(), 3);
    // With no stored record, the test expects "Buchhaltung" as the chosen account.
    QCOMPARE(accounts(fresh)->currentText(), QString("Buchhaltung"));
    QCOMPARE(lastAttempt(fresh), QString("XRechnung wurde <b>noch nicht</b> versendet. "));
    // A dialog with no address keeps sending disabled.
    QVERIFY(!sendButton(fresh)->isEnabled()); // no address yet
    fresh.reject();

    // The stored account differs in letter case only; the time of the last attempt is shown.
    storeChoice("VERTRIEB", "einkauf@stadt.example");
    auto dialog = openDialog(values());
    QVERIFY(dialog);
    QCOMPARE(accounts(*dialog)->currentText(), QString("Vertrieb"));
    QCOMPARE(address(*dialog)->currentText(), QString("einkauf@stadt.example"));
    // The stored address appears only as the edit text; the list holds no items.
    QCOMPARE(address(*dialog)->count(), 0);
    QVERIFY(lastAttempt(*dialog).startsWith("Letzer Sendeversuch: <b>"));
    QVERIFY(sendButton(*dialog)->isEnabled());
    // A short pause lets painting settle before the screenshot.
    QTest::qWait(50);
    saveScreenshot(*dialog, "send-dialog");
}

void TestSetupMail::adviceShowsAllItsLines()
{
    // Not shown: the advice label's height is checked as laid out at construction.
    TSetupMail dialog(values());
    const auto* advice = dialog.findChild<HtmlLabel*>("HTMLabelWeb");
    QVERIFY(advice);
    QCOMPARE_GE(advice->height(), 48);
    // High enough for all its lines and their margins: none is cut off at its lower edge.
    QCOMPARE_GE(advice->height(), advice->heightForWidth(advice->width()));
}

void TestSetupMail::sendButtonRule_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("enabled");
    // Sending is enabled only for a single ASCII address with a dot after the at sign, bare or
    // with a name in angle brackets, and only with an account that has a display name.
    QTest::newRow("address") << "Vertrieb"
                             << "einkauf@stadt.example" << true;
    QTest::newRow("name and angle brackets") << "Vertrieb"
                                             << "Stadt <einkauf@stadt.example>" << true;
    QTest::newRow("no dot after the at sign") << "Vertrieb"
                                              << "einkauf@stadt" << false;
    QTest::newRow("empty") << "Vertrieb"
                           << "" << false;
    QTest::newRow("umlaut in the address") << "Vertrieb"
                                           << "müller@musterhausen.example" << false;
    QTest::newRow("two addresses") << "Vertrieb"
                                   << "a@x.de, b@y.de" << false;
    QTest::newRow("account without display name") << ""
                                                  << "einkauf@stadt.example" << false;
}

void TestSetupMail::sendButtonRule()
{
    QFETCH(QString, account);
    QFETCH(QString, address);
    QFETCH(bool, enabled);
    auto dialog = openDialog(values());
    QVERIFY(dialog);
    // findText("") picks the account without a display name in that row.
    accounts(*dialog)->setCurrentIndex(accounts(*dialog)->findText(account));
    // Clearing first means only the row's text is in the field.
    this->address(*dialog)->lineEdit()->clear();
    // QTest types ASCII only; other letters come in as a paste would bring them.
    bool ascii = true;
    for (const QChar c : address)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(this->address(*dialog)->lineEdit(), address);
    else
        this->address(*dialog)->lineEdit()->insert(address);
    // The button state after the last change of the text decides the row.
    QCOMPARE(sendButton(*dialog)->isEnabled(), enabled);
}

void TestSetupMail::escapeCancelsAndSavesNothing()
{
    auto dialog = openDialog(values());
    QVERIFY(dialog);
    QLineEdit* edit = address(*dialog)->lineEdit();
    QTest::keyClicks(edit, "einkauf@stadt");
    QTest::keyClick(edit, Qt::Key_Return); // the button is disabled: nothing happens
    QVERIFY(dialog->isVisible());
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    // Esc rejects the dialog instead of accepting it.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!fs::exists(values().selfEMailFile));
    QVERIFY(!fs::exists(values().customerEMailFile));
    // No pause recorded means no hand-off began.
    QVERIFY(m_waits->mailPauses().empty());
}

void TestSetupMail::enterSendsTheBareAddress()
{
    auto dialog = openDialog(values());
    QVERIFY(dialog);
    accounts(*dialog)->setCurrentIndex(accounts(*dialog)->findText("Vertrieb"));
    QTest::keyClicks(address(*dialog)->lineEdit(), "Stadt Einkauf <einkauf@stadt.example>");
    // The failed hand-off shows one error box, which takes this answer.
    queueBoxAnswer(true);
    // The hand-off ends asynchronously; the spy counts its single end signal.
    QSignalSpy ended(dialog.get(), &TSetupMail::handOffEnded);
    QTest::keyClick(address(*dialog)->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(ended.size(), 1);
    // After sending, the field holds only the bare address, without name and brackets.
    QCOMPARE(address(*dialog)->currentText(), QString("einkauf@stadt.example"));

    TSelfEMailSetup self;
    self.Load(values().selfEMailFile);
    QCOMPARE(self.AccountName, std::string("Vertrieb"));
    TCustomerEMailSetup customer;
    customer.Load(values().customerEMailFile);
    QCOMPARE(customer.Email, std::string("einkauf@stadt.example"));
    // A nonzero time shows the attempt was recorded.
    QVERIFY(customer.LastDateTime != 0);
    // No mail service here: every attempt with its pause, and the user is told.
    const std::vector<long long> expected = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000,
                                             1000, 1000, 100,  100,  100,  100,  100};
    QCOMPARE(m_waits->mailPauses(), expected);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].error);
    QVERIFY2(boxes[0].text.startsWith("Der Maildienst von Kalmora hat die XRechnung nicht angenommen."),
             qPrintable(boxes[0].text));
    // Not sent: the dialog stays open for another try, with the attempt shown, and nothing of the failed
    // hand-off is left in the temporary folder.
    QVERIFY(dialog->isVisible());
    QVERIFY(sendButton(*dialog)->isEnabled());
    QCOMPARE(sendButton(*dialog)->text(), QString("XRechnung senden"));
    QVERIFY(address(*dialog)->isEnabled());
    QVERIFY(lastAttempt(*dialog).startsWith("Letzer Sendeversuch: <b>"));
    // Neither a copy of the invoice nor any ".sac" file may remain in the program's temporary
    // folder.
    QVERIFY(!fs::exists(programTempFolder() / kMailCopyFolder / m_xrechnung.filename()));
    for (const auto& entry : fs::directory_iterator(programTempFolder()))
        QVERIFY2(entry.path().extension() != ".sac", entry.path().c_str());
    // Esc closes it without the OK result: the editor does not record a sent mail.
    QTest::keyClick(address(*dialog)->lineEdit(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void TestSetupMail::staysResponsiveWhileTheServiceIsAwaited()
{
    // The first pause of the hand-off lasts until the test ends it.
    std::promise<void> release;
    // Shared so the hook can wait on it while the promise stays owned here.
    std::shared_future<void> released = release.get_future().share();
    // Sets the promise exactly once, through now() or the destructor, so a failing QVERIFY that
    // leaves the test early still frees the blocked hand-off.
    struct Release
    {
        std::promise<void>& promise;
        bool done = false;
        void now()
        {
            // exchange returns the old flag, so a second now() does nothing instead of setting the
            // promise twice.
            if (!std::exchange(done, true))
                promise.set_value();
        }
        ~Release() { now(); }
    } releaser{release};
    // Atomic because the hook runs on the hand-off's own thread: the first pause blocks there
    // while this thread keeps running timers and checks.
    std::atomic<int> pauses{0};
    m_waits->onMailPause([&](std::chrono::milliseconds) {
        // Only the first pause blocks; pauses++ returns the old count, so later pauses pass
        // straight through.
        if (pauses++ == 0)
            released.wait();
    });

    // A stored address and account make sending possible at once.
    storeChoice("Vertrieb", "einkauf@stadt.example");
    auto dialog = openDialog(values());
    QVERIFY(dialog);
    // Queued for any box; the end of the test expects that none was answered.
    queueBoxAnswer(true);
    QTest::mouseClick(sendButton(*dialog), Qt::LeftButton);
    // Waits until the hand-off has reached its first pause and is held there.
    QTRY_COMPARE(pauses.load(), 1);

    // The window lives: timers fire, it paints, and it says what it waits for.
    bool timerFired = false;
    // A timer firing proves the event loop keeps running during the wait.
    QTimer::singleShot(20, dialog.get(), [&] { timerFired = true; });
    QTRY_VERIFY(timerFired);
    QVERIFY(!dialog->grab().isNull());
    QVERIFY(dialog->isSending());
    QVERIFY(lastAttempt(*dialog).contains("Warte auf den Maildienst"));
    // The send button now cancels the wait.
    QVERIFY(sendButton(*dialog)->isEnabled());
    QCOMPARE(sendButton(*dialog)->text(), QString("Abbrechen"));
    QVERIFY(!address(*dialog)->isEnabled());
    // The wait cursor is set only while the hand-off waits; it is gone once the dialog closes.
    QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    saveScreenshot(*dialog, "send-dialog-waiting");

    // The user cancels (Esc, the close button or "Abbrechen"): the hand-off stops at the end of this pause.
    QFETCH(int, cancelBy);
    // 0 presses Esc, 1 closes the window, 2 clicks the send button, which now reads "Abbrechen".
    if (cancelBy == 0)
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else if (cancelBy == 1)
        dialog->close();
    else
        QTest::mouseClick(sendButton(*dialog), Qt::LeftButton);
    // Cancelling does not close at once: the dialog waits for the held pause to end, with the
    // button disabled and the label saying so.
    QVERIFY(dialog->isVisible());
    QVERIFY(lastAttempt(*dialog).contains("abgebrochen"));
    QVERIFY(!sendButton(*dialog)->isEnabled());

    // Ending the pause lets the hand-off notice the cancel and close the dialog as rejected, with
    // no further pause.
    releaser.now();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(pauses.load(), 1); // no attempt after the cancel
    QVERIFY(takeAnsweredBoxes().empty());
    QVERIFY(!fs::exists(programTempFolder() / kMailCopyFolder / m_xrechnung.filename()));
}

void TestSetupMail::staysResponsiveWhileTheServiceIsAwaited_data()
{
    QTest::addColumn<int>("cancelBy");
    QTest::newRow("Esc") << 0;
    QTest::newRow("close button") << 1;
    QTest::newRow("Abbrechen") << 2;
}

void TestSetupMail::unreadableFileKeepsTheDialogOpen()
{
    SendDialogValues missing = values();
    // A path in the temporary folder that is never written, so reading the invoice fails.
    missing.xrechnungFile = cp1252FromPath(m_folder / "fehlt.xml");
    auto dialog = openDialog(missing);
    QVERIFY(dialog);
    accounts(*dialog)->setCurrentIndex(0);
    QTest::keyClicks(address(*dialog)->lineEdit(), "einkauf@stadt.example");
    queueBoxAnswer(true);
    QTest::mouseClick(sendButton(*dialog), Qt::LeftButton);
    // Polls until the failed send has finished.
    QTRY_VERIFY(!dialog->isSending());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    // One error box that says the file cannot be read; the dialog stays open for another try.
    QVERIFY2(boxes[0].text.contains("kann nicht gelesen werden"), qPrintable(boxes[0].text));
    QVERIFY(dialog->isVisible());
    QVERIFY(sendButton(*dialog)->isEnabled());
    // Both records were saved before the hand-off.
    QVERIFY(fs::exists(missing.selfEMailFile));
    QVERIFY(fs::exists(missing.customerEMailFile));
    QVERIFY(lastAttempt(*dialog).startsWith("Letzer Sendeversuch: <b>"));
}

QTEST_MAIN(TestSetupMail)
#include "tst_setup_mail.moc"
