/*
 * Translates label markup into Qt rich text or plain text by scanning one tag pattern over the
 * input. labelMarkupToRichText feeds the text between tags and then each tag, in order, to
 * RichTextBuilder. The builder's bold flag, colour stack and current link decide the style of
 * every later run. Unknown tags never match the pattern, so they stay behind as escaped text.
 */
#include "ui/label_markup.h"

#include <QColor>
#include <QRegularExpression>
#include <QStringList>

namespace {

// No blank after '<': "a < b" is text, not a tag.
const QRegularExpression& tagPattern()
{
    // Group 1 is the slash of a closing tag, group 2 the name and group 3 the raw attributes; \b
    // keeps "body" or "abbr" from matching "b" or "a".
    static const QRegularExpression pattern(R"re(<(/?)(b|br|font|a)\b([^>]*)>)re",
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Returns the double-quoted, single-quoted or bare value of name=, whichever form matched; for
// example color='red' gives red. Empty when the attribute is absent.
QString attributeValue(const QString& attributes, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral(R"re(\b%1\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re").arg(name),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(attributes);
    if (!match.hasMatch())
        return {};
    for (int group = 1; group <= 3; ++group)
        if (match.capturedStart(group) >= 0)
            return match.captured(group);
    return {};
}

QString escapedText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            // "&&" is the label's way of writing one ampersand.
            if (i + 1 < text.size() && text[i + 1] == u'&')
                ++i;
            out += QStringLiteral("&amp;");
        } else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'\r' || c == u'\n')
            out += u' ';
        else
            out += c;
    }
    return out;
}

// Its state carries over between runs, so each tag changes only the text that follows it.
class RichTextBuilder
{
public:
    explicit RichTextBuilder(bool bold) : m_bold(bold) {}

    void text(QStringView run)
    {
        if (run.isEmpty())
            return;
        QString style = m_bold ? QStringLiteral("font-weight:700;") : QStringLiteral("font-weight:400;");
        // An empty top entry (an unreadable outermost colour) means the run takes the label's own
        // colour.
        if (!m_colors.isEmpty() && !m_colors.last().isEmpty())
            style += QStringLiteral("color:%1;").arg(m_colors.last());
        QString span = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, escapedText(run));
        // Inside a link each run becomes its own anchor, so a link that spans a colour change
        // comes out as several adjacent anchors.
        if (!m_href.isNull())
            span = QStringLiteral("<a href=\"%1\">%2</a>").arg(escapedText(m_href), span);
        m_out += span;
    }

    void tag(bool closing, const QString& name, const QString& attributes)
    {
        // Bold is a flag and does not nest: in "<b><b>x</b>y", y is already normal weight.
        if (name == u"b")
            m_bold = !closing;
        else if (name == u"br")
            m_out += QStringLiteral("<br/>");
        else if (name == u"font") {
            if (closing) {
                // A stray </FONT> with nothing open is ignored.
                if (!m_colors.isEmpty())
                    m_colors.removeLast();
                return;
            }
            const QString value = attributeValue(attributes, QStringLiteral("color"));
            QColor color(value);
            // The colour constants of the system's forms ("clRed") name the colour after their prefix.
            if (!color.isValid() && value.startsWith(QStringLiteral("cl"), Qt::CaseInsensitive))
                color = QColor(value.mid(2));
            // An unreadable colour keeps the colour around it, so its closing tag still pairs up.
            m_colors.append(color.isValid() ? color.name() : (m_colors.isEmpty() ? QString() : m_colors.last()));
        } else if (name == u"a")
            m_href = closing ? QString() : attributeValue(attributes, QStringLiteral("href"));
    }

    [[nodiscard]] const QString& result() const { return m_out; }

private:
    bool m_bold;
    QStringList m_colors;
    QString m_href;
    QString m_out;
};

} // namespace

// Example: "x<b>y" with defaultBold false gives a span of weight 400 for x and one of weight 700
// for y.
QString labelMarkupToRichText(QStringView markup, bool defaultBold)
{
    RichTextBuilder builder(defaultBold);
    qsizetype position = 0;
    auto matches = tagPattern().globalMatch(markup);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The text before a tag is flushed first, so it is styled with the state from before that
        // tag.
        builder.text(markup.mid(position, match.capturedStart() - position));
        builder.tag(!match.capturedView(1).isEmpty(), match.captured(2).toLower(), match.captured(3));
        position = match.capturedEnd();
    }
    builder.text(markup.mid(position));
    return builder.result();
}

// Drops every tag and turns each <br> into a newline.
QString labelMarkupToPlainText(QStringView markup)
{
    QString plain;
    qsizetype position = 0;
    auto matches = tagPattern().globalMatch(markup);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        plain += markup.mid(position, match.capturedStart() - position);
        if (match.captured(2).compare(u"br", Qt::CaseInsensitive) == 0)
            plain += u'\n';
        position = match.capturedEnd();
    }
    plain += markup.mid(position);
    // Collapsing after the tags are gone means "&<b>&" also ends up as one ampersand.
    return plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
}
