#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <fstream>
#include <utility>

#include "app/record_clipboard.h"
#include "app/slot_controls.h"
#include "app/stop_request_service.h"
#include "editor_fixture.h"
#include "model/settings.h"
#include "platform/stop_request.h"
#include "support/file_text.h"
#include "ui/html_label.h"

// What the editor window keeps of the user's input: the close question that cannot complete, notes the files
// cannot hold, a stop request from outside, the seller's record another window saved meanwhile, and a pasted
// record beside the order's own attachments.
class TestKeepInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void jaWithAnUnsavableCharacterKeepsTheWindowOpen_data();
    void jaWithAnUnsavableCharacterKeepsTheWindowOpen();
    void jaWithAWriterErrorKeepsTheWindowOpen();
    void notesOutsideCp1252AreMarkedAndRefused();
    void closeThatNobodyCanAnswerKeepsWhatWasTyped();
    void stopRequest_data();
    void stopRequest();
    void ownDataShowsTheSellerRecordAsSaved();
    void pasteKeepsTheOrdersOwnAttachments();
};

namespace {

QLineEdit* edit(EditorFixture& f, int slot)
{
    return qobject_cast<QLineEdit*>(f.window->slotControl(slot));
}

QPlainTextEdit* notes(EditorFixture& f)
{
    return f.child<QPlainTextEdit>("ENotes");
}

std::filesystem::path orderSetup(const EditorFixture& f)
{
    return f.database / "XRE.Files" / "1001" / "setup" / "setup.json";
}

std::filesystem::path selfSetup(const EditorFixture& f)
{
    return f.database / "XRE.Files" / "self.setup.json";
}

// A stop request of the test's own: requests come when the test says so, and the end of the process is recorded.
class FakeStopRequest : public IStopRequest
{
public:
    explicit FakeStopRequest(bool& stopped) : m_stopped(stopped) {}
    [[nodiscard]] int fd() const override { return -1; }
    bool take() override { return std::exchange(waiting, false); }
    void stopAsRequested() override { m_stopped = true; }
    bool waiting = true;

private:
    bool& m_stopped;
};

} // namespace

void TestKeepInput::jaWithAnUnsavableCharacterKeepsTheWindowOpen_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outside");
    QTest::addColumn<int>("page");
    QTest::newRow("own city") << slotControlName(kSlotOwnCity) << QString::fromUtf8("Łódź") << QString::fromUtf8("Łź")
                              << 1;
    QTest::newRow("order reference") << slotControlName(kSlotOrderReference) << QString::fromUtf8("B ✓")
                                     << QString::fromUtf8("✓") << 0;
    QTest::newRow("notes") << QString("ENotes") << QString::fromUtf8("Ωmega") << QString::fromUtf8("Ω") << 0;
}

// "Ja" runs the generate step, which refuses the text before saving anything: the window stays open with the
// field marked, and the input still counts as changed.
void TestKeepInput::jaWithAnUnsavableCharacterKeepsTheWindowOpen()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, outside);
    QFETCH(int, page);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    const std::string setupBefore = fileText(orderSetup(f));
    edit(f, kSlotProjectReference)->setText("P-neu");
    QWidget* field = f.window->findChild<QWidget*>(control);
    QVERIFY(field);
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setText(text);
    else
        qobject_cast<QPlainTextEdit*>(field)->setPlainText(text);
    f.child<QStackedWidget>("PageControl")->setCurrentIndex(1 - page);

    queueBoxAnswer(true); // "Ja"
    queueBoxAnswer(true); // the refusal's message
    QVERIFY(!f.window->close());
    std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(boxes[0].text, QString("Änderungen übernehmen?"));
    QVERIFY(boxes[1].error);
    QVERIFY2(boxes[1].text.endsWith(": " + outside), qPrintable(boxes[1].text));
    QVERIFY(f.window->isVisible());
    QVERIFY(isFieldMarked(field));
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), page);
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Modified);
    QCOMPARE(fileText(orderSetup(f)), setupBefore);
    QVERIFY(!std::filesystem::exists(f.session->invoiceFile()));

    // The next close asks again.
    queueBoxAnswer(false);
    QVERIFY(f.window->close());
    boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].question);
}

// A run that "Ja" started and the writer refused leaves the window open with the reason; what the run saved is
// saved, so the next close asks nothing.
void TestKeepInput::jaWithAWriterErrorKeepsTheWindowOpen()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    edit(f, kSlotBuyerReference)->clear();
    queueBoxAnswer(true);
    queueBoxAnswer(true);
    QVERIFY(!f.window->close());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QVERIFY(boxes[1].text.startsWith("Leitweg-ID ist falsch."));
    QVERIFY(f.window->isVisible());
    QVERIFY(isFieldMarked(edit(f, kSlotBuyerReference)));
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    QVERIFY(f.window->close());
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestKeepInput::notesOutsideCp1252AreMarkedAndRefused()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    const std::string notesBefore = fileText(f.session->notesFile());
    notes(f)->setPlainText(QString::fromUtf8("Ωmega und ✓"));
    QVERIFY(isFieldMarked(notes(f)));
    QCOMPARE(f.window->errorText(),
             QString::fromUtf8("Dieses Zeichen kann in den Anmerkungen nicht gespeichert werden: Ω✓"));
    QVERIFY(errorLabelShown(f));

    queueBoxAnswer(true);
    QVERIFY(!f.window->generate());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].error);
    QCOMPARE(boxes[0].text, f.window->errorText());
    QVERIFY(f.window->isVisible());
    QVERIFY(!std::filesystem::exists(f.session->invoiceFile()));
    QCOMPARE(fileText(f.session->notesFile()), notesBefore);

    notes(f)->setPlainText("Omega");
    QVERIFY(!isFieldMarked(notes(f)));
    QVERIFY(f.window->errorText().isEmpty());
    QVERIFY(!errorLabelShown(f));
    QVERIFY(f.window->generate());
    QVERIFY(fileText(f.session->notesFile()).ends_with("\r\nOmega\r\n"));
}

// Under a window platform that nobody sees and without a queued answer, the close question cannot be answered:
// the typed texts go into the records and the notes into "note.txt"; texts the files cannot hold keep what was
// stored. No invoice is written.
void TestKeepInput::closeThatNobodyCanAnswerKeepsWhatWasTyped()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QVERIFY(!boxesCanBeAnswered());
    edit(f, kSlotOrderReference)->setText("Bestellung 9");
    edit(f, kSlotOwnTelephone)->setText("030-999");
    edit(f, kSlotOwnCity)->setText(QString::fromUtf8("Łódź"));
    notes(f)->setPlainText("Bitte bis Freitag");
    QVERIFY(f.window->close());
    QVERIFY(takeAnsweredBoxes().empty());
    QVERIFY(!f.window->isVisible());
    TCustomerSetup record;
    record.Load(orderSetup(f));
    QCOMPARE(record.OrderReference, std::string("Bestellung 9"));
    TSelfSetup seller;
    seller.Load(selfSetup(f));
    QCOMPARE(seller.AdressTelephone, std::string("030-999"));
    QCOMPARE(seller.AdressCityName, std::string("Berlin"));
    QCOMPARE(fileText(f.session->notesFile()), std::string("Bitte bis Freitag\r\n"));
    QVERIFY(!std::filesystem::exists(f.session->invoiceFile()));
}

void TestKeepInput::stopRequest_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("answer"); // -1: nobody answers, 0 "Nein", 1 "Ja"
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("invoice");
    QTest::addColumn<QString>("orderReference"); // in the order record afterwards
    QTest::newRow("nothing changed ends as before") << false << -1 << true << false << false << "B-2024-17";
    QTest::newRow("Nein") << true << 0 << false << true << false << "B-2024-17";
    QTest::newRow("Ja") << true << 1 << false << true << true << "Bestellung 9";
    QTest::newRow("nobody answers") << true << -1 << false << false << false << "Bestellung 9";
}

// Kalmora ends: the window closes as on a user's close; with nothing typed the program ends as it always did.
void TestKeepInput::stopRequest()
{
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(bool, ended);
    QFETCH(bool, asked);
    QFETCH(bool, invoice);
    QFETCH(QString, orderReference);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    if (change)
        edit(f, kSlotOrderReference)->setText("Bestellung 9");
    if (answer >= 0)
        queueBoxAnswer(answer == 1);
    bool stopped = false;
    StopRequestService service(std::make_unique<FakeStopRequest>(stopped), *f.window);
    service.serve();
    QCOMPARE(stopped, ended);
    // The close question is opened from the event loop after the notification has returned, not inside it.
    QVERIFY(f.window->isVisible());
    // The fake does not end the process: a window that was not closed is still there.
    QTRY_COMPARE(f.window->isVisible(), ended);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(!boxes.empty(), asked);
    if (asked)
        QCOMPARE(boxes[0].text, QString("Änderungen übernehmen?"));
    QCOMPARE(std::filesystem::exists(f.session->invoiceFile()), invoice);
    TCustomerSetup record;
    record.Load(orderSetup(f));
    QCOMPARE(QString::fromStdString(record.OrderReference), orderReference);
}

// Another window saved a new IBAN while this one was open: this window's run keeps it and shows it.
void TestKeepInput::ownDataShowsTheSellerRecordAsSaved()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    {
        TSelfSetup other;
        other.Load(selfSetup(f));
        other.IBAN = "DE02120300000000202051";
        other.Save(selfSetup(f));
    }
    edit(f, kSlotOwnTelephone)->setText("030-999");
    edit(f, kSlotBuyerReference)->clear(); // the writer refuses: the window stays open
    queueBoxAnswer(true);
    QVERIFY(!f.window->generate());
    (void)takeAnsweredBoxes();
    QCOMPARE(edit(f, kSlotIBAN)->text(), QString("DE02120300000000202051"));
    QCOMPARE(edit(f, kSlotOwnTelephone)->text(), QString("030-999"));
    TSelfSetup seller;
    seller.Load(selfSetup(f));
    QCOMPARE(seller.IBAN, std::string("DE02120300000000202051"));
    QCOMPARE(seller.AdressTelephone, std::string("030-999"));
}

// A record copied in another order names that order's files: pasting it leaves this order's list, and
// generating keeps this order's files.
void TestKeepInput::pasteKeepsTheOrdersOwnAttachments()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    auto* list = f.child<QListWidget>("LBAttachments");
    const int ownCount = list->count();
    QVERIFY(ownCount > 0);
    TCustomerSetup copied;
    copied.Load(orderSetup(f));
    copied.OrderReference = "B-aus-42";
    copied.Attachments = "a.pdf\r\n";
    CopyToClipboard(copied);
    Q_EMIT f.child<HtmlLabel>("HLHeader")->anchorClicked("p");
    QCOMPARE(edit(f, kSlotOrderReference)->text(), QString("B-aus-42"));
    QCOMPARE(list->count(), ownCount);
    QVERIFY(list->findItems("a.pdf", Qt::MatchExactly).isEmpty());

    const std::filesystem::path folder = f.session->orderFolder() / "attachments";
    QVERIFY(f.window->generate());
    QVERIFY(std::filesystem::exists(folder / "Leistungsnachweis.pdf"));
    QVERIFY(fileText(f.session->invoiceFile()).find("filename=\"Leistungsnachweis.pdf\"") != std::string::npos);
}

QTEST_MAIN(TestKeepInput)
#include "tst_keep_input.moc"
