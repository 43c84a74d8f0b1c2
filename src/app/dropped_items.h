#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDropEvent;
class QMimeData;
class QObject;

// What a drop on the attachment list or on the link dialog carries: a web link (text, possibly empty) and the
// names of dropped local files.
struct DroppedItems
{
    QString webLink;
    QStringList files;
};

// The web link and the files of dropped content: local file URLs are files; the first URL of another scheme,
// else a plain text holding "://", is the web link.
[[nodiscard]] DroppedItems readDroppedItems(const QMimeData* data);

// Takes a drag over a drop target: accepted as a copy when it carries files or a web link (wantFiles false:
// a web link only), so a move gesture never becomes a move. False when it is refused.
bool acceptItemDrag(QDropEvent* event, bool wantFiles);
// Finishes a drop: the drag source is told that nothing was moved or copied (drop effect none), so that it
// deletes nothing, and the items are returned for the deferred hand-over.
[[nodiscard]] DroppedItems takeItemDrop(QDropEvent* event);

// How long the hand-over waits before it runs, so that the drag source is released before any dialog opens.
inline constexpr int kDropHandOverMilliseconds = 100;
// Runs step on the user interface thread after kDropHandOverMilliseconds; nothing when context is gone by then.
void handOverLater(QObject* context, std::function<void()> step);
