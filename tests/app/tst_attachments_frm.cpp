/*
 * Tests the invoice editor window through EditorFixture, which builds the window over an order
 * session and, after showLoaded(), a loaded order. The tests reach controls by object name or
 * through slotControl(slot) and change them as a user would. They then read back the edit state,
 * field marks, error text and label, clipboard content, shell calls and the message boxes returned
 * by takeAnsweredBoxes. Answers are queued with queueBoxAnswer before each action that shows a
 * box. One helper turns a slot into its line edit, and another measures the background a field
 * actually paints, so colour checks rest on the rendered window rather than on style settings.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "app/record_clipboard.h"
#include "app/slot_controls.h"
#include "editor_fixture.h"
#include "session/form_values.h"
#include "session/slot_table.h"
#include "support/label_ink.h"
#include "support/qt_screenshot.h"
#include "ui/html_label.h"
#include "ui/text_codec.h"

// The editor window: its controls, the copy between form values and controls, the field check with its
// marks, the copy and paste links, the close query and the load's failure.
class TestAttachmentsFrm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultState();
    void formRoundTrip();
    void loadShowsTheOrderWithoutMarks();
    void hintShowsWholeBesideAnyOrderName_data();
    void hintShowsWholeBesideAnyOrderName();
    void fieldCheckMarksAndUnmarks_data();
    void fieldCheckMarksAndUnmarks();
    void dependentFieldsAreMarkedWithoutTakingTheFocus();
    void characterOutsideCp1252IsAnError();
    void mailTickChangesTheMainButton();
    void closeQuery_data();
    void closeQuery();
    void closeWithoutChangeAsksNothing();
    void copyAndPasteTheOrderData();
    void pasteWithoutOrderDataChangesNothing();
    void loadFailureShowsItsMessageAndCloses();
    void fileLabelAndAboutLinks();
    void labelsShowTheirUmlautsWhole_data();
    void labelsShowTheirUmlautsWhole();
    void autoLinksShowWholeAtTheDefaultSize();
    void screenshots();
};

namespace {
// Returns null when the slot has no control or its control is a plain text edit, because
// qobject_cast yields null on a type mismatch.
QLineEdit* edit(EditorFixture& f, int slot)
{
    return qobject_cast<QLineEdit*>(f.window->slotControl(slot));
}

// The colour a field shows in its window near its right edge, inside the frame and clear of the text.
// The colour that most of the field's inside shows: its background, wherever its text reaches (the styles of the
// systems leave different margins beside the text).
QColor shownBackground(QWidget* field)
{
    // The grab covers the whole window, so the field's origin is mapped into window coordinates;
    // an inset of 3 pixels on each side, hence 6 off each dimension, keeps the frame out of the
    // count.
    const QRect inside(field->mapTo(field->window(), QPoint(3, 3)), field->size() - QSize(6, 6));
    const QImage picture = field->window()->grab().toImage().copy(inside);
    // Counting every pixel colour and taking the most frequent one makes the result independent of
    // where the text sits.
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    // On a tie, the colour met first in the hash's unspecified iteration order wins.
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    return QColor::fromRgb(most);
}
} // namespace

void TestAttachmentsFrm::defaultState()
{
    EditorFixture f;
    TAttachmentsFrm& w = *f.window;
    QCOMPARE(w.windowTitle(), QString("XRechnung"));
    QCOMPARE(w.size(), QSize(892, 569));
    // Without showLoaded() the window stays in Loading.
    QCOMPARE(w.editState(), TAttachmentsFrm::EditState::Loading);
    // Every slot that has a control has exactly one widget of its name in the window, and the window's
    // control of the slot is that widget; the other slots (the writer's own) have none.
    for (int slot = 0; slot < int(kFieldSlotCount); ++slot) {
        QCOMPARE(w.slotControl(slot) != nullptr, slotHasControl(slot));
        if (!slotHasControl(slot))
            continue;
        const QList<QWidget*> named = w.findChildren<QWidget*>(slotControlName(slot));
        QCOMPARE(named.size(), qsizetype(1));
        QCOMPARE(named.front(), w.slotControl(slot));
        // Only slots 26 and 27 may be a multi-line QPlainTextEdit; every other control is expected
        // to be some other widget.
        QCOMPARE(qobject_cast<QPlainTextEdit*>(w.slotControl(slot)) != nullptr, slot == 26 || slot == 27);
        QVERIFY2(!isFieldMarked(w.slotControl(slot)), qPrintable(slotControlName(slot)));
    }
    QCOMPARE(edit(f, kSlotOwnCountryCode)->text(), QString("DE"));
    QVERIFY(edit(f, kSlotBuyerReference)->font().bold());
    QCOMPARE(edit(f, kSlotOriginatorReference)->toolTip(), QString("OriginatorDocumentReference BT-17"));
    QCOMPARE(edit(f, kSlotInvoicePeriod)->toolTip(), QString("Beispiel : 1.1.20 12.5.2020"));
    QCOMPARE(f.child<QPushButton>("FXML")->text(), QString("XRechnung erzeugen"));
    QVERIFY(f.child<QPushButton>("FTabXRechnung")->isChecked());
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 0);
    QCOMPARE(f.child<HtmlLabel>("HLXMLFILE")->markup(), QString("X-Rechnung"));
    QVERIFY(!errorLabelShown(f));
    QCOMPARE(f.child<HtmlLabel>("HLHint")->markup(),
             QString("Felder mit Fehlern sind <FONT color=\"#FF0000\"><B>rot</B></FONT> hervorgehoben"));
    QCOMPARE(f.child<HtmlLabel>("HLAbout")->markup(), QString("<A href=\"x\">Über</A> "));
    QCOMPARE(f.child<HtmlLabel>("HLAuto6")->markup(),
             QString("<A href=\"hlp\">Leitweg-ID</A>: <A href=\"tel\">Auto</A>"));
    QCOMPARE(f.child<QPlainTextEdit>("ENotes")->placeholderText(),
             QString("Hier können Sie eigene Bemerkungen zu dieser Rechnung eingeben.."));
    // The tax exemption box holds two fixed entries and does not accept typed text.
    QCOMPARE(f.child<QComboBox>("CBTax0Code")->count(), 2);
    QVERIFY(!f.child<QComboBox>("CBTax0Code")->isEditable());
    // FDeliver starts disabled; formRoundTrip shows enabledDeliver switching it on.
    QVERIFY(!f.child<QPushButton>("FDeliver")->isEnabled());
}

void TestAttachmentsFrm::formRoundTrip()
{
    EditorFixture f;
    FormValues in;
    for (int slot = 0; slot < int(kFieldSlotCount); ++slot)
        if (f.window->slotControl(slot))
            in.slots[std::size_t(slot)] = "Wert " + std::to_string(slot) + " \xe4\xf6\xfc\xdf \x80";
    // CRLF line breaks, both in a single-line field and in the notes, must come back unchanged as
    // well.
    in.slots[kSlotOwnCompanyName] = "Muster Bau\r\nGmbH & Co. KG";
    in.taxExemption = "Innergemeinschaftliche Lieferung [K]";
    in.taxExemptionEnabled = true;
    in.mail = true;
    in.enabledDeliver = true;
    in.attachments = {"Leistungsnachweis.pdf", "Foto Baustelle.png"};
    in.notes = "Zeile 1\r\nZeile 2";
    // Setting the values already updates dependent controls: the exemption box and FDeliver become
    // enabled, and the mail flag changes the main button to senden.
    f.window->setFormValues(in);
    QVERIFY(f.child<QComboBox>("CBTax0Code")->isEnabled());
    QVERIFY(f.child<QPushButton>("FDeliver")->isEnabled());
    QCOMPARE(f.child<QPushButton>("FXML")->text(), QString("XRechnung senden"));
    FormValues out;
    f.window->storeFormValues(out);
    for (int slot = 0; slot < int(kFieldSlotCount); ++slot)
        QCOMPARE(out.slots[std::size_t(slot)], in.slots[std::size_t(slot)]);
    QCOMPARE(out.taxExemption, in.taxExemption);
    QCOMPARE(out.mail, in.mail);
    QCOMPARE(out.enabledDeliver, in.enabledDeliver);
    QCOMPARE(out.attachments, in.attachments);
    QCOMPARE(out.notes, in.notes);
    // Filling while loading checks nothing.
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Loading);
    QVERIFY(f.window->errorText().isEmpty());
}

void TestAttachmentsFrm::loadShowsTheOrderWithoutMarks()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Clean);
    // Loading puts the database into the title and the hints link into the file label, and a
    // freshly loaded order is Clean with no field marked.
    QVERIFY(f.window->windowTitle().startsWith("XRechnung Datenbank: "));
    QVERIFY(f.child<HtmlLabel>("HLXMLFILE")->markup().contains("<A href=\"z\">Hinweise</A>"));
    QCOMPARE(edit(f, kSlotOwnCity)->text(), QString("Berlin"));
    for (int slot = 0; slot < int(kFieldSlotCount); ++slot)
        if (QWidget* control = f.window->slotControl(slot))
            QVERIFY2(!isFieldMarked(control), qPrintable(control->objectName()));
    // The exemption box follows the loaded form's taxExemptionEnabled flag rather than a fixed
    // state.
    QCOMPARE(f.child<QComboBox>("CBTax0Code")->isEnabled(), f.session->form().taxExemptionEnabled);
    QVERIFY(!errorLabelShown(f));
}

void TestAttachmentsFrm::hintShowsWholeBesideAnyOrderName_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short") << "Amt" << false;
    QTest::newRow("long")
        << QString("Stadtverwaltung Musterstadt, Fachbereich Hochbau und Liegenschaften, ").repeated(3) << true;
}

void TestAttachmentsFrm::hintShowsWholeBesideAnyOrderName()
{
    QFETCH(QString, address);
    QFETCH(bool, shortened);
    EditorFixture f;
    // The fixture's order file is rewritten before loading, and its address text is replaced with
    // the row's address so the hint shows that one.
    QFile order(QString::fromStdString(f.orderFile.string()));
    QVERIFY(order.open(QIODevice::ReadOnly));
    QByteArray text = order.readAll();
    order.close();
    text.replace("Stadtverwaltung Musterstadt, Musterstadt", address.toUtf8());
    QVERIFY(order.open(QIODevice::WriteOnly | QIODevice::Truncate));
    order.write(text);
    order.close();
    QVERIFY(f.showLoaded());

    auto* hint = f.child<HtmlLabel>("HLHint");
    const QString fullName = "Rechnung R2024-0101 " + address;
    const QString markup = hint->markup();
    // Whatever the length of the name, the hint must keep the whole fixed text after it and still
    // fit the label's width.
    QVERIFY2(markup.endsWith(" </b>| Felder mit Fehlern sind <FONT color=\"#FF0000\"><B>rot</B></FONT> hervorgehoben"),
             qPrintable(markup));
    QVERIFY2(
        hint->sizeHint().width() <= hint->contentsRect().width(),
        qPrintable(QString("%1 > %2: %3").arg(hint->sizeHint().width()).arg(hint->contentsRect().width()).arg(markup)));
    // The shown name lies between the four-character prefix and " </b>". A long one must end in
    // U+2026 and, without that ellipsis, be a prefix of the full name; a short one must appear
    // unchanged.
    const QString shownName = markup.mid(4, markup.indexOf(" </b>") - 4);
    if (shortened) {
        QVERIFY2(shownName.endsWith(QChar(0x2026)) && fullName.startsWith(shownName.chopped(1)), qPrintable(shownName));
    } else {
        QCOMPARE(shownName, fullName);
    }
}

void TestAttachmentsFrm::fieldCheckMarksAndUnmarks_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("wrong");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("page");
    // Each row gives a slot, a value that fails its check along with the expected message, a value
    // that passes, and the PageControl page (0 or 1) that holds the field.
    QTest::newRow("Leitweg-ID")
        << int(kSlotBuyerReference) << "0401"
        << "Leitweg-ID ist falsch. Beispiel für eine korrekte Leitweg-ID: 04011000-1234512345-06 ."
        << "04011000-1234512345-06" << 0;
    QTest::newRow("customer e-mail") << int(kSlotCustomerEMail) << "kein@"
                                     << "Kunde Email ist falsch."
                                     << "einkauf@stadt.example" << 0;
    QTest::newRow("invoice period") << int(kSlotInvoicePeriod) << "12.5.2020 1.1.2020"
                                    << "Abrechnungszeitraum ist falsch. Beispiel 01.01.2020 13.05.2020 oder nur ein "
                                       "Datum. 2. Datum muss größer als 1. Datum sein."
                                    << "1.1.20 12.5.2020" << 0;
    QTest::newRow("IBAN") << int(kSlotIBAN) << "DE00 1234"
                          << "Ihre IBAN ist falsch."
                          << "DE89 3704 0044 0532 0130 00" << 1;
    // An empty value counts as wrong for the two required own-data fields.
    QTest::newRow("own city") << int(kSlotOwnCity) << ""
                              << "Ihr Ort fehlt."
                              << "Potsdam" << 1;
    QTest::newRow("own company name") << int(kSlotOwnCompanyName) << ""
                                      << "Ihr Firmenname fehlt."
                                      << "Muster AG" << 1;
}

void TestAttachmentsFrm::fieldCheckMarksAndUnmarks()
{
    QFETCH(int, slot);
    QFETCH(QString, wrong);
    QFETCH(QString, message);
    QFETCH(QString, right);
    QFETCH(int, page);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    // Making the VAT ID valid first keeps its own mark from taking the error text and the focus
    // away from the field under test.
    edit(f, kSlotOwnVatId)->setText("DE123456789"); // the sample's "DE 123 456 789" is refused as typed
    QWidget* control = f.window->slotControl(slot);
    auto setText = [control](const QString& text) {
        if (auto* line = qobject_cast<QLineEdit*>(control))
            line->setText(text);
        else
            qobject_cast<QPlainTextEdit*>(control)->setPlainText(text);
    };
    setText(QStringLiteral("x")); // a change, so that an empty text is a change as well
    // A wrong value marks the field, shows the message in HLError, switches to the field's page,
    // moves the focus into the field and makes the window Modified.
    setText(wrong);
    QVERIFY(isFieldMarked(control));
    QCOMPARE(f.window->errorText(), message);
    auto* errorLabel = f.child<QLabel>("HLError");
    QVERIFY(errorLabelShown(f));
    QCOMPARE(errorLabel->text(), message);
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), page);
    QTRY_VERIFY(control->hasFocus());
    QCOMPARE(shownBackground(control), QColor(0xFF, 0x00, 0x00)); // red with the focus in it as well
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Modified);
    // Only the IBAN row, which sits on page 1, saves a screenshot of a marked field.
    if (slot == kSlotIBAN)
        saveScreenshot(*f.window, "editor-field-marked");
    // A passing value removes the mark, brings back the white background and empties both the
    // error text and the error label.
    setText(right);
    QVERIFY(!isFieldMarked(control));
    QCOMPARE(shownBackground(control), QColor(0xFF, 0xFF, 0xFF));
    QVERIFY(f.window->errorText().isEmpty());
    QVERIFY(!errorLabelShown(f));
}

void TestAttachmentsFrm::dependentFieldsAreMarkedWithoutTakingTheFocus()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    edit(f, kSlotOwnVatId)->setText(""); // leaves the tax number, which is enough
    // With both tax identifiers empty, the tax number gets the mark.
    edit(f, kSlotOwnTaxNumber)->setText("");
    QVERIFY(isFieldMarked(edit(f, kSlotOwnTaxNumber)));
    // The seller identification is cleared and a valid Leitweg-ID is then typed on page 0. The
    // fields that depend on other data stay marked, but the focus stays in the typed field and the
    // page does not change.
    edit(f, kSlotSellerIdentification)->clear();
    f.window->findChild<QPushButton*>("FTabXRechnung")->click();
    QLineEdit* leitwegId = edit(f, kSlotBuyerReference);
    leitwegId->clear();
    leitwegId->setFocus();
    QTRY_VERIFY(leitwegId->hasFocus());
    // keyClicks types one character at a time, which changes the text many times, and none of
    // those changes may move the focus.
    QTest::keyClicks(leitwegId, "04011000-1234512345-06");
    QCOMPARE(leitwegId->text(), QString("04011000-1234512345-06"));
    QVERIFY(!isFieldMarked(leitwegId));
    QVERIFY(isFieldMarked(edit(f, kSlotSellerIdentification)));
    QVERIFY(isFieldMarked(edit(f, kSlotOwnVatId)));
    QVERIFY(leitwegId->hasFocus());
    QCOMPARE(f.child<QStackedWidget>("PageControl")->currentIndex(), 0);
    QVERIFY(errorLabelShown(f));
}

void TestAttachmentsFrm::characterOutsideCp1252IsAnError()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    edit(f, kSlotOwnVatId)->setText("DE123456789");
    QLineEdit* city = edit(f, kSlotOwnCity);
    // In this text ó, d and the space are inside Windows-1252, so the message lists only Ł, ź and
    // ✓.
    city->setText(QString::fromUtf8("Łódź ✓"));
    QVERIFY(isFieldMarked(city));
    QCOMPARE(f.window->errorText(), QString::fromUtf8("Dieses Zeichen ist in einer XRechnung nicht möglich: Łź✓"));
    QVERIFY(errorLabelShown(f));
    // Generating refuses the field instead of writing "?".
    queueBoxAnswer(true);
    f.window->generate();
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].error);
    QVERIFY(!std::filesystem::exists(f.session->invoiceFile()));
    QVERIFY(f.window->isVisible());
    // Lódz uses only Windows-1252 letters, so both the mark and the error label disappear.
    city->setText(QString::fromUtf8("Lódz"));
    QVERIFY(!isFieldMarked(city));
    QVERIFY(!errorLabelShown(f));
}

void TestAttachmentsFrm::mailTickChangesTheMainButton()
{
    EditorFixture f;
    // No load is needed: the mail box alone switches the main button's text between senden and
    // erzeugen.
    auto* mail = f.child<QCheckBox>("CBEmail");
    auto* button = f.child<QPushButton>("FXML");
    mail->click();
    QCOMPARE(button->text(), QString("XRechnung senden"));
    mail->click();
    QCOMPARE(button->text(), QString("XRechnung erzeugen"));
}

void TestAttachmentsFrm::closeQuery_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("Ja generates") << true;
    QTest::newRow("Nein does not") << false;
}

void TestAttachmentsFrm::closeQuery()
{
    QFETCH(bool, answer);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    // Any edit after loading makes the window Modified, which is the state in which closing asks a
    // question.
    edit(f, kSlotOrderReference)->setText("Bestellung 8");
    QCOMPARE(f.window->editState(), TAttachmentsFrm::EditState::Modified);
    // Both answers let the window close, but only Ja also generates, so the invoice file exists
    // exactly when the answer was true.
    queueBoxAnswer(answer);
    QVERIFY(f.window->close());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1));
    QVERIFY(boxes[0].question);
    QCOMPARE(boxes[0].text, QString("Änderungen übernehmen?"));
    QCOMPARE(boxes[0].okCaption, QString("Ja"));
    QCOMPARE(boxes[0].cancelCaption, QString("Nein"));
    QVERIFY(!f.window->isVisible());
    QCOMPARE(std::filesystem::exists(f.session->invoiceFile()), answer);
}

void TestAttachmentsFrm::closeWithoutChangeAsksNothing()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    // Closing a Clean window shows no box and writes no invoice.
    QVERIFY(f.window->close());
    QVERIFY(takeAnsweredBoxes().empty());
    QVERIFY(!std::filesystem::exists(f.session->invoiceFile()));
}

void TestAttachmentsFrm::copyAndPasteTheOrderData()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    edit(f, kSlotBuyerReference)->setText("04011000-1234512345-06");
    edit(f, kSlotOrderReference)->setText("Bestellung 7");
    // The header's c anchor copies the order data to the clipboard under kCustomSetupMimeType, as
    // JSON-style text that carries a BuyerReference member.
    Q_EMIT f.child<HtmlLabel>("HLHeader")->anchorClicked("c");
    QVERIFY(f.clipboard.content);
    QVERIFY(f.clipboard.content->hasFormat(kCustomSetupMimeType));
    QVERIFY(f.clipboard.content->data(kCustomSetupMimeType).contains("\"BuyerReference\":\"04011000-1234512345-06\""));
    // After the copy the fields and notes are changed. The p anchor must bring back the copied
    // values and leave the notes empty, and the pasted Leitweg-ID must not be marked.
    edit(f, kSlotBuyerReference)->clear();
    edit(f, kSlotOrderReference)->setText("anders");
    f.child<QPlainTextEdit>("ENotes")->setPlainText("alte Notiz");
    Q_EMIT f.child<HtmlLabel>("HLHeader")->anchorClicked("p");
    QCOMPARE(edit(f, kSlotBuyerReference)->text(), QString("04011000-1234512345-06"));
    QCOMPARE(edit(f, kSlotOrderReference)->text(), QString("Bestellung 7"));
    QVERIFY(f.child<QPlainTextEdit>("ENotes")->toPlainText().isEmpty());
    QVERIFY(!isFieldMarked(edit(f, kSlotBuyerReference)));
}

void TestAttachmentsFrm::pasteWithoutOrderDataChangesNothing()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    auto* text = new QMimeData;
    text->setText("irgendwas");
    // A clipboard holding only plain text has no data of the custom type, so p must leave the
    // fields alone.
    f.clipboard.setMimeData(text);
    edit(f, kSlotOrderReference)->setText("bleibt");
    Q_EMIT f.child<HtmlLabel>("HLHeader")->anchorClicked("p");
    QCOMPARE(edit(f, kSlotOrderReference)->text(), QString("bleibt"));
}

void TestAttachmentsFrm::loadFailureShowsItsMessageAndCloses()
{
    EditorFixture f;
    // The window is rebuilt with a loader that throws EKMError instead of loading. Its message
    // must appear in a single error box, after which the window closes by itself.
    f.window = std::make_unique<TAttachmentsFrm>(
        *f.session, [](OrderSession&) { throw EKMError("Speichern Sie erst in Kalmora den Auftrag"); });
    // The answer is queued before show(), so the error box is answered whenever it appears.
    queueBoxAnswer(true);
    f.window->show();
    QTRY_VERIFY(!f.window->isVisible());
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(1)); // no close query
    QCOMPARE(boxes[0].text, QString("Speichern Sie erst in Kalmora den Auftrag"));
    QVERIFY(boxes[0].error);
}

void TestAttachmentsFrm::fileLabelAndAboutLinks()
{
    EditorFixture f;
    // The version is set before loading, and the about box must quote it.
    QCoreApplication::setApplicationVersion("1.2.3");
    QVERIFY(f.showLoaded());
    // On HLXMLFILE the x anchor asks the shell to show the invoice file and opens no box. z shows
    // the hints box and x on HLAbout shows the version box, which is why two answers are queued.
    Q_EMIT f.child<HtmlLabel>("HLXMLFILE")->anchorClicked("x");
    QCOMPARE(f.shell.shownFiles, QStringList{QString::fromStdU16String(f.session->invoiceFile().u16string())});
    queueBoxAnswer(true);
    queueBoxAnswer(true);
    Q_EMIT f.child<HtmlLabel>("HLXMLFILE")->anchorClicked("z");
    Q_EMIT f.child<HtmlLabel>("HLAbout")->anchorClicked("x");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QVERIFY(boxes[0].text.startsWith("<b>Zwischenablage:</b> Nach dem Erzeugen"));
    QVERIFY(boxes[0].text.contains("einfügen.<br><b>Transport zu Ihrem Auftraggeber:</b>"));
    QVERIFY(!boxes[0].error);
    QVERIFY(boxes[1].text.startsWith("Version <b>1.2.3</b><br><A href=\"https://"));
    QVERIFY(boxes[1].text.contains(">Offizielles Testsystem für XRechnungen"));
    QVERIFY(!boxes[1].error);
}

void TestAttachmentsFrm::labelsShowTheirUmlautsWhole_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("withoutUmlauts");
    QTest::addColumn<int>("umlauts");

    QTest::newRow("about link") << "HLAbout"
                                << "<A href=\"x\">Uber</A> " << 1;
    QTest::newRow("attachment header") << "HLAttachments"
                                       << "Anhange:" << 1;
}

void TestAttachmentsFrm::labelsShowTheirUmlautsWhole()
{
    QFETCH(QString, label);
    QFETCH(QString, withoutUmlauts);
    QFETCH(int, umlauts);
    EditorFixture f;
    QVERIFY(f.showLoaded());
    auto* shown = f.child<HtmlLabel>(label);
    QVERIFY(shown);
    // The same label without the umlauts, in the same place of its own: its grab differs by the dots alone.
    HtmlLabel twin(withoutUmlauts, nullptr);
    twin.setFont(shown->font());
    twin.setPalette(shown->palette());
    twin.setAutoFillBackground(true);
    twin.setContentsMargins(shown->contentsMargins());
    twin.setAlignment(shown->alignment());
    twin.resize(shown->size());
    // Each umlaut has two dots, so at least two differing pixels per umlaut are required.
    QCOMPARE_GE(markPixels(*shown, twin), 2 * umlauts);
}

// The e-mail edit beside the telephone used to cover the "Auto" link of its own label.
void TestAttachmentsFrm::autoLinksShowWholeAtTheDefaultSize()
{
    EditorFixture f;
    QVERIFY(f.showLoaded());
    // Also with a wider font, as Windows draws Tahoma: the edits give way, the label does not.
    auto* emailLabel = f.child<HtmlLabel>("HLAuto8");
    // The first pass keeps the font, and the second sets 1.5 times the original pixel size. The
    // layout is then activated and events are processed so that the geometry reflects the new font
    // before it is measured.
    for (const double scale : {1.0, 1.5}) {
        QFont font = emailLabel->font();
        font.setPixelSize(qRound(font.pixelSize() * scale));
        emailLabel->setFont(font);
        f.window->layout()->activate();
        QApplication::processEvents();
        const QRect email = f.window->slotControl(kSlotCustomerEMail)->geometry();
        QVERIFY2(emailLabel->width() >= emailLabel->sizeHint().width(), qPrintable(QString::number(scale)));
        // The label must be at least as wide as its size hint and must end more than 6 pixels to
        // the left of the e-mail edit.
        QVERIFY2(email.left() - emailLabel->geometry().right() > 6, qPrintable(QString::number(scale)));
    }
    // All eleven labels, HLAuto0 to HLAuto10, must then be wide enough for their text, with the
    // e-mail label still at the larger font.
    for (int index = 0; index < 11; ++index) {
        auto* label = f.child<HtmlLabel>(qPrintable(QStringLiteral("HLAuto%1").arg(index)));
        QVERIFY(label);
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
    }
}

void TestAttachmentsFrm::screenshots()
{
    // Screenshots are written only when XR_SCREENSHOT_DIR is set; otherwise the test is skipped.
    if (qEnvironmentVariableIsEmpty("XR_SCREENSHOT_DIR"))
        QSKIP("XR_SCREENSHOT_DIR is not set");
    EditorFixture f;
    QVERIFY(f.showLoaded());
    saveScreenshot(*f.window, "editor-page-xrechnung");
    saveScreenshot(*f.child<QWidget>("HLHeader"), "editor-header");
    // FTabSelf switches pages for the last shot, which is named after that page.
    f.child<QPushButton>("FTabSelf")->click();
    saveScreenshot(*f.window, "editor-page-ihre-daten");
}

QTEST_MAIN(TestAttachmentsFrm)
#include "tst_attachments_frm.moc"
