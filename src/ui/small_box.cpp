/*
 * Shows the small message and question boxes. runBox first offers the prepared text to
 * answerQueuedBox and builds a TFSB_BOX only when no queued answer is taken. The box places a
 * white message label above a bar in the button colour that holds a painted speech bubble and
 * either one close button or a yes and a no button; setMessage sizes the box to its text. Key
 * presses on the label, on the buttons and on the box itself all run through handleKey, and a box
 * that loses activation raises itself again while it is visible.
 */
#include "ui/small_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "common/application_title.h"
#include "common/box_text.h"
#include "ui/dialog_look.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/window_font.h"

namespace {

// Fixed box width and bar metrics: the buttons are 77 x 25, centred vertically in the 35-pixel bar
// at y = (35 - 25) / 2 = 5.
constexpr int kClientWidth = 406;
constexpr int kBarHeight = 35;
constexpr int kButtonWidth = 77;
constexpr int kButtonHeight = 25;

// The speech bubble at the left of the button bar.
class SpeechBubble final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A 22 x 15 rounded rectangle with a tail at its lower left. The last fill covers the outline
    // where the tail joins the body, so the two read as one shape.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x1E, 0x64, 0xC8), 1.5));
        painter.setBrush(QColor(0xE8, 0xF2, 0xFF));
        painter.drawRoundedRect(QRectF(1, 1, 22, 15), 4, 4);
        const QPointF tail[] = {{6, 15.5}, {6, 22}, {12, 15.5}};
        painter.drawPolygon(tail, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE8, 0xF2, 0xFF));
        painter.drawRect(QRectF(6.8, 14, 4.5, 2.2));
    }
};

QPushButton* barButton(const QString& caption, const QString& name, QWidget* bar)
{
    auto* button = new QPushButton(caption, bar);
    button->setObjectName(name);
    applyButtonLook(*button);
    return button;
}

// The monitor of the active window (or of the first visible window), else the primary one.
QScreen* activeScreen()
{
    if (const QWidget* active = QApplication::activeWindow())
        return active->screen();
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return widget->screen();
    return QGuiApplication::primaryScreen();
}

bool runBox(bool question, const QString& text)
{
    bool answer = false;
    AnsweredBox record;
    record.text = QString::fromUtf8(prepareBoxText(text.toUtf8().toStdString()));
    record.question = question;
    record.caption = QString::fromLatin1(kApplicationTitle);
    record.smallBox = true;
    // A queued answer stands in for the box: a message always yields false, and a question yields
    // the queued answer.
    if (answerQueuedBox(record, answer))
        return question && answer;
    TFSB_BOX box(question);
    box.setMessage(text);
    // Only the yes button accepts; the close button, no, Esc and closing all reject, so a message
    // always yields false.
    return box.exec() == QDialog::Accepted;
}

} // namespace

TFSB_BOX::TFSB_BOX(bool question, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_question(question)
{
    setObjectName(QStringLiteral("TFSB_BOX"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // On a screen wider than 800 pixels the box uses point sizes (label 10 pt, window 9 pt).
    const QScreen* screen = activeScreen();
    // Example: on a screen 1920 pixels wide the box font is 9 pt and the label 10 pt; at 800
    // pixels or less both keep windowFont(11).
    const bool wide = screen && screen->geometry().width() > 800;
    QFont font = windowFont(11);
    QFont labelFont = windowFont(11);
    if (wide) {
        font.setPointSize(9);
        labelFont.setPointSize(10);
    }
    setFont(font);

    m_message = new HtmlLabel(this);
    m_message->setObjectName(QStringLiteral("HLBox"));
    m_message->setFont(labelFont);
    m_message->setWordWrap(true);
    m_message->setMargin(6);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label, each button and the box itself carry the filter, so keys reach handleKey
    // whichever of them has the focus.
    m_message->installEventFilter(this);

    m_bar = new QWidget(this);
    m_bar->setObjectName(question ? QStringLiteral("Pquestion") : QStringLiteral("Pmsg"));
    m_bar->setAutoFillBackground(true);
    QPalette face = m_bar->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    m_bar->setPalette(face);
    (new SpeechBubble(m_bar))->setGeometry(5, 5, 24, 24);
    const int top = (kBarHeight - kButtonHeight) / 2;
    if (question) {
        // The two buttons sit in the rightmost 173 pixels: yes at 233 + 8 = 241 and no at 233 + 91
        // = 324, both at y 5.
        const int area = kClientWidth - 173;
        m_yes = barButton(QStringLiteral("Ja"), QStringLiteral("FB_OK"), m_bar);
        m_yes->setGeometry(area + 8, top, kButtonWidth, kButtonHeight);
        m_no = barButton(QStringLiteral("Nein"), QStringLiteral("FB_BREAK1"), m_bar);
        m_no->setGeometry(area + 91, top, kButtonWidth, kButtonHeight);
        connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
    } else {
        // The close button is centred in the rightmost 89 pixels: x = 406 - 89 + 6 = 323. On a
        // wide screen the area grows to 97 and the button to 93 pixels, at x = 406 - 97 + 2 = 311.
        int areaWidth = 89;
        int left = (areaWidth - kButtonWidth) / 2;
        int width = kButtonWidth;
        if (wide) {
            areaWidth = static_cast<int>(1.1 * areaWidth);
            left = 2;
            width = areaWidth - 4;
        }
        m_close = barButton(QString::fromUtf8("Schlie\xc3\x9f"
                                              "en"),
                            QStringLiteral("FB_BREAK2"), m_bar);
        m_close->setGeometry(kClientWidth - areaWidth + left, top, width, kButtonHeight);
        connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    }
    for (QPushButton* button : {m_close, m_yes, m_no})
        if (button)
            button->installEventFilter(this);
    installEventFilter(this);
    // Without a screen the height stays unlimited; a screen 1080 pixels high gives a cap of 756.
    if (screen)
        m_maximumHeight = static_cast<int>(std::lround(0.7 * screen->geometry().height()));
    // Sizes the empty box, so it has a size before the caller's setMessage.
    setMessage(QString());
}

void TFSB_BOX::setMessage(const QString& text)
{
    m_message->setMarkup(QString::fromUtf8(prepareBoxText(text.toUtf8().toStdString())));
    // The box is the label's height plus 37 (the 35-pixel bar and a 2-pixel gap), capped at
    // m_maximumHeight, and the label is cut to what remains. Example: a label of 120 gives a box
    // of 157 with the bar at 122; under a cap of 756, a label of 900 gets 719 with the bar at 721.
    const int labelHeight = m_message->heightForWidth(kClientWidth);
    const int clientHeight = std::min(labelHeight + 37, m_maximumHeight);
    setFixedSize(kClientWidth, clientHeight);
    m_message->setGeometry(0, 0, kClientWidth, std::min(labelHeight, clientHeight - 37));
    m_bar->setGeometry(0, m_message->height() + 2, kClientWidth, kBarHeight);
    // Centred again after every resize, on the active window's monitor.
    if (const QScreen* screen = activeScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - kClientWidth) / 2, area.top() + (area.height() - clientHeight) / 2);
    }
}

void TFSB_BOX::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    (m_question ? m_yes : m_close)->setFocus(Qt::OtherFocusReason);
    // The focus goes to yes or to close. The raise and activation are deferred to the event loop
    // so that they act on the window once it is shown.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

bool TFSB_BOX::event(QEvent* event)
{
    // The box stays in front while it is open.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        QTimer::singleShot(0, this, [this] {
            // Checked again, because the box may have closed before the timer fires.
            if (isVisible()) {
                raise();
                activateWindow();
            }
        });
    return QDialog::event(event);
}

bool TFSB_BOX::eventFilter(QObject* watched, QEvent* event)
{
    // The box sees every key before the button that has the focus.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TFSB_BOX::handleKey(QKeyEvent* key)
{
    // plain means that none of Shift, Ctrl and Alt is held.
    const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    switch (key->key()) {
    // F1 is swallowed.
    case Qt::Key_F1:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a question, Enter answers for the focused button: no rejects and anything else
        // accepts. A message box closes.
        if (m_question && m_no->hasFocus())
            reject();
        else if (m_question)
            accept();
        else
            reject();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right move the focus between yes and no.
        if (m_question) {
            (m_yes->hasFocus() ? m_no : m_yes)->setFocus(Qt::TabFocusReason);
            return true;
        }
        break;
    default:
        break;
    }
    // Modifier keys alone close nothing: Shift+Space must not close the message box.
    const bool modifierOnly = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                              key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta;
    // In a message box any other plain key closes it. In a question the remaining keys go on to
    // the focused button.
    if (!m_question && plain && !modifierOnly) {
        reject();
        return true;
    }
    // Space with Shift, Ctrl or Alt would still press the focused "Schließen": the box keeps it.
    return !m_question && key->key() == Qt::Key_Space;
}

void BoxMessage(const QString& text)
{
    (void)runBox(false, text);
}

bool BoxQuestion(const QString& text)
{
    return runBox(true, text);
}

QString PossibleErrorPrefix()
{
    return QString::fromUtf8("<B>M\xc3\xb6glicher Fehler:</B><BR>");
}
