#include <QLineEdit>
#include <csignal>

#include "app/slot_controls.h"
#include "app/stop_request_service.h"
#include "editor_fixture.h"
#include "platform/stop_request.h"

// SIGTERM (Kalmora's stand-in ends) reaches the editor window through the event loop instead of ending the
// process: the window closes as on a user's close.
class TestStopSignal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sigtermRunsTheCloseQuestion();
};

void TestStopSignal::sigtermRunsTheCloseQuestion()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    qobject_cast<QLineEdit*>(f.window->slotControl(kSlotOrderReference))->setText("Bestellung 9");
    StopRequestService service(watchStopRequests(), *f.window);
    queueBoxAnswer(false);
    QCOMPARE(std::raise(SIGTERM), 0);
    QTRY_VERIFY(!f.window->isVisible());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].text, QString("Änderungen übernehmen?"));
}

QTEST_MAIN(TestStopSignal)
#include "tst_stop_signal.moc"
