/*
 * Underlines links in a QPlainTextEdit and opens them on click. LinkHighlighter formats each link
 * that findTextLinks finds in a block. LinkClicks, an event filter on the viewport, resolves a
 * click through noteLinkAt and noteLinkUrl and hands the URL to the shell. Both work on scanText
 * copies, so link offsets are QString positions.
 */
#include "ui/note_links.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <cstdlib>

#include "common/file_links.h"
#include "common/file_routines.h"
#include "ui/desktop_seams.h"
#include "ui/file_roots.h"
#include "ui/text_codec.h"

namespace {

// The block's text with every character one byte, so that positions stay positions: the links' own characters
// are ASCII, and any other character only has to stay a non-blank.
std::string scanText(const QString& text)
{
    std::string bytes(static_cast<std::size_t>(text.size()), 'x');
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() < 128)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(text[i].unicode());
    return bytes;
}

class LinkHighlighter final : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat link;
        link.setFontUnderline(true);
        link.setForeground(QColor(0x00, 0x00, 0xFF));
        for (const TextLink& found : findTextLinks(scanText(text)))
            setFormat(static_cast<int>(found.start), static_cast<int>(found.length), link);
    }
};

class LinkClicks final : public QObject
{
public:
    // Parented to the edit, so the filter is deleted with it.
    explicit LinkClicks(QPlainTextEdit* edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Remembered so the release can tell a click from a drag.
            m_pressedAt = static_cast<QMouseEvent*>(event)->position().toPoint();
            break;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A click, not the end of a selection made with the mouse.
            if (mouse->button() != Qt::LeftButton ||
                (mouse->position().toPoint() - m_pressedAt).manhattanLength() > QApplication::startDragDistance())
                break;
            const QString link = noteLinkAt(m_edit, mouse->position().toPoint());
            if (link.isEmpty())
                break;
            const QUrl url = noteLinkUrl(link);
            // Beeps when a file link names no file or the shell cannot open the URL.
            if (url.isEmpty() || !shell().openUrl(url))
                QApplication::beep();
            break;
        }
        case QEvent::MouseMove: {
            // Sees moves with no button held only because installNoteLinks turns on mouse
            // tracking.
            const bool overLink = !noteLinkAt(m_edit, static_cast<QMouseEvent*>(event)->position().toPoint()).isEmpty();
            m_edit->viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::IBeamCursor);
            break;
        }
        default:
            break;
        }
        // Never consumes the event, so selection and editing keep working.
        return false;
    }

private:
    QPlainTextEdit* m_edit;
    QPoint m_pressedAt;
};

} // namespace

void installNoteLinks(QPlainTextEdit* edit)
{
    // The highlighter is owned by the document and the filter by the edit.
    new LinkHighlighter(edit->document());
    edit->viewport()->setMouseTracking(true);
    edit->viewport()->installEventFilter(new LinkClicks(edit));
}

QString noteLinkAt(const QPlainTextEdit* edit, const QPoint& viewportPoint)
{
    const QTextCursor cursor = edit->cursorForPosition(viewportPoint);
    // cursorForPosition finds the nearest position even beside the text: the point must lie on the character.
    const QRect at = edit->cursorRect(cursor);
    // Example: with 16-pixel lines, a point 30 pixels below the last line's caret centre lies more
    // than a line away, so no link is found.
    if (std::abs(at.center().y() - viewportPoint.y()) > at.height())
        return {};
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    const int position = cursor.positionInBlock();
    for (const TextLink& found : findTextLinks(scanText(text))) {
        const auto start = static_cast<int>(found.start);
        const auto end = static_cast<int>(found.start + found.length);
        // Both sides of the character under the pointer count.
        if (position >= start && position < end + (position == end && viewportPoint.x() < at.left() ? 1 : 0))
            return text.mid(start, end - start);
    }
    return {};
}

QUrl noteLinkUrl(const QString& linkText)
{
    if (linkText.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive)) {
        // The file roots take CP-1252 byte strings, so the link is converted there and the result
        // back into a path.
        const std::string file = currentFileRoots().resolveLink(cp1252FromQString(linkText));
        if (file.empty())
            return {};
        return QUrl::fromLocalFile(QString::fromStdU16String(pathFromCp1252(file).u16string()));
    }
    if (linkText.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("http://") + linkText);
    return QUrl(linkText);
}
