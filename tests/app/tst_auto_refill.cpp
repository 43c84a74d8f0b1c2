/*
 * Runs the refill command of a SimEditor against order files in a temporary database and checks
 * the fields, the session's order and the edit state afterwards. init writes an auto-fill setup
 * that gives Info1 to two fields and Info2 to the Leitweg-ID, so the question counts 3 fields.
 * Each test first loads order 43 and checks the load result. It then changes the order file or the
 * order shown by the host before emitting the header's "f" anchor. cleanup drops the waits and the
 * temp folder and discards unread answered boxes, so they do not reach the next test.
 */
#include <QLineEdit>
#include <QSignalSpy>
#include <fstream>
#include <iterator>

#include "app/invoice_page.h"
#include "app/slot_controls.h"
#include "editor_fixture.h"
#include "hostlink/host_commands.h"
#include "integration/sim_process.h"
#include "model/setup_paths.h"
#include "sim_editor.h"
#include "support/scoped_waits.h"
#include "ui/html_label.h"

namespace fs = std::filesystem;

// "Erweitert" against a real Kalmora stand-in: a confirmed refill overwrites the auto fields with Kalmora's
// current values (an empty one included); when Kalmora meanwhile shows another order nothing changes.
class TestAutoRefill : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void confirmedRefillOverwritesTheFields();
    void anotherOrderInKalmoraChangesNothing();
    void anUnreadableOrderSaysWhy();

private:
    void loadWithSources(SimEditor& editor);
    std::unique_ptr<ScopedWaits> m_waits;
    std::unique_ptr<PrivateTempFolder> m_temp;
    fs::path m_database;
};

namespace {

// Replaces the first occurrence of from in the JSON file of order id. If from is not found,
// QVERIFY2 fails the test with from as the message and returns from this helper only.
void changeOrder(const fs::path& database, long long id, const std::string& from, const std::string& to)
{
    const fs::path file = database / "orders" / (std::to_string(id) + ".json");
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const auto at = text.find(from);
    QVERIFY2(at != std::string::npos, from.c_str());
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

QString lineText(TAttachmentsFrm& window, int slot)
{
    return qobject_cast<QLineEdit*>(window.slotControl(slot))->text();
}

// The 3 matches the three entries that init writes.
const QString kQuestion =
    QString::fromUtf8("</b>Felder mit den <b>Werten aus Kalmora</b> neu befüllen?<br><b>(3</b> Felder)");

} // namespace

// Each test gets a fresh database folder, so order files changed by one test never reach another.
void TestAutoRefill::init()
{
    m_waits = std::make_unique<ScopedWaits>();
    m_temp = std::make_unique<PrivateTempFolder>();
    m_database = m_temp->path() / "db";
    QVERIFY(initSimDatabaseFolder(m_database));
    std::ofstream(SetupPaths::autoFill(m_database.string() + "/"), std::ios::binary)
        << "{\"OrderReference\":\"Info1\",\"SalesOrderID\":\"Info1\",\"BuyerReference\":\"Info2\"}";
}

void TestAutoRefill::cleanup()
{
    m_temp.reset();
    m_waits.reset();
    (void)takeAnsweredBoxes();
}

// Expected load result: the order reference and the Leitweg-ID keep the order's saved values, and
// the sales order ID, empty in the order, receives Info1's B-2024-17.
void TestAutoRefill::loadWithSources(SimEditor& editor)
{
    QVERIFY(editor.ready());
    QVERIFY(editor.showLoaded());
    TAttachmentsFrm& window = editor.window;
    // The load fills only the empty field.
    QCOMPARE(lineText(window, kSlotOrderReference), QString("B-2024-20"));
    QCOMPARE(lineText(window, kSlotSalesOrderID), QString("B-2024-17"));
    QCOMPARE(lineText(window, kSlotBuyerReference), QString("04011000-1234512345-06"));
}

void TestAutoRefill::confirmedRefillOverwritesTheFields()
{
    SimEditor editor(m_database, "KMR-REFILL", 43);
    loadWithSources(editor);
    // A failed check inside loadWithSources returns only from that helper, so the test checks for
    // the failure here and stops.
    if (QTest::currentTestFailed())
        return;
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;
    // Info1 is changed in the file after the load, so only a refill can bring B-NEU into the
    // window.
    changeOrder(m_database, 43, "\"Info1\":\"B-2024-17\"", "\"Info1\":\"B-NEU\"");

    queueBoxAnswer(true);
    Q_EMIT window.findChild<InvoicePage*>()->header->anchorClicked("f");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].question);
    QCOMPARE(boxes[0].text, kQuestion);
    QCOMPARE(lineText(window, kSlotOrderReference), QString("B-NEU"));
    QCOMPARE(lineText(window, kSlotSalesOrderID), QString("B-NEU"));
    // A confirmed refill overwrites even filled fields, leaves the window Modified, and leaves
    // OverwriteFilled false in the session's auto-fill setup.
    QCOMPARE(lineText(window, kSlotBuyerReference), QString()); // "Info2" is empty in Kalmora
    QCOMPARE(window.editState(), TAttachmentsFrm::EditState::Modified);
    QVERIFY(!session.autoFill().OverwriteFilled);
}

void TestAutoRefill::anotherOrderInKalmoraChangesNothing()
{
    SimEditor editor(m_database, "KMR-REFILL", 43);
    loadWithSources(editor);
    if (QTest::currentTestFailed())
        return;
    TAttachmentsFrm& window = editor.window;
    OrderSession& session = editor.session;
    TIPCResult result;
    // Makes the host show order 42 instead of 43. The refill then finds a different order, reports
    // it after the question, and keeps the fields, the loaded ID 43 and the Clean state.
    QCOMPARE(SendCommandOnce("SIMOPEN", "KMR-REFILL", "42", result), std::string("OK"));

    queueBoxAnswer(true);
    queueBoxAnswer(true);
    Q_EMIT window.findChild<InvoicePage*>()->header->anchorClicked("f");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QCOMPARE(boxes[0].text, kQuestion);
    QCOMPARE(boxes[1].text, QString("</b>Anscheinend nicht mehr der gleiche Auftrag in <b>Kalmora</b>."));
    QVERIFY(boxes[1].error);
    QCOMPARE(lineText(window, kSlotOrderReference), QString("B-2024-20"));
    QCOMPARE(lineText(window, kSlotSalesOrderID), QString("B-2024-17"));
    QCOMPARE((*session.order().Order())["ID"].asInteger(), 43LL);
    QCOMPARE(window.editState(), TAttachmentsFrm::EditState::Clean);
}

// Kalmora answers with this order, but a value the window needs cannot be read: the user hears that, not that
// Kalmora cannot be reached, and nothing changes.
void TestAutoRefill::anUnreadableOrderSaysWhy()
{
    SimEditor editor(m_database, "KMR-REFILL", 43);
    loadWithSources(editor);
    if (QTest::currentTestFailed())
        return;
    TAttachmentsFrm& window = editor.window;
    // The source of two fields is no text.
    changeOrder(m_database, 43, "\"Info1\":\"B-2024-17\"", "\"Info1\":{\"x\":\"B-NEU\"}");

    queueBoxAnswer(true);
    queueBoxAnswer(true);
    Q_EMIT window.findChild<InvoicePage*>()->header->anchorClicked("f");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QVERIFY2(boxes[1].text.startsWith(QString::fromUtf8("</b><b>Kalmora</b> hat den Auftrag \xc3\xbc"
                                                        "bergeben, aber er kann nicht gelesen werden:<br>")),
             qPrintable(boxes[1].text));
    // The error text names the key that could not be read.
    QVERIFY2(boxes[1].text.contains(QStringLiteral("Info1")), qPrintable(boxes[1].text));
    QVERIFY(boxes[1].error);
    QCOMPARE(lineText(window, kSlotOrderReference), QString("B-2024-20"));
    QCOMPARE(lineText(window, kSlotSalesOrderID), QString("B-2024-17"));
    // The session's order still holds the Info1 value from the load, so the failed read replaced
    // nothing.
    QCOMPARE(QString::fromStdString((*editor.session.order().Order())["Info1"].asText()), QString("B-2024-17"));
    QCOMPARE(window.editState(), TAttachmentsFrm::EditState::Clean);
}

QTEST_MAIN(TestAutoRefill)
#include "tst_auto_refill.moc"
