/*
 * Wraps QLabel to show label markup as rich text and routes link clicks: web and mail targets go
 * to the shell, all others leave through anchorClicked.
 */
#include "ui/html_label.h"

#include <QUrl>

#include "ui/desktop_seams.h"
#include "ui/label_markup.h"

HtmlLabel::HtmlLabel(QWidget* parent, bool defaultBold) : QLabel(parent), m_defaultBold(defaultBold)
{
    // Set explicitly: Qt's guess takes a text that starts with "</b>" for plain text.
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Off, so every activated link passes through onLinkActivated instead of Qt opening it itself.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, &HtmlLabel::onLinkActivated);
}

HtmlLabel::HtmlLabel(const QString& markup, QWidget* parent, bool defaultBold) : HtmlLabel(parent, defaultBold)
{
    setMarkup(markup);
}

void HtmlLabel::setMarkup(const QString& markup)
{
    // Kept as given, so markup() returns the source rather than the generated rich text.
    m_markup = markup;
    setText(labelMarkupToRichText(markup, m_defaultBold));
}

void HtmlLabel::onLinkActivated(const QString& target)
{
    if (target.contains(QStringLiteral("://")) || target.contains(QStringLiteral("mailto:")))
        shell().openUrl(QUrl(target));
    else
        Q_EMIT anchorClicked(target);
}
