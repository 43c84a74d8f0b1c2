/*
 * Checks the program's message and question dialogs over a real, shown main window. A test that
 * needs an open dialog first calls whileOpen and then ShowHtmlMessage or AskHtmlQuestion. The
 * zero-delay timer it armed fires inside the dialog's own modal loop, inspects the dialog and
 * answers it, so the blocking call returns and its result can be compared. init builds a fresh
 * 892x569 window for every test, and cleanup deletes it and drains the answered-box record, so
 * answers queued in one test never reach the next.
 */
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/qt_screenshot.h"
#include "ui/dim_overlay.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/question_dialog.h"
#include "ui/window_font.h"

// The message and question boxes: their look, their keys, the darkened window beneath and the answer seam.
class TestMessageBoxes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void queuedAnswersAreRecorded();
    void messageHasOneButtonAndItsKind_data();
    void messageHasOneButtonAndItsKind();
    void questionKeys_data();
    void questionKeys();
    void dialogGrowsWithItsText();
    void darkensTheWindowBeneath();
    void noLayerOverASmallWindow();

private:
    // Runs check inside the next dialog's event loop; a safety net closes the dialog if check left it open.
    void whileOpen(std::function<void(TQuestionDlg&)> check);

    // Context object of whileOpen's timers: deleting it in cleanup also drops any timer still
    // pending, so a leftover lambda never runs against the next test's window.
    QWidget* m_window = nullptr;
};

void TestMessageBoxes::initTestCase()
{
    // The boxes in their own font, as the program shows them.
    registerWindowFont();
}

void TestMessageBoxes::init()
{
    m_window = new QWidget;
    m_window->setObjectName("mainWindow");
    // Large enough for the dim layer; noLayerOverASmallWindow shrinks it to 300x90, where none
    // appears.
    m_window->resize(892, 569);
    m_window->setStyleSheet("background:white");
    m_window->show();
    // The dialogs take this window as parent (darkensTheWindowBeneath checks it), so it must be
    // shown and active before any box opens.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestMessageBoxes::cleanup()
{
    // Draining the record here keeps answers or boxes left by a failed test out of the next one.
    delete m_window;
    (void)takeAnsweredBoxes();
}

void TestMessageBoxes::whileOpen(std::function<void(TQuestionDlg&)> check)
{
    // A zero-delay timer fires only when events are processed again, which happens in the modal
    // loop of the dialog opened by the call that follows whileOpen; so whileOpen must come first.
    QTimer::singleShot(0, m_window, [check] {
        auto* dialog = qobject_cast<TQuestionDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Keys are sent to the focused widget, so the check waits until the dialog really is the
        // active window.
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        check(*dialog);
    });
    // A failing QVERIFY inside check only returns from the lambda and leaves the dialog open;
    // after 5000 ms any modal widget still up is rejected, so the blocking call returns instead of
    // hanging.
    QTimer::singleShot(5000, m_window, [] {
        if (QWidget* open = QApplication::activeModalWidget())
            qobject_cast<QDialog*>(open)->reject();
    });
}

void TestMessageBoxes::queuedAnswersAreRecorded()
{
    // Answers are used in queue order: the message takes true, the first question false, the
    // second question true.
    queueBoxAnswer(true);
    queueBoxAnswer(false);
    queueBoxAnswer(true);
    // The recorded text has "\r\n" turned into "<br>", as the first comparison below shows.
    ShowHtmlMessage("Zeile 1\r\nZeile 2", true);
    QCOMPARE(AskHtmlQuestion(QString::fromUtf8("Änderungen übernehmen?"), "Ja", "Nein"), false);
    QCOMPARE(AskHtmlQuestion("Weiter?"), true);
    // takeAnsweredBoxes empties the record, which is why the last check finds nothing.
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    // The message counts as a box too, so three answers give three records.
    QCOMPARE(boxes.size(), std::size_t(3));
    QCOMPARE(boxes[0].text, QString("Zeile 1<br>Zeile 2"));
    QVERIFY(boxes[0].error && !boxes[0].question);
    QCOMPARE(boxes[1].text, QString::fromUtf8("Änderungen übernehmen?"));
    QVERIFY(boxes[1].question);
    QCOMPARE(boxes[1].okCaption, QString("Ja"));
    QCOMPARE(boxes[1].cancelCaption, QString("Nein"));
    QVERIFY(takeAnsweredBoxes().empty());
}

void TestMessageBoxes::messageHasOneButtonAndItsKind_data()
{
    // One row per kind of message, each with its own screenshot name.
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("error") << true << "message-error";
    QTest::newRow("information") << false << "message-information";
}

void TestMessageBoxes::messageHasOneButtonAndItsKind()
{
    QFETCH(bool, error);
    QFETCH(QString, screenshot);
    bool checked = false;
    // Captures by reference: the lambda runs while ShowHtmlMessage blocks, so these locals are
    // still alive; checked proves the lambda actually ran.
    whileOpen([&](TQuestionDlg& dialog) {
        QCOMPARE(dialog.windowTitle(), QString("XRechnung"));
        QCOMPARE(dialog.kind(), error ? TQuestionDlg::Kind::Error : TQuestionDlg::Kind::Information);
        auto* ok = dialog.findChild<QPushButton*>("FOK");
        QVERIFY(ok && ok->isVisible() && ok->hasFocus());
        QCOMPARE(ok->text(), QString("Weiter"));
        QVERIFY(!dialog.findChild<QPushButton*>("FCANCEL")->isVisible());
        // The stray leading "</b>" is kept as given; only the line break becomes "<br>".
        QCOMPARE(dialog.findChild<HtmlLabel*>("HLSK")->markup(),
                 QString("</b>Die Datei <b>x.xml</b> fehlt.<br>Zweite Zeile"));
        // Three fade durations give the dim layer time to reach full strength before the
        // screenshot.
        QTest::qWait(TDimmedForm::kFadeMilliseconds * 3);
        saveScreenshot(*m_window, screenshot, &dialog);
        // Return on the focused OK button closes the message, so ShowHtmlMessage returns.
        QTest::keyClick(ok, Qt::Key_Return);
        checked = true;
    });
    ShowHtmlMessage("</b>Die Datei <b>x.xml</b> fehlt.\r\nZweite Zeile", error);
    QVERIFY(checked);
}

void TestMessageBoxes::questionKeys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    // Return on Ja answers true; Return with focus moved to Nein, Esc, or Left (which moves focus
    // to Nein) followed by Return all answer false.
    QTest::newRow("Enter on Ja") << "FOK" << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on Nein") << "FCANCEL" << int(Qt::Key_Return) << false;
    QTest::newRow("Esc") << "FOK" << int(Qt::Key_Escape) << false;
    QTest::newRow("Left then Enter") << "FOK" << int(Qt::Key_Left) << false;
}

void TestMessageBoxes::questionKeys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, answer);
    whileOpen([&](TQuestionDlg& dialog) {
        auto* ok = dialog.findChild<QPushButton*>("FOK");
        auto* cancel = dialog.findChild<QPushButton*>("FCANCEL");
        QCOMPARE(ok->text(), QString("Ja"));
        QCOMPARE(cancel->text(), QString("Nein"));
        QVERIFY(ok->geometry().left() > cancel->geometry().left()); // "Ja" is the right-hand button
        if (focus == "FCANCEL")
            cancel->setFocus();
        // Only this row saves a screenshot, so the file is written once per run.
        if (QTest::currentDataTag() == QByteArray("Enter on Ja")) {
            QTest::qWait(TDimmedForm::kFadeMilliseconds * 3);
            saveScreenshot(*m_window, "question", &dialog);
        }
        // The key goes to whichever button holds focus: Ja by default, Nein after setFocus.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused, Qt::Key(key));
        // Left must have moved focus from Ja to Nein; Return then answers with Nein.
        if (key == Qt::Key_Left) {
            QVERIFY(cancel->hasFocus());
            QTest::keyClick(cancel, Qt::Key_Return);
        }
    });
    // AskHtmlQuestion blocks until the lambda's key answers it; its result must match the row.
    QCOMPARE(AskHtmlQuestion(QString::fromUtf8("Änderungen übernehmen?"), "Ja", "Nein"), answer);
}

void TestMessageBoxes::dialogGrowsWithItsText()
{
    // Built without being shown: the size follows from setMessage alone.
    TQuestionDlg dialog;
    dialog.setMessage("Eine Zeile");
    const int oneLine = dialog.height();
    QCOMPARE(dialog.width(), 558);
    QVERIFY(oneLine >= 160);
    dialog.setMessage(QStringList(12, "Zeile").join("<br>"));
    auto* label = dialog.findChild<HtmlLabel*>("HLSK");
    QVERIFY(dialog.height() > oneLine);
    QVERIFY(label->geometry().bottom() < dialog.height() - 51);
    // Height is int(1.1 × label height) + 51; a 200-pixel label gives 220 + 51 = 271, and the
    // label ends above those last 51 pixels.
    QCOMPARE(dialog.height(), int(1.1 * label->height()) + 51);
}

void TestMessageBoxes::darkensTheWindowBeneath()
{
    bool checked = false;
    whileOpen([&](TQuestionDlg& dialog) {
        // The layer is a TDimmedForm child of the window, covering its whole client rectangle.
        auto* layer = m_window->findChild<TDimmedForm*>();
        QVERIFY(layer && layer->isVisible());
        QCOMPARE(layer->geometry(), m_window->rect());
        // Polls until the fade-in has reached its final alpha.
        QTRY_COMPARE(layer->alpha(), TDimmedForm::kFadeInAlpha);
        QCOMPARE(dialog.parentWidget(), m_window);
        // Accepting makes AskHtmlQuestion return true.
        dialog.accept();
        checked = true;
    });
    QVERIFY(AskHtmlQuestion("Weiter?"));
    QVERIFY(checked);
    // Polls up to QTRY's timeout until no layer child is left once the dialog has closed.
    QTRY_VERIFY(!m_window->findChild<TDimmedForm*>());
}

void TestMessageBoxes::noLayerOverASmallWindow()
{
    // At this size no layer is created, but the question still works; reject makes it return
    // false.
    m_window->resize(300, 90);
    bool checked = false;
    whileOpen([&](TQuestionDlg& dialog) {
        QVERIFY(!m_window->findChild<TDimmedForm*>());
        dialog.reject();
        checked = true;
    });
    QVERIFY(!AskHtmlQuestion("Weiter?"));
    QVERIFY(checked);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
