/*
 * Builds the system's question and message dialog. A painted kind image sits on the left, a
 * word-wrapped markup label on the right and a bar with OK and Cancel below. setMessage sizes the
 * dialog from the label's height at a fixed width and recentres it on the screen. It runs in the
 * constructor and again whenever the text changes. Key presses reaching the dialog, its label and
 * both buttons are filtered to handle Return, Escape and the arrow keys.
 */
#include "ui/question_dialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "ui/dialog_look.h"
#include "ui/html_label.h"
#include "ui/window_font.h"

namespace {

// Fixed pixel sizes; the button geometry in placeButtons fits inside kClientWidth.
constexpr int kClientWidth = 558;
constexpr int kMinimumHeight = 160;
constexpr int kImageColumnWidth = 76;
constexpr int kMessageWidth = 480;
constexpr int kButtonBarHeight = 51;
constexpr int kImageSize = 48;

// Reads the dialog's kind on each paint and draws it in a kImageSize square centred in the column.
class KindImage final : public QWidget
{
public:
    KindImage(TQuestionDlg* dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect square(width() / 2 - kImageSize / 2, height() / 2 - kImageSize / 2, kImageSize, kImageSize);
        paintKindImage(painter, square, m_dialog->kind());
    }

private:
    TQuestionDlg* m_dialog;
};

} // namespace

// Error draws a red cross from corner to corner; any other kind draws a blue disc with a white
// stroke and dot.
void paintKindImage(QPainter& painter, const QRect& square, TQuestionDlg::Kind kind)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 4 pixels so the 8-pixel round pen of the cross stays inside the square.
    const QRectF r = QRectF(square).adjusted(4, 4, -4, -4);
    if (kind == TQuestionDlg::Kind::Error) {
        painter.setPen(QPen(QColor(0xD0, 0x10, 0x10), 8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1E, 0x64, 0xC8));
    painter.drawEllipse(r);
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    const double x = r.center().x();
    // The stroke runs from 9 below the disc's top to 17 above its bottom, leaving room for the dot
    // centred 8 above the bottom.
    painter.drawLine(QPointF(x, r.top() + 9), QPointF(x, r.bottom() - 17));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(x, r.bottom() - 8), 3.5, 3.5);
}

TQuestionDlg::TQuestionDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQuestionDlg"));
    setWindowTitle(QString::fromUtf8("Abschlie\xc3\x9f"
                                     "en"));
    applyDialogLook(*this);

    m_imageColumn = new KindImage(this, this);
    m_imageColumn->setObjectName(QStringLiteral("PaintBox1"));

    // The message starts bold, so texts switch it off with "</b>".
    m_message = new HtmlLabel(this, true);
    m_message->setObjectName(QStringLiteral("HLSK"));
    m_message->setFont(windowFont(19));
    m_message->setWordWrap(true);
    m_message->setMargin(5);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("Panel1"));
    m_ok = new QPushButton(QStringLiteral("Weiter"), m_buttonBar);
    m_ok->setObjectName(QStringLiteral("FOK"));
    m_ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), m_buttonBar);
    m_cancel->setObjectName(QStringLiteral("FCANCEL"));
    m_cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    for (QPushButton* button : {m_ok, m_cancel}) {
        applyButtonLook(*button);
        button->installEventFilter(this);
    }
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_message->installEventFilter(this);
    installEventFilter(this);

    setMinimumHeight(kMinimumHeight);
    // An empty message gives the dialog its minimum size and a position before any text is set.
    setMessage(QString());
}

void TQuestionDlg::setKind(Kind kind)
{
    m_kind = kind;
    m_imageColumn->update();
}

void TQuestionDlg::setCancelVisible(bool visible)
{
    m_cancel->setVisible(visible);
}

void TQuestionDlg::setCaptions(const QString& ok, const QString& cancel)
{
    // An empty caption keeps the current text, "Weiter" or "Abbrechen".
    if (!ok.isEmpty())
        m_ok->setText(ok);
    if (!cancel.isEmpty())
        m_cancel->setText(cancel);
}

void TQuestionDlg::setMessage(const QString& markup)
{
    m_message->setMarkup(markup);
    const int labelHeight = m_message->heightForWidth(kMessageWidth);
    // Example: a label 150 high gives floor(165) = 165 above the bar, 216 in all; short labels
    // keep the 109 minimum, 160 in all.
    const int upperHeight =
        std::max(static_cast<int>(std::floor(1.1 * labelHeight)), kMinimumHeight - kButtonBarHeight);
    const int clientHeight = upperHeight + kButtonBarHeight;
    // Fixed, so the dialog cannot be resized away from this layout.
    setFixedSize(kClientWidth, clientHeight);
    m_imageColumn->setGeometry(0, 0, kImageColumnWidth, upperHeight);
    m_message->setGeometry(kImageColumnWidth, 0, kMessageWidth, labelHeight);
    m_buttonBar->setGeometry(0, upperHeight, kClientWidth, kButtonBarHeight);
    placeButtons();
    // Centred on the screen, the top from the screen's height as the system places its boxes.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - kClientWidth) / 2, area.top() + area.height() / 2 - clientHeight / 2);
    }
}

void TQuestionDlg::placeButtons()
{
    // Right-aligned in the 558-wide bar: OK ends at 547, with Cancel 4 pixels to its left; a
    // hidden Cancel leaves its place empty.
    m_ok->setGeometry(427, 8, 120, 33);
    m_cancel->setGeometry(303, 8, 120, 33);
}

void TQuestionDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    (m_ok->isVisible() && m_ok->isEnabled() ? m_ok : m_cancel)->setFocus(Qt::OtherFocusReason);
    // Brought to the front once the window system knows it: an activation asked for during the show is lost
    // when the owner window is activated after it.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

bool TQuestionDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog sees every key before the button that has the focus.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return on Cancel rejects; from anywhere else, the label included, it accepts.
        if (m_cancel->hasFocus())
            reject();
        else
            accept();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right both toggle to the other button, but only to a visible, enabled one, and
        // are always consumed.
        if (m_ok->hasFocus() && m_cancel->isVisible() && m_cancel->isEnabled())
            m_cancel->setFocus(Qt::TabFocusReason);
        else if (m_cancel->hasFocus() && m_ok->isVisible() && m_ok->isEnabled())
            m_ok->setFocus(Qt::TabFocusReason);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}
