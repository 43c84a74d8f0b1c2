#pragma once

#include <QLabel>

// A label that shows the system's label markup. A click on a link whose target contains "://" or "mailto:"
// opens it through the shell; any other target (the anchor names of session/link_anchors.h) is
// reported by anchorClicked for the window to decide.
class HtmlLabel : public QLabel
{
    Q_OBJECT
public:
    explicit HtmlLabel(QWidget* parent = nullptr, bool defaultBold = false);
    HtmlLabel(const QString& markup, QWidget* parent, bool defaultBold = false);

    // Shows markup (translated to rich text).
    void setMarkup(const QString& markup);
    [[nodiscard]] const QString& markup() const { return m_markup; }

Q_SIGNALS:
    // A link with a system anchor name was activated.
    void anchorClicked(const QString& anchor);

private:
    void onLinkActivated(const QString& target);

    bool m_defaultBold;
    QString m_markup;
};
