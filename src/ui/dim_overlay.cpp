/*
 * Dims a window by covering it with a child widget that paints black at an animated alpha and lets
 * every mouse event through. The event filter on the target keeps the layer the size of the
 * target. fadeIn starts from transparent, and fadeOut ends with the layer deleting itself when its
 * animation finishes.
 */
#include "ui/dim_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPropertyAnimation>

TDimmedForm::TDimmedForm(QWidget* target) : QWidget(target)
{
    setObjectName(QStringLiteral("TDimmedForm"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(target->rect());
    target->installEventFilter(this);
}

void TDimmedForm::fadeIn()
{
    setAlpha(0);
    show();
    raise();
    animate(0, kFadeInAlpha);
}

void TDimmedForm::fadeOut()
{
    setAlpha(kFadeOutAlpha);
    animate(kFadeOutAlpha, 0);
    // Connected after animate, so it follows the new animation; the layer is deleted only once
    // this fade has run to its end.
    connect(m_animation, &QPropertyAnimation::finished, this, &QObject::deleteLater);
}

void TDimmedForm::setAlpha(int alpha)
{
    m_alpha = alpha;
    update();
}

void TDimmedForm::animate(int from, int to)
{
    // A running fade is stopped before the next one starts, so two animations never drive alpha at
    // once.
    if (m_animation)
        m_animation->stop();
    // An animation, not a wait: the event loop keeps running (and painting) while the layer fades.
    m_animation = new QPropertyAnimation(this, "alpha", this);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->setDuration(kFadeMilliseconds);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TDimmedForm::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, m_alpha));
}

bool TDimmedForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool canDimWindow(const QWidget* window)
{
    if (!window || !window->isVisible())
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    if (flags.testFlag(Qt::FramelessWindowHint) || (flags & Qt::WindowType_Mask) == Qt::Tool)
        return false;
    // Windows that are null or hidden, frameless windows, tool windows and windows smaller than
    // 100 by 100 pixels are not dimmed.
    return window->width() >= 100 && window->height() >= 100;
}
