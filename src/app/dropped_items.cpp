/*
 * Reads what a drop carries and answers both phases of a drag: acceptItemDrag, called while
 * dragging over a target, and takeItemDrop, called on the drop itself, both parse the MIME data
 * through readDroppedItems, and handOverLater defers whatever the target then does with the items.
 */
#include "app/dropped_items.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

DroppedItems readDroppedItems(const QMimeData* data)
{
    DroppedItems items;
    // A missing MIME payload gives empty items, which acceptItemDrag then refuses.
    if (!data)
        return items;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            items.files.append(url.toLocalFile());
        else if (items.webLink.isEmpty() && url.isValid() && !url.scheme().isEmpty())
            items.webLink = url.toString();
    }
    if (items.webLink.isEmpty() && items.files.isEmpty() && data->hasText()) {
        const QString text = data->text().trimmed();
        // Text is a fallback only when no URL gave anything, and text starting with "file:" is
        // left out, so a file path passed as text never becomes the web link.
        if (text.contains(QStringLiteral("://")) && !text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
            items.webLink = text;
    }
    return items;
}

bool acceptItemDrag(QDropEvent* event, bool wantFiles)
{
    const DroppedItems items = readDroppedItems(event->mimeData());
    const bool takes = !items.webLink.isEmpty() || (wantFiles && !items.files.isEmpty());
    const Qt::DropActions allowed = event->possibleActions();
    if (!takes || !(allowed & (Qt::CopyAction | Qt::LinkAction))) {
        event->ignore();
        return false;
    }
    event->setDropAction(allowed & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
    return true;
}

DroppedItems takeItemDrop(QDropEvent* event)
{
    DroppedItems items = readDroppedItems(event->mimeData());
    // Accepted with the effect none: the source keeps what it offered, even for a move gesture.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    return items;
}

void handOverLater(QObject* context, std::function<void()> step)
{
    QTimer::singleShot(kDropHandOverMilliseconds, context, std::move(step));
}
