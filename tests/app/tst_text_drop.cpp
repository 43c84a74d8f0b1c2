#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QWindow>

#include "app/slot_controls.h"
#include "editor_fixture.h"

// Text dropped on the editor's edits: the window delivers it as the platform's drag and drop does, the
// reference and contact edits take it in place of their text and check it, the other edits refuse it.
class TestTextDrop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dropReplacesTheTextAndChecksIt_data();
    void dropReplacesTheTextAndChecksIt();
    void onlyTheReferenceAndContactEditsTakeText();
    void droppedFileIsRefused();
};

namespace {

QLineEdit* edit(EditorFixture& f, int slot)
{
    return qobject_cast<QLineEdit*>(f.window->slotControl(slot));
}

// Drags data over the middle of a control of the window and drops it there, through the window as the
// platform hands a drag to it; whether the drop was taken and with which action.
struct DropResult
{
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

DropResult dropOn(EditorFixture& f, QWidget* control, const QMimeData& data)
{
    QWindow* window = f.window->windowHandle();
    const QPoint at = control->mapTo(f.window.get(), control->rect().center());
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return {};
    }
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return {drop.isAccepted(), drop.dropAction()};
}

} // namespace

void TestTextDrop::dropReplacesTheTextAndChecksIt_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("message"); // empty: the field is right
    QTest::newRow("Leitweg-ID right") << int(kSlotBuyerReference) << "0401"
                                      << "04011000-1234512345-06" << QString();
    QTest::newRow("Leitweg-ID wrong")
        << int(kSlotBuyerReference) << "04011000-1234512345-06"
        << "0401"
        << "Leitweg-ID ist falsch. Beispiel für eine korrekte Leitweg-ID: 04011000-1234512345-06 .";
    QTest::newRow("customer e-mail wrong") << int(kSlotCustomerEMail) << "einkauf@stadt.example"
                                           << "kein@"
                                           << "Kunde Email ist falsch.";
    QTest::newRow("order reference") << int(kSlotOrderReference) << "B-1"
                                     << "Bestellung 4711 vom 3.5." << QString();
    QTest::newRow("character outside Windows-1252")
        << int(kSlotContractReference) << "V-1" << QString::fromUtf8("Vertrag ł ✓")
        << QString::fromUtf8("Dieses Zeichen ist in einer XRechnung nicht möglich: ł✓");
    QTest::newRow("sales order number") << int(kSlotSalesOrderID) << "A-1"
                                        << "A-2024-0815" << QString();
}

void TestTextDrop::dropReplacesTheTextAndChecksIt()
{
    QFETCH(int, slot);
    QFETCH(QString, before);
    QFETCH(QString, dropped);
    QFETCH(QString, message);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    edit(f, kSlotOwnVatId)->setText("DE123456789"); // the sample's "DE 123 456 789" is refused as typed
    QLineEdit* target = edit(f, slot);
    target->setText(before);
    QMimeData data;
    data.setText(dropped);

    const DropResult result = dropOn(f, target, data);
    QVERIFY(result.accepted);
    QCOMPARE(result.action, Qt::CopyAction); // never moved out of its source
    QCOMPARE(target->text(), dropped);
    QCOMPARE(isFieldMarked(target), !message.isEmpty());
    QCOMPARE(f.window->errorText(), message);
    QCOMPARE(errorLabelShown(f), !message.isEmpty());
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Modified);
    // The drop is one step of the edit's undo.
    target->undo();
    QCOMPARE(target->text(), before);
}

void TestTextDrop::onlyTheReferenceAndContactEditsTakeText()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    const QList<int> taking = {kSlotSellerIdentification, kSlotOrderReference,   kSlotOriginatorReference,
                               kSlotContractReference,    kSlotProjectReference, kSlotBuyerReference,
                               kSlotCustomerTelephone,    kSlotCustomerEMail,    kSlotCustomerVatId,
                               kSlotSalesOrderID};
    for (int slot = 0; slot < int(kFieldSlotCount); ++slot) {
        auto* line = edit(f, slot);
        if (!line)
            continue;
        QCOMPARE(line->acceptDrops(), taking.contains(slot));
    }
    // The invoice period, on the same page, is no target: the drop finds nobody and changes nothing.
    QLineEdit* period = edit(f, kSlotInvoicePeriod);
    const QString text = period->text();
    QMimeData data;
    data.setText(QStringLiteral("1.1.2024 31.1.2024"));
    QVERIFY(period->isVisible());
    QVERIFY(!dropOn(f, period, data).accepted);
    QCOMPARE(period->text(), text);
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
}

void TestTextDrop::droppedFileIsRefused()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QLineEdit* target = edit(f, kSlotProjectReference);
    target->setText(QStringLiteral("P-7"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/rechnung.pdf"))});
    QVERIFY(data.hasText()); // Qt counts a file as text; the field takes plain text only
    QVERIFY(!dropOn(f, target, data).accepted);
    QCOMPARE(target->text(), QStringLiteral("P-7"));
}

QTEST_MAIN(TestTextDrop)
#include "tst_text_drop.moc"
