#pragma once

#include <QFrame>

class HtmlLabel;
class QTimer;
class QVariantAnimation;

// The help bubble of the editor window: a small panel in the tooltip colour with one bold label, shown beside
// a label of the window. It slides in from the window's top, hides on a click and, every 10 seconds, unless the
// mouse pointer rests on it; whenever it hides, its text goes to the clipboard.
class HelpBubble : public QFrame
{
    Q_OBJECT
public:
    explicit HelpBubble(QWidget* window);

    // Shows markup beside anchor (a widget below the bubble's window): left of it plus its width plus 5, at its
    // top, sliding in over 300 ms.
    void showBeside(const QWidget* anchor, const QString& markup);
    // Hides the bubble, its plain text put on the clipboard, and stops the timer.
    void hideBubble();
    // The timer's check: hides the bubble unless the mouse pointer is over it.
    void checkPointer();

    [[nodiscard]] const QString& markup() const { return m_markup; }
    // The top the bubble slides to.
    [[nodiscard]] int finalTop() const { return m_finalTop; }
    [[nodiscard]] QTimer* timer() const { return m_timer; }
    [[nodiscard]] QVariantAnimation* slide() const { return m_slide; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    HtmlLabel* m_label;
    QTimer* m_timer;
    QVariantAnimation* m_slide;
    QString m_markup;
    int m_finalTop = 0;
};
