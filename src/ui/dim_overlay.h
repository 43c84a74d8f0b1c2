#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

// A translucent black layer over a window while a dialog of the system is open. It covers its window exactly
// (following its size), fades in to half dark and out again with an animation, and removes itself after the
// fade-out.
class TDimmedForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha)
public:
    // The alpha reached by the fade-in and the start of the fade-out (0 transparent, 255 black).
    static constexpr int kFadeInAlpha = 130;
    static constexpr int kFadeOutAlpha = 128;
    // Length of each fade: 13 steps of 5 ms.
    static constexpr int kFadeMilliseconds = 65;

    // A layer over target, not yet shown.
    explicit TDimmedForm(QWidget* target);

    // Shows the layer and darkens it from transparent.
    void fadeIn();
    // Lightens the layer from half dark, then hides and deletes it.
    void fadeOut();

    [[nodiscard]] int alpha() const { return m_alpha; }
    void setAlpha(int alpha);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animate(int from, int to);

    int m_alpha = 0;
    QPointer<QPropertyAnimation> m_animation;
};

// Whether a window qualifies for the layer: visible, framed, not a tool window, at least 100 x 100 pixels.
[[nodiscard]] bool canDimWindow(const QWidget* window);
