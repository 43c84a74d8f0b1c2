/*
 * Tests TFSB_BOX, the small box, either built directly or opened through OpenBox, which shows it
 * with open() and spies on finished, so each key's effect can be read without a nested event loop.
 * The message form has one close button, FB_BREAK2, and no FB_OK; the question form has Ja (FB_OK)
 * and Nein (FB_BREAK1). The box's text is checked as prepared: long messages are cut and line
 * breaks become "<br>". BoxQuestion and BoxMessage run with queued answers, and cleanup drains the
 * answered-box record after each test.
 */
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/small_box.h"
#include "ui/window_font.h"

// The small box: its text as prepared, its bars and its keys.
class TestSmallBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerWindowFont(); }
    void cleanup() { (void)takeAnsweredBoxes(); }
    void thirtyLinesShowTheFirst21TheDotsAndTheLast();
    void messageKeys_data();
    void messageKeys();
    void questionKeys_data();
    void questionKeys();
    void queuedAnswersAreRecorded();
    void screenshot();
};

namespace {

// Lines "Zeile 1" to "Zeile n" joined by CRLF; numbered(3) gives "Zeile 1\r\nZeile 2\r\nZeile 3".
QString numbered(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Opens a box without a nested loop; true when it has closed with result after the key.
struct OpenBox
{
    // Members are built in declaration order and before the body, so the spy already watches the
    // box when open() runs and catches every finished signal.
    explicit OpenBox(bool question, const QString& text = QStringLiteral("Text")) : box(question)
    {
        box.setMessage(text);
        box.open();
        exposed = QTest::qWaitForWindowExposed(&box);
    }
    TFSB_BOX box;
    QSignalSpy finished{&box, &QDialog::finished};
    bool exposed = false;
};

} // namespace

void TestSmallBox::thirtyLinesShowTheFirst21TheDotsAndTheLast()
{
    TFSB_BOX box(false);
    box.setMessage(numbered(30));
    const QString markup = box.findChild<HtmlLabel*>("HLBox")->markup();
    QVERIFY(markup.startsWith("Zeile 1<br>Zeile 2<br>"));
    QVERIFY(markup.contains("Zeile 21<br>................<br>Zeile 30"));
    QVERIFY(!markup.contains("Zeile 22"));
    const auto* bar = box.findChild<QWidget*>("Pmsg");
    QVERIFY(bar);
    QCOMPARE(bar->height(), 35);
    QCOMPARE(box.width(), 406);
    const auto* label = box.findChild<HtmlLabel*>("HLBox");
    // The 35-pixel bar sits 2 pixels below the label, so the box is label height + 2 + 35 = label
    // + 37 high, at a fixed width of 406.
    QCOMPARE(bar->y(), label->height() + 2);
    QCOMPARE(box.height(), label->height() + 37);
    QCOMPARE(box.findChild<QPushButton*>("FB_BREAK2")->text(), QString::fromUtf8("Schließen"));
    QVERIFY(!box.findChild<QPushButton*>("FB_OK"));
}

void TestSmallBox::messageKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    // A message closes on Space, a letter, Return with or without Shift, and Alt+Esc; Shift+Space,
    // Ctrl+A and F1 leave it open.
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << false;
    QTest::newRow("letter") << int(Qt::Key_X) << int(Qt::NoModifier) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+Esc") << int(Qt::Key_Escape) << int(Qt::AltModifier) << true;
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << false;
}

void TestSmallBox::messageKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    OpenBox open(false);
    QWidget* focused = QApplication::focusWidget();
    // The close button has focus, so the key reaches it.
    QCOMPARE(focused, open.box.findChild<QPushButton*>("FB_BREAK2"));
    QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(open.finished.size(), closes ? 1 : 0);
    QCOMPARE(open.box.isVisible(), !closes);
}

void TestSmallBox::questionKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onNo");
    // A question closes on Return or Esc only: Return gives the focused button's result, Esc
    // rejects, a letter leaves it open.
    QTest::addColumn<int>("result"); // -1: still open
    QTest::newRow("Enter on Ja") << int(Qt::Key_Return) << false << int(QDialog::Accepted);
    QTest::newRow("Enter on Nein") << int(Qt::Key_Return) << true << int(QDialog::Rejected);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false << int(QDialog::Rejected);
    QTest::newRow("a letter does not close a question") << int(Qt::Key_X) << false << -1;
}

void TestSmallBox::questionKeys()
{
    QFETCH(int, key);
    QFETCH(bool, onNo);
    QFETCH(int, result);
    OpenBox open(true);
    auto* yes = open.box.findChild<QPushButton*>("FB_OK");
    auto* no = open.box.findChild<QPushButton*>("FB_BREAK1");
    QCOMPARE(yes->text(), QString("Ja"));
    QCOMPARE(no->text(), QString("Nein"));
    QVERIFY(yes->hasFocus());
    if (onNo) {
        // Right moves focus from Ja to Nein.
        QTest::keyClick(yes, Qt::Key_Right);
        QVERIFY(no->hasFocus());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    if (result < 0) {
        QCOMPARE(open.finished.size(), 0);
        open.box.reject();
        return;
    }
    QCOMPARE(open.finished.size(), 1);
    // finished's first argument is the result code.
    QCOMPARE(open.finished[0][0].toInt(), result);
}

void TestSmallBox::queuedAnswersAreRecorded()
{
    queueBoxAnswer(true);
    queueBoxAnswer(true);
    // The recorded text has "<BR>" lowered to "<br>", while "<B>" stays as given.
    QVERIFY(BoxQuestion(QString::fromUtf8("/tmp/a.pdf<BR>existiert bereits.<B> Überschreiben?")));
    // The prefix comes out as "<B>Möglicher Fehler:</B><br>" in the recorded text.
    BoxMessage(PossibleErrorPrefix() + "Zugriff verweigert");
    const std::vector<AnsweredBox> boxes = takeAnsweredBoxes();
    QCOMPARE(boxes.size(), std::size_t(2));
    QVERIFY(boxes[0].smallBox && boxes[0].question);
    QCOMPARE(boxes[0].text, QString::fromUtf8("/tmp/a.pdf<br>existiert bereits.<B> Überschreiben?"));
    QVERIFY(boxes[1].smallBox && !boxes[1].question);
    QCOMPARE(boxes[1].text, QString::fromUtf8("<B>Möglicher Fehler:</B><br>Zugriff verweigert"));
}

void TestSmallBox::screenshot()
{
    // Screenshots are written only when this variable names a folder.
    if (qEnvironmentVariableIsEmpty("XR_SCREENSHOT_DIR"))
        QSKIP("XR_SCREENSHOT_DIR is not set");
    OpenBox open(false, numbered(30));
    QVERIFY(open.box.grab().save(QDir(qEnvironmentVariable("XR_SCREENSHOT_DIR")).filePath("small-box-30-lines.png")));
    OpenBox question(true, QString::fromUtf8("/home/anna/Rechnungen/Leistungsnachweis.pdf<BR>existiert bereits.<B> "
                                             "Überschreiben?"));
    QVERIFY(
        question.box.grab().save(QDir(qEnvironmentVariable("XR_SCREENSHOT_DIR")).filePath("small-box-question.png")));
}

QTEST_MAIN(TestSmallBox)
#include "tst_small_box.moc"
