/*
 * Tests TDeliveryExFrm, the dialog that edits an order's delivery date, country, town and postal
 * code. HtmlLabels beside the fields show the loaded order's values, or a red "Fehlt!" where the
 * order has none. Double-clicking a label copies its value into its field. Closing by Esc, by
 * close() or through the HLHeader link writes the fields into f.session->customer().Delivery. When
 * only some fields are filled, closing also raises an error box. A field whose text is refused is
 * marked, keeps the dialog open and leaves the record unchanged. Each test loads an EditorFixture
 * window first, then opens the dialog through OpenDialog. Box answers are queued with
 * queueBoxAnswer and read with takeAnsweredBoxes.
 */
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/delivery_ex_frm.h"
#include "app/slot_controls.h"
#include "editor_fixture.h"
#include "support/qt_screenshot.h"
#include "ui/html_label.h"

// The delivery dialog: Kalmora's values beside the fields, adopting them, the close rule with its message,
// "Alles löschen", Esc, and the editor window marked changed by a changed delivery.
class TestDeliveryExFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsFehltAndTheCountryPlaceholder();
    void adoptingAllFourStoresThemOnClose();
    void closeRule_data();
    void closeRule();
    void allesLoeschenEmptiesAndCloses();
    void editButtonMarksTheWindowChanged();
    void fieldsAreCheckedAndNothingIsReplaced_data();
    void fieldsAreCheckedAndNothingIsReplaced();
    void aTypedDateIsTaken();
};

namespace {

// The dialog over the loaded order's record, shown and loaded.
struct OpenDialog
{
    // The dialog works on the session's delivery record and order and is parented to the editor
    // window. The constructor shows the dialog and waits until it reports isLoaded.
    explicit OpenDialog(EditorFixture& f) : dialog(f.session->delivery(), f.session->order(), f.window.get())
    {
        dialog.show();
        QVERIFY(QTest::qWaitFor([this] { return dialog.isLoaded(); }));
    }
    // Finds a child by object name; the result is null when no child of that name and type exists.
    template <typename T> T* child(const char* name) { return dialog.findChild<T*>(QString::fromLatin1(name)); }
    void doubleClick(const char* label) { QTest::mouseDClick(child<QWidget>(label), Qt::LeftButton); }
    // Lives as long as the OpenDialog, so each test's dialog is destroyed at the end of its scope.
    TDeliveryExFrm dialog;
};

} // namespace

void TestDeliveryExFrm::showsFehltAndTheCountryPlaceholder()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    OpenDialog d(f);
    QCOMPARE(d.dialog.windowTitle(), QString("Lieferung"));
    // The dialog's fixed size and title, checked against the stored screenshot layout.
    QCOMPARE(d.dialog.size(), QSize(605, 198));
    // The loaded order supplies a date and a country, shown as links, but no town or postal code.
    QCOMPARE(d.child<HtmlLabel>("HLDate")->markup(), QString("<A href=\"x\">15.03.2024</A>"));
    QCOMPARE(d.child<HtmlLabel>("HLCountry")->markup(), QString("<A href=\"x\">DE</A>"));
    QCOMPARE(d.child<HtmlLabel>("HLTown")->markup(), QString("<b><font color=\"clred\"/font>Fehlt!"));
    QCOMPARE(d.child<HtmlLabel>("HLZipCode")->markup(), QString("<b><font color=\"clred\"/font>Fehlt!"));
    QCOMPARE(d.child<QLineEdit>("EDeliverCountry")->placeholderText(), QString("DE"));
    // The date field starts empty, so the day number is 0.0; aTypedDateIsTaken shows 15.07.2024 as
    // 45488.0.
    QCOMPARE(d.dialog.fields().date, 0.0);
    QVERIFY(d.child<QLineEdit>("EDeliverReferenzDate")->hasFocus());
    // Kalmora has no town: a double-click takes nothing.
    d.doubleClick("HLTown");
    // Double-clicking a "Fehlt!" label leaves its field empty.
    QCOMPARE(d.child<QLineEdit>("EDeliverTown")->text(), QString());
    saveScreenshot(*f.window, "delivery-fehlt", &d.dialog);
    // Esc with all fields empty closes and stores four empty values.
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    QVERIFY(!d.dialog.isVisible());
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestDeliveryExFrm::adoptingAllFourStoresThemOnClose()
{
    // order-1003.json offers a value for all four labels.
    EditorFixture f("order-1003.json");
    QVERIFY(f.showLoaded());
    OpenDialog d(f);
    for (const char* label : {"HLDate", "HLCountry", "HLTown", "HLZipCode"})
        d.doubleClick(label);
    // An adopted date is shown with its weekday abbreviation ("Mo"), as a typed one is too.
    QCOMPARE(d.child<QLineEdit>("EDeliverReferenzDate")->text(), QString("Mo 06.05.2024"));
    QCOMPARE(d.child<QLineEdit>("EDeliverCountry")->text(), QString("AT"));
    QCOMPARE(d.child<QLineEdit>("EDeliverTown")->text(), QString("Wien"));
    QCOMPARE(d.child<QLineEdit>("EDeliverZipCode")->text(), QString("1010"));
    saveScreenshot(*f.window, "delivery-adopted", &d.dialog);
    // Esc pressed inside a field still closes the dialog and stores the values.
    QTest::keyClick(d.child<QLineEdit>("EDeliverTown"), Qt::Key_Escape);
    QVERIFY(!d.dialog.isVisible());
    const TDeliveryEx& stored = f.session->customer().Delivery;
    // The date is stored as an ISO timestamp at midnight UTC.
    QCOMPARE(QString::fromStdString(stored.DeliverReferenzDate), QString("2024-05-06T00:00:00.000Z"));
    QCOMPARE(QString::fromStdString(stored.DeliverCountry), QString("AT"));
    QCOMPARE(QString::fromStdString(stored.DeliverTown), QString("Wien"));
    QCOMPARE(QString::fromStdString(stored.DeliverZipCode), QString("1010"));
}

void TestDeliveryExFrm::closeRule_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("town");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<bool>("closes");
    // All four fields filled closes, and all four empty closes. Any mix raises the error box and
    // keeps the dialog open.
    QTest::newRow("all") << QDate(2024, 7, 1) << "Deutschland"
                         << "Berlin"
                         << "10115" << true;
    QTest::newRow("none") << QDate() << ""
                          << ""
                          << "" << true;
    QTest::newRow("only the date") << QDate(2024, 7, 1) << ""
                                   << ""
                                   << "" << false;
    // Two blanks count as an empty postal code after trimming, so this row is a mix.
    QTest::newRow("no postal code") << QDate(2024, 7, 1) << "FR"
                                    << "Paris"
                                    << "  " << false;
}

void TestDeliveryExFrm::closeRule()
{
    QFETCH(QDate, date);
    QFETCH(QString, country);
    QFETCH(QString, town);
    QFETCH(QString, zip);
    QFETCH(bool, closes);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    OpenDialog d(f);
    if (date.isValid())
        d.child<QLineEdit>("EDeliverReferenzDate")->setText(date.toString(QStringLiteral("dd.MM.yyyy")));
    d.child<QLineEdit>("EDeliverCountry")->setText(country);
    d.child<QLineEdit>("EDeliverTown")->setText(town);
    d.child<QLineEdit>("EDeliverZipCode")->setText(zip);
    queueBoxAnswer(true);
    // Closes the way the title bar's close button does, through the close rule.
    d.dialog.close(); // the window's close button
    QCOMPARE(d.dialog.isVisible(), !closes);
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(closes ? 0 : 1));
    if (!closes) {
        QCOMPARE(boxes[0].text, QString("Füllen Sie <b>alle Felder</b> aus, oder <b>löschen Sie alle</b>!"));
        QVERIFY(boxes[0].error);
    }
    // The values are stored in either case.
    const TDeliveryEx& stored = f.session->customer().Delivery;
    QCOMPARE(stored.DeliverReferenzDate.empty(), !date.isValid());
    // A country name is stored as its code. "Deutschland" becomes "DE" and "FR" stays "FR", and an
    // empty field stays empty.
    QCOMPARE(QString::fromStdString(stored.DeliverCountry),
             country.isEmpty() ? QString() : QString(country.left(2) == "FR" ? "FR" : "DE"));
    // Town and postal code are stored trimmed, so "  " becomes empty.
    QCOMPARE(QString::fromStdString(stored.DeliverTown), town.trimmed());
    QCOMPARE(QString::fromStdString(stored.DeliverZipCode), zip.trimmed());
}

void TestDeliveryExFrm::allesLoeschenEmptiesAndCloses()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    // Record fields in order: date, country, town, postal code, EnabledDeliver.
    f.session->delivery() = {"2024-01-02T00:00:00.000Z", "DE", "Bonn", "53111", true};
    OpenDialog d(f);
    QCOMPARE(d.child<QLineEdit>("EDeliverTown")->text(), QString("Bonn"));
    // A stored ISO date is shown as a weekday plus dd.MM.yyyy.
    QCOMPARE(d.child<QLineEdit>("EDeliverReferenzDate")->text(), QString("Di 02.01.2024"));
    // Emitting the header's link signal is what clicking "Alles löschen" does. It empties every
    // field and closes without applying the close rule.
    Q_EMIT d.child<HtmlLabel>("HLHeader")->anchorClicked(QStringLiteral("x"));
    QVERIFY(!d.dialog.isVisible());
    const TDeliveryEx& stored = f.session->customer().Delivery;
    QVERIFY(stored.DeliverReferenzDate.empty() && stored.DeliverCountry.empty() && stored.DeliverTown.empty() &&
            stored.DeliverZipCode.empty());
    // EnabledDeliver is left as it was; only the four text values are cleared.
    QVERIFY(stored.EnabledDeliver); // the tick is the window's
}

void TestDeliveryExFrm::editButtonMarksTheWindowChanged()
{
    EditorFixture f("order-1003.json");
    TCustomerSetup record;
    record.Delivery.EnabledDeliver = true;
    // Saving EnabledDeliver into the order's setup.json before loading is what enables the
    // FDeliver button.
    record.Save(f.database / "XRE.Files" / "1003" / "setup" / "setup.json");
    QVERIFY(f.showLoaded());
    QVERIFY(f.child<QPushButton>("FDeliver")->isEnabled());
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    // A safety net: a dialog left open would block the test.
    QTimer safety;
    safety.setInterval(5000);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            open->done(QDialog::Rejected);
    });
    safety.start();
    // Clicking FDeliver runs the dialog modally, so a zero-delay timer queued just before the
    // click fires inside the dialog's event loop. seen is true only if that callback found the
    // dialog and reached Esc.
    auto openAndAdopt = [&](bool adopt) {
        bool seen = false;
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* dialog = qobject_cast<TDeliveryExFrm*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // A failed QTRY_VERIFY returns from this callback only, leaving seen false for the
            // outer check.
            QTRY_VERIFY(dialog->isLoaded());
            if (adopt)
                for (const char* label : {"HLDate", "HLCountry", "HLTown", "HLZipCode"})
                    QTest::mouseDClick(dialog->findChild<QWidget*>(label), Qt::LeftButton);
            seen = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        f.child<QPushButton>("FDeliver")->click();
        return seen;
    };
    // Opening and closing without a change keeps the window Clean. Adopting changes the town to
    // "Wien" and marks the window Modified.
    QVERIFY(openAndAdopt(false));
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    QVERIFY(openAndAdopt(true));
    QCOMPARE(QString::fromStdString(f.session->customer().Delivery.DeliverTown), QString("Wien"));
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Modified);
}

void TestDeliveryExFrm::fieldsAreCheckedAndNothingIsReplaced_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each row gives the field, the refused text, and the message expected as the field's tooltip
    // and as the box text.
    QTest::newRow("country not in the table") << "EDeliverCountry"
                                              << "XX"
                                              << "Das Land XX steht nicht in der Länderliste. Geben Sie den "
                                                 "Ländercode (zum Beispiel DE oder AT) oder den Namen des Landes an.";
    QTest::newRow("town with omega") << "EDeliverTown"
                                     << "Köln Ω"
                                     << "Dieses Zeichen ist in einer XRechnung nicht möglich: Ω";
    QTest::newRow("postal code with a CJK sign") << "EDeliverZipCode"
                                                 << "50667文"
                                                 << "Dieses Zeichen ist in einer XRechnung nicht möglich: 文";
    QTest::newRow("impossible date") << "EDeliverReferenzDate"
                                     << "31.02.2024"
                                     << "Das Lieferdatum 31.02.2024 gibt es nicht. Geben Sie das Datum als "
                                        "TT.MM.JJJJ ein oder wählen Sie es im Kalender.";
    QTest::newRow("no date") << "EDeliverReferenzDate"
                             << "morgen"
                             << "Das Lieferdatum morgen gibt es nicht. Geben Sie das Datum als TT.MM.JJJJ ein "
                                "oder wählen Sie es im Kalender.";
}

// "XX" used to become "DE" and "Köln Ω" "Köln ?" in the record, the preview and the invoice, without a word.
void TestDeliveryExFrm::fieldsAreCheckedAndNothingIsReplaced()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    f.session->delivery() = {"2024-01-02T00:00:00.000Z", "DE", "Bonn", "53111", true};
    OpenDialog d(f);
    auto* edit = d.child<QLineEdit>(field.toLatin1().constData());
    edit->setText(text);
    // A refused text marks its field as soon as it is set, and only that field.
    QVERIFY(isFieldMarked(edit));
    QCOMPARE(edit->toolTip(), message);
    for (const char* other : {"EDeliverReferenzDate", "EDeliverCountry", "EDeliverTown", "EDeliverZipCode"})
        if (QString::fromLatin1(other) != field)
            QVERIFY2(!isFieldMarked(d.child<QLineEdit>(other)), other);
    saveScreenshot(*f.window, "delivery-refused", &d.dialog);
    queueBoxAnswer(true);
    // Esc is refused: one error box appears, the dialog stays open, and focus returns to the
    // marked field with its text kept.
    QTest::keyClick(&d.dialog, Qt::Key_Escape);
    QVERIFY(d.dialog.isVisible());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    // The box text is HTML, so the message is compared after HTML escaping.
    QCOMPARE(boxes[0].text, message.toHtmlEscaped());
    QVERIFY(boxes[0].error);
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), text);
    // The record keeps what it had.
    const TDeliveryEx& stored = f.session->customer().Delivery;
    // None of the refused texts reached the record, which still holds the Bonn values.
    QCOMPARE(QString::fromStdString(stored.DeliverCountry), QString("DE"));
    QCOMPARE(QString::fromStdString(stored.DeliverTown), QString("Bonn"));
    QCOMPARE(QString::fromStdString(stored.DeliverReferenzDate), QString("2024-01-02T00:00:00.000Z"));
    // Corrected, the field is no longer red and the dialog closes.
    edit->setText(field == "EDeliverReferenzDate" ? QStringLiteral("29.02.2024") : QStringLiteral("AT"));
    QVERIFY(!isFieldMarked(edit));
    // With the field corrected and the rest still holding the Bonn record, every field is filled,
    // so the dialog closes without a box.
    d.dialog.close();
    QVERIFY(!d.dialog.isVisible());
    QVERIFY(takeAnsweredBoxes().empty());
}

// A date typed into "Lieferdatum" used to be thrown away; only the calendar worked.
void TestDeliveryExFrm::aTypedDateIsTaken()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    OpenDialog d(f);
    auto* date = d.child<QLineEdit>("EDeliverReferenzDate");
    // Typed key by key, as a user would, instead of set with setText.
    QTest::keyClicks(date, QStringLiteral("15.07.2024"));
    QVERIFY(!isFieldMarked(date));
    // The typed text is taken at once as day number 45488.0.
    QCOMPARE(d.dialog.fields().date, 45488.0);
    // The calendar opens at the typed date, and a chosen day becomes the field's text with its weekday.
    date->findChild<QAction*>(QStringLiteral("ACalendar"))->trigger();
    auto* calendar = d.dialog.findChild<QCalendarWidget*>(QStringLiteral("CDeliverReferenzDate"));
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), QDate(2024, 7, 15));
    // A clicked day hides the calendar and writes the date with its weekday into the field.
    Q_EMIT calendar->clicked(QDate(2024, 7, 16));
    QVERIFY(!calendar->isVisible());
    QCOMPARE(date->text(), QString("Di 16.07.2024"));
    // All four fields must be filled for the close to pass the rule, so the other labels are
    // adopted and town and postal code are overwritten.
    for (const char* label : {"HLCountry", "HLTown", "HLZipCode"})
        d.doubleClick(label);
    d.child<QLineEdit>("EDeliverTown")->setText(QStringLiteral("Köln"));
    d.child<QLineEdit>("EDeliverZipCode")->setText(QStringLiteral("50667"));
    d.dialog.close();
    QVERIFY(!d.dialog.isVisible());
    QCOMPARE(QString::fromStdString(f.session->customer().Delivery.DeliverReferenzDate),
             QString("2024-07-16T00:00:00.000Z"));
}

QTEST_MAIN(TestDeliveryExFrm)
#include "tst_delivery_ex_frm.moc"
