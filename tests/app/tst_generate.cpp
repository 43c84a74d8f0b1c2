/*
 * Tests the editor window's generate step, run by the FXML button or by generate(). A successful
 * run writes the invoice file, "lesen!.txt", kalmora/source.json and a "Zuletzt erzeugt: " notes
 * line. It also hands the file to f.clipboard and f.shell and hides the window. With CBEmail
 * ticked, the hook set through setSendDialogForTesting replaces the send dialog, and its return
 * value decides whether the notes change and the window closes. A writer error shows one error box
 * and marks and focuses the matching slot control on its page; without a control, it only reports.
 * An attachment file missing from the attachments folder stops generate before the invoice exists.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <cstdlib>
#include <fstream>

#include "app/attachment_list.h"
#include "app/slot_controls.h"
#include "common/file_routines.h"
#include "editor_fixture.h"
#include "model/settings.h"
#include "support/conformance_kit.h"
#include "support/file_text.h"
#include "ui/setup_mail.h"
#include "ui/text_codec.h"

// The main button: the file and its companions through the session, the clipboard and the file manager, the
// notes and the closed window; a rejected value marked on its page.
class TestGenerate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesHandsOnAndCloses();
    void mailTickOpensTheSendDialog();
    void writerErrorMarksItsFieldOnItsPage();
    void writerErrorWithoutControlOnlyReports();
    void aVanishedAttachmentStopsGenerateAndStaysListed();
};

namespace {

// Returns null when the slot's control is not a QLineEdit.
QLineEdit* edit(EditorFixture& f, int slot)
{
    return qobject_cast<QLineEdit*>(f.window->slotControl(slot));
}

} // namespace

void TestGenerate::writesHandsOnAndCloses()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QTest::mouseClick(f.child<QPushButton>("FXML"), Qt::LeftButton);
    // A successful run shows no box at all.
    QVERIFY2(takeAnsweredBoxes().empty(), "no message");
    QVERIFY(!f.window->isVisible());
    const std::filesystem::path invoice = f.session->invoiceFile();
    QVERIFY(std::filesystem::exists(invoice));
    QVERIFY(std::filesystem::exists(f.session->orderFolder() / "lesen!.txt"));
    QVERIFY(std::filesystem::exists(f.session->orderFolder() / "kalmora" / "source.json"));
    QVERIFY(fileText(f.session->notesFile()).starts_with("Zuletzt erzeugt: "));

    const QString file = QString::fromStdU16String(invoice.u16string());
    // The shell was asked to show exactly this one file.
    QCOMPARE(f.shell.shownFiles, QStringList{file});
    QVERIFY(f.clipboard.content);
    QCOMPARE(f.clipboard.content->text(), "file://" + file);
    QCOMPARE(f.clipboard.content->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    // The GNOME file-copy format is "copy", a newline, then the encoded file URL.
    QCOMPARE(f.clipboard.content->data("x-special/gnome-copied-files"),
             "copy\n" + QUrl::fromLocalFile(file).toEncoded());

    // When the invoice is only queued for a later conformance check, the test ends here. Otherwise
    // the kit runs now and the test is skipped when no kit is present.
    if (queuedForConformanceKit(invoice, "tst_generate.xml"))
        return;
    const KitRun run = runConformanceKit({invoice}, f.m_temp.path() / "report.txt");
    QSKIP_WITHOUT_CONFORMANCE_KIT(run);
    QVERIFY2(run.exitCode == 0, run.output.c_str());
}

void TestGenerate::mailTickOpensTheSendDialog()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    f.child<QCheckBox>("CBEmail")->click();
    QCOMPARE(f.child<QPushButton>("FXML")->text(), QString("XRechnung senden"));
    edit(f, kSlotBuyerReference)->setText("04011000-1234512345-06");
    std::vector<SendDialogValues> opened;
    bool send = false;
    // Records each call's values. When send is true, the hook saves the recipient record the real
    // dialog would save, then returns send as the dialog's outcome.
    setSendDialogForTesting([&](const SendDialogValues& values) {
        opened.push_back(values);
        if (send) {
            TCustomerEMailSetup record; // what the dialog saves when the user sends
            record.Email = "einkauf@stadt.example";
            record.Save(values.customerEMailFile);
        }
        return send;
    });
    // Clears the hook on every exit from the test, including an early return from a failed check.
    struct Restore
    {
        ~Restore() { setSendDialogForTesting({}); }
    } restore;

    // Cancelled: the file is written, the window stays open, the notes and the clipboard are untouched.
    const std::string notesBefore = fileText(f.session->notesFile());
    // Cancelled: the invoice is still written, but the window stays open and Clean and the
    // clipboard and shell are untouched.
    f.window->generate();
    QCOMPARE(opened.size(), std::size_t(1));
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    QVERIFY(std::filesystem::exists(f.session->invoiceFile()));
    QCOMPARE(fileText(f.session->notesFile()), notesBefore);
    QVERIFY(!f.clipboard.content);
    QVERIFY(f.shell.shownFiles.isEmpty());
    TCustomerSetup record;
    record.Load(f.database / "XRE.Files" / "1001" / "setup" / "setup.json");
    // The mail tick has already been saved into order 1001's setup.json even though sending was
    // cancelled.
    QVERIFY(record.Mail);

    const SendDialogValues& values = opened[0];
    QCOMPARE(values.databasePath, f.session->databaseFolder());
    QCOMPARE(values.selfEMailFile, f.database / "XRE.Files" / "self.email.json");
    // The recipient settings of the Leitweg-ID.
    QCOMPARE(values.customerEMailFile,
             f.database / "XRE.Files" / "setup.mail.buyerreference" / "04011000-1234512345-06" / "email.json");
    // The send dialog receives the invoice path as CP1252 text.
    QCOMPARE(values.xrechnungFile, cp1252FromPath(f.session->invoiceFile()));
    QCOMPARE(values.buyerReference, std::string("04011000-1234512345-06"));

    // Sent: the notes get both lines and the window closes.
    send = true;
    f.window->generate();
    QCOMPARE(opened.size(), std::size_t(2));
    QVERIFY(!f.window->isVisible());
    const std::string notes = fileText(f.session->notesFile());
    QVERIFY2(notes.starts_with("Email senden: "), notes.c_str());
    // After sending, the notes start with the "Email senden: " line, followed after CRLF by
    // "Zuletzt erzeugt: ".
    QVERIFY(notes.find("\r\nZuletzt erzeugt: ") != std::string::npos);
    // A sent invoice is not shown in the file manager.
    QVERIFY(f.shell.shownFiles.isEmpty());
}

void TestGenerate::writerErrorMarksItsFieldOnItsPage()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    // Setting and then clearing leaves the own city empty, while the window still counts as Clean
    // afterwards.
    edit(f, kSlotOwnCity)->setText("x");
    edit(f, kSlotOwnCity)->clear();
    f.child<QPushButton>("FTabXRechnung")->click();
    queueBoxAnswer(true);
    f.window->generate();
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].error);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    // The page that holds the own city control is shown.
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 1);
    QCOMPARE(boxes[0].text, QString("Ihr Ort fehlt."));
    QLineEdit* city = edit(f, kSlotOwnCity);
    QVERIFY(isFieldMarked(city));
    QTRY_VERIFY(city->hasFocus());
    // HLError repeats the box text in the window.
    QCOMPARE(f.child<QLabel>("HLError")->text(), boxes[0].text);
    QVERIFY(f.shell.shownFiles.isEmpty());
}

void TestGenerate::writerErrorWithoutControlOnlyReports()
{
    EditorFixture f;
    // The order without the buyer's company name: the writer reports slot 7, which has no control.
    std::string order = fileText(f.orderFile);
    // Blanking the buyer's company name makes the writer report a slot without a control, so the
    // page stays at index 0 and no field is marked.
    const std::string company = "\"Company\": \"Stadtverwaltung Musterstadt\"";
    QVERIFY(order.find(company) != std::string::npos);
    order.replace(order.find(company), company.size(), "\"Company\": \"  \"");
    // Written in binary mode so the order file's line endings stay as they were.
    std::ofstream(f.orderFile, std::ios::binary) << order;
    QVERIFY(f.showLoaded());
    queueBoxAnswer(true);
    f.window->generate();
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, QString("Kunde Name der Firma fehlt."));
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 0);
}

// A pasted attachment whose file was deleted from the attachment folder used to be left out without a word, and
// its line dropped from the saved list.
void TestGenerate::aVanishedAttachmentStopsGenerateAndStaysListed()
{
    EditorFixture f("order-1002.json");
    QVERIFY(f.showLoaded());
    // The source folder lies outside the database, so the attachment must be copied in to be
    // found.
    const std::filesystem::path source = f.database.parent_path() / "quelle";
    std::filesystem::create_directories(source);
    std::ofstream(source / "plain.PDF", std::ios::binary) << "%PDF-1.4";
    // addFiles copies the file into the order's attachments folder, which the next lines rely on.
    f.window->findChild<TAttachmentList*>()->addFiles({QString::fromStdString((source / "plain.PDF").string())});
    const std::filesystem::path attached = f.session->orderFolder() / "attachments" / "plain.PDF";
    QVERIFY(std::filesystem::exists(attached));
    // The list still names the attachment, but its file is gone.
    std::filesystem::remove(attached);
    queueBoxAnswer(true);
    f.window->generate();
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].error);
    QCOMPARE(boxes[0].text, QString("Die Datei des Anhangs plain.PDF ist nicht mehr im Ordner der Anhänge. Entfernen "
                                    "Sie den Anhang aus der Liste oder fügen Sie die Datei erneut hinzu."));
    QVERIFY(f.window->isVisible());
    // Generate stopped before writing the invoice file.
    QVERIFY(!std::filesystem::exists(f.session->invoiceFile()));
    auto* list = f.child<QListWidget>("LBAttachments");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QString("plain.PDF"));
    // The attachment stays in the list and in the saved record, which holds one CRLF-terminated
    // name per line.
    QCOMPARE(QString::fromStdString(f.session->customer().Attachments), QString("plain.PDF\r\n"));
}

QTEST_MAIN(TestGenerate)
#include "tst_generate.moc"
