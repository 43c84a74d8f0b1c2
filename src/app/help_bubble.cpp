/*
 * Builds the tooltip-coloured bubble and drives its life: showBeside sizes and places it beside an
 * anchor, then starts a repeating timer and a slide animation; the timer's checkPointer and a
 * mouse press both end in hideBubble, which copies the plain text to the clipboard and stops both.
 */
#include "app/help_bubble.h"

#include <QCursor>
#include <QMimeData>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "session/auto_sources.h"
#include "ui/desktop_seams.h"
#include "ui/html_label.h"
#include "ui/label_markup.h"
#include "ui/window_font.h"

namespace {

// The bubble is never wider than this; a help text wraps inside it.
constexpr int kMaximumWidth = 360;
constexpr int kInitialHeight = 20;

} // namespace

HelpBubble::HelpBubble(QWidget* window) : QFrame(window)
{
    setObjectName(QStringLiteral("PHelp"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette tip = palette();
    tip.setColor(QPalette::Window, palette().color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, palette().color(QPalette::ToolTipText));
    setPalette(tip);
    m_label = new HtmlLabel(this, true);
    m_label->setObjectName(QStringLiteral("HLHelp"));
    m_label->setFont(windowFont(13, true));
    m_label->setWordWrap(true);
    m_label->setMargin(3);
    // A click on the text is a click on the bubble.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer = new QTimer(this);
    m_timer->setInterval(kHelpBubbleTimerMs);
    connect(m_timer, &QTimer::timeout, this, &HelpBubble::checkPointer);
    // Qt's OutQuint is the bubble's curve: 1 + (t - 1)^5.
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kHelpBubbleSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::OutQuint);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        // The bubble moves from the window's top (y 0) down to m_finalTop as the eased progress
        // runs from 0 to 1; with m_finalTop 200, a progress of 0.5 puts it at 100.
        move(x(), static_cast<int>(std::lround(m_finalTop * progress.toDouble())));
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] { move(x(), m_finalTop); });
    hide();
}

void HelpBubble::showBeside(const QWidget* anchor, const QString& markup)
{
    // Stopping first keeps a still running slide or timer of an earlier showing from moving or
    // hiding the new one.
    m_timer->stop();
    m_slide->stop();
    resize(width(), kInitialHeight);
    show();
    raise();
    m_markup = markup;
    m_label->setMarkup(markup);
    const QWidget* window = parentWidget();
    const QPoint anchorTopLeft = anchor->mapTo(window, QPoint(0, 0));
    const int left = anchorTopLeft.x() + anchor->width() + 5;
    // The width fills the room right of the anchor up to kMaximumWidth but never falls below 120:
    // in an 800 px window, left 500 gives 295 and left 700 gives 120.
    const int width = std::max(120, std::min(kMaximumWidth, window->width() - left - 5));
    const int labelHeight = m_label->heightForWidth(width);
    m_label->setGeometry(0, 0, width, labelHeight);
    m_finalTop = anchorTopLeft.y();
    // The frame starts at the window's top, where the slide begins, and is a fifth taller than the
    // text: a label 50 high gives a bubble 60 high.
    setGeometry(left, 0, width, static_cast<int>(std::lround(labelHeight * 1.2)));
    m_label->resize(width, height());
    m_timer->start();
    m_slide->start();
}

void HelpBubble::hideBubble()
{
    auto* data = new QMimeData;
    data->setText(labelMarkupToPlainText(m_markup));
    clipboard().setMimeData(data);
    m_timer->stop();
    m_slide->stop();
    hide();
}

void HelpBubble::checkPointer()
{
    if (!isVisible())
        return;
    // While the pointer rests on the bubble, the timer runs on and asks again later.
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    hideBubble();
}

void HelpBubble::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    hideBubble();
}
