/*
 * Runs the editor window's load and reactivation sequence against a separate process that
 * SimEditor and SimProcess start on a per-test database folder. init builds a fresh waits scope,
 * temporary folder and database before each test, and cleanup tears them down in reverse order and
 * drains leftover boxes. writeVariant and changeOrder alter the stored order JSON by plain text
 * replacement before or during a run, so each case differs from the sample order 43 in a single
 * field. The tests cover a good load, data-driven refusals that close the window, a reactivation
 * ignored under a modal box, a reload of the same order, another order left alone, and a
 * renumbered order.
 */
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "app/slot_controls.h"
#include "editor_fixture.h"
#include "hostlink/host_commands.h"
#include "integration/sim_process.h"
#include "session/order_session.h"
#include "sim_editor.h"
#include "support/file_text.h"
#include "ui/html_label.h"

namespace fs = std::filesystem;

// The editor's load sequence against a real Kalmora stand-in process: a good order fills the window, each
// refusal shows its message and closes it; a re-activation under an open box changes nothing.
class TestLoadSequence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void goodOrderFillsTheWindow();
    void refusalShowsItsMessageAndCloses_data();
    void refusalShowsItsMessageAndCloses();
    void reactivationUnderABoxChangesNothing();
    void reactivationShowsTheRenumberedOrder();
    void reactivationLeavesAnotherOrderWithoutLuidAlone();

private:
    // Owns the per-test temporary folder. Resetting it ends that folder for the next test.
    std::unique_ptr<PrivateTempFolder> m_temp;
    std::unique_ptr<ScopedWaits> m_waits;
    // The database folder, inside m_temp, where the order JSON files live.
    fs::path m_database;
};

namespace {

// A copy of the sample order 43 under another record ID, with one text replaced.
void writeVariant(const fs::path& database, long long id, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. For example, id 7 with "\"ID\":43," → "\"ID\":0,"
    // writes orders/7.json. If the text is missing, QVERIFY returns before anything is written.
    std::string text = fileText(database / "orders" / "43.json");
    const auto at = text.find(from);
    QVERIFY(at != std::string::npos);
    text.replace(at, from.size(), to);
    std::ofstream(database / "orders" / (std::to_string(id) + ".json"), std::ios::binary) << text;
}

// Changes the stand-in's stored order: every occurrence of from becomes to.
void changeOrder(const fs::path& database, long long id, const std::string& from, const std::string& to)
{
    const fs::path file = database / "orders" / (std::to_string(id) + ".json");
    std::string text = fileText(file);
    QVERIFY2(text.find(from) != std::string::npos, from.c_str());
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again. With an empty to, it resumes at the same position, which now holds the
    // following text.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    // trunc overwrites the old order file completely.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

QString lineText(TAttachmentsFrm& window, int slot)
{
    // Assumes the slot's control is a QLineEdit, as for the reference, telephone and IBAN slots
    // used here.
    return qobject_cast<QLineEdit*>(window.slotControl(slot))->text();
}

} // namespace

void TestLoadSequence::init()
{
    // The waits scope is created before the folder and destroyed after it, the reverse order of
    // cleanup.
    m_waits = std::make_unique<ScopedWaits>();
    m_temp = std::make_unique<PrivateTempFolder>();
    m_database = m_temp->path() / "db";
    // A failed QVERIFY in init makes the test function itself be skipped as failed.
    QVERIFY(initSimDatabaseFolder(m_database));
}

void TestLoadSequence::cleanup()
{
    m_temp.reset();
    m_waits.reset();
    (void)takeAnsweredBoxes();
}

void TestLoadSequence::goodOrderFillsTheWindow()
{
    // Starts the process serving order 43 from m_database under the name "KMR-LOAD" and builds the
    // editor on it.
    SimEditor editor(m_database, "KMR-LOAD", 43);
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    QCOMPARE(window.editState(), TAttachmentsFrm::EditState::Clean);
    QVERIFY(takeAnsweredBoxes().empty());

    // The title ends with a "/" after the database path.
    QCOMPARE(window.windowTitle(), "XRechnung Datenbank: " + QString::fromStdString(m_database.string()) + "/");
    const QString hint = window.findChild<HtmlLabel*>("HLHint")->markup();
    // The hint must carry the print number of order 43 and end with the red-field legend.
    QVERIFY2(
        hint.startsWith(" <b>") && hint.contains("RE-2024-0043") &&
            hint.endsWith(" </b>| Felder mit Fehlern sind <FONT color=\"#FF0000\"><B>rot</B></FONT> hervorgehoben"),
        qPrintable(hint));
    const QString file = window.findChild<HtmlLabel*>("HLXMLFILE")->markup();
    QVERIFY2(file.contains("XRE.Files/43/"), qPrintable(file));
    // From the order's saved data and the own data of the database.
    QCOMPARE(lineText(window, kSlotBuyerReference), QString("04011000-1234512345-06"));
    QCOMPARE(lineText(window, kSlotOrderReference), QString("B-2024-20"));
    QCOMPARE(lineText(window, kSlotCustomerTelephone), QString("030-7654321"));
    QVERIFY(!lineText(window, kSlotIBAN).isEmpty());
    // Every slot that has a control must be unmarked after a clean load. Slots without a control
    // are skipped.
    for (int slot = 0; slot < int(kFieldSlotCount); ++slot)
        if (QWidget* control = window.slotControl(slot))
            QVERIFY2(!isFieldMarked(control), qPrintable(control->objectName()));
}

void TestLoadSequence::refusalShowsItsMessageAndCloses_data()
{
    // Each row other than the first copies order 43 under a new id (7, 8, 9) with one replaced
    // text, so exactly one load check refuses.
    QTest::addColumn<long long>("order"); // 0: no stand-in at all
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("Kalmora not running") << 0LL << ""
                                         << ""
                                         << "Kalmora nicht erreichbar!";
    QTest::newRow("order never saved") << 7LL << "\"ID\":43,"
                                       << "\"ID\":0,"
                                       << "Speichern Sie erst in Kalmora den Auftrag";
    QTest::newRow("not printed") << 8LL << "\"PrintUID\":\"RE-2024-0043\""
                                 << "\"PrintUID\":\"-1\""
                                 << "Speichern Sie vorher den Auftrag in Kalmora.";
    QTest::newRow("no order document") << 9LL << "{\"NettoPrices\":true,\"Order\""
                                       << "{\"NettoPrices\":true,\"X\""
                                       << QString::fromUtf8("Die Auftragsdatei * enthält keinen lesbaren "
                                                            "Auftrag von Kalmora.");
}

void TestLoadSequence::refusalShowsItsMessageAndCloses()
{
    QFETCH(long long, order);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    std::unique_ptr<SimProcess> sim;
    // With order 0, no process is started at all, which produces the unreachable message.
    if (order != 0) {
        writeVariant(m_database, order, from.toStdString(), to.toStdString());
        sim = std::make_unique<SimProcess>(m_database, "KMR-LOAD", order);
        QVERIFY(sim->ready());
    }
    OrderSession session;
    // A window without a loader callback. Showing it starts the load sequence.
    TAttachmentsFrm window(session);
    // The spy proves loadFinished fired exactly once, with false for a refused load.
    QSignalSpy finished(&window, &TAttachmentsFrm::loadFinished);
    // Answers the single error box the refusal shows.
    queueBoxAnswer(true);
    window.show();
    // The window closes itself after the box, so the test waits until it is hidden.
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), false);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    // Only the error message may appear. A close question here would mean the refusal counted as
    // edited input.
    QCOMPARE(boxes.size(), std::size_t(1)); // the message, and no close query
    // A "*" stands for the path of the order file that Kalmora answered with.
    const qsizetype star = message.indexOf('*');
    if (star < 0) {
        QCOMPARE(boxes[0].text, message);
    } else {
        QVERIFY2(boxes[0].text.startsWith(message.left(star)), qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.endsWith(message.mid(star + 1)), qPrintable(boxes[0].text));
    }
    QVERIFY(boxes[0].error);
    // The title stays bare because no database was ever shown.
    QCOMPARE(window.windowTitle(), QString("XRechnung"));
}

void TestLoadSequence::reactivationUnderABoxChangesNothing()
{
    SimEditor editor(m_database, "KMR-LOAD", 43);
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    qobject_cast<QLineEdit*>(window.slotControl(kSlotOrderReference))->setText("getippt");

    // The box about the program, opened by its link; a request while it is open is ignored.
    std::optional<std::optional<ReloadOutcome>> underTheBox;
    QTimer poll;
    poll.setInterval(10);
    // Polls every 10 ms for the modal box. It reactivates while the box is open, then closes the
    // box with its "FOK" button.
    connect(&poll, &QTimer::timeout, &window, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        underTheBox = window.reactivate();
        box->findChild<QPushButton*>("FOK")->click();
    });
    poll.start();
    // After 10 s, any still-open modal dialog is rejected so the test cannot hang.
    QTimer::singleShot(10000, &window, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open->reject();
    });
    // The box runs its own event loop, so the checks below run only after the poll has closed it.
    Q_EMIT window.findChild<HtmlLabel*>("HLAbout")->anchorClicked("x");
    QVERIFY(underTheBox.has_value());
    QVERIFY(!underTheBox->has_value());
    QCOMPARE(lineText(window, kSlotOrderReference), QString("getippt"));

    // Without a box the same request reloads; what was typed stays.
    QCOMPARE(window.reactivate(), std::optional<ReloadOutcome>(ReloadOutcome::SameOrderReloaded));
    QCOMPARE(lineText(window, kSlotOrderReference), QString("getippt"));
    // Another order open in Kalmora: nothing changes.
    TIPCResult result;
    // Tells the process to open order 42 instead, so the next reactivation sees another order.
    QCOMPARE(SendCommandOnce("SIMOPEN", "KMR-LOAD", "42", result), std::string("OK"));
    QCOMPARE(window.reactivate(), std::optional<ReloadOutcome>(ReloadOutcome::OtherOrder));
    QVERIFY(window.windowTitle().startsWith("XRechnung Datenbank: "));
}

void TestLoadSequence::reactivationShowsTheRenumberedOrder()
{
    SimEditor editor(m_database, "KMR-LOAD", 43);
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;
    auto* taxExemption = window.findChild<QComboBox*>("CBTax0Code");
    QVERIFY(taxExemption);
    // The tax-exemption code is only enabled when the position has no tax.
    QVERIFY(!taxExemption->isEnabled()); // the position carries 19 %

    // Kalmora renumbers the order and drops the tax while the editor is open; a second start reloads.
    changeOrder(m_database, 43, "RE-2024-0043", "RE-2024-0050");
    changeOrder(m_database, 43, "\"TaxRate\":19", "\"TaxRate\":0");
    QCOMPARE(window.reactivate(), std::optional<ReloadOutcome>(ReloadOutcome::SameOrderReloaded));
    const QString hint = window.findChild<HtmlLabel*>("HLHint")->markup();
    QVERIFY2(hint.contains("RE-2024-0050") && !hint.contains("RE-2024-0043"), qPrintable(hint));
    QVERIFY(taxExemption->isEnabled());
    // The new number appears in lower case in the invoice file name.
    QVERIFY2(session.invoiceFile().filename().string().find("re-2024-0050") != std::string::npos,
             session.invoiceFile().c_str());
}

void TestLoadSequence::reactivationLeavesAnotherOrderWithoutLuidAlone()
{
    // Removes the LUID entry from both orders before the editor starts.
    changeOrder(m_database, 42, "\"LUID\":\"{6F1D2C1E-5A47-4B7B-9C1E-2A0B42000042}\",", "");
    changeOrder(m_database, 43, "\"LUID\":\"{6F1D2C1E-5A47-4B7B-9C1E-2A0B42000043}\",", "");
    SimEditor editor(m_database, "KMR-LOAD", 42);
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;
    const QString hint = window.findChild<HtmlLabel*>("HLHint")->markup();
    const fs::path invoiceFile = session.invoiceFile();

    TIPCResult result;
    QCOMPARE(SendCommandOnce("SIMOPEN", "KMR-LOAD", "43", result), std::string("OK"));
    // Without LUIDs, switching to order 43 is still seen as another order. The hint, the invoice
    // file and the loaded order ID 42 all stay as they were.
    QCOMPARE(window.reactivate(), std::optional<ReloadOutcome>(ReloadOutcome::OtherOrder));
    QCOMPARE(window.findChild<HtmlLabel*>("HLHint")->markup(), hint);
    QCOMPARE(session.invoiceFile(), invoiceFile);
    QCOMPARE((*session.order().Order())["ID"].asInteger(), 42LL);
}

QTEST_MAIN(TestLoadSequence)
#include "tst_load_sequence.moc"
