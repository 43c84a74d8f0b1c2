#include "app/text_drop.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

// Watches one edit and takes its drag and drop events over from QLineEdit, which would insert the text at the
// drop position.
class ReplacingTextDrop final : public QObject
{
public:
    explicit ReplacingTextDrop(QLineEdit* edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (takes(drag)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!takes(drop)) {
                drop->ignore();
                return true;
            }
            m_edit->selectAll();
            m_edit->insert(drop->mimeData()->text());
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            return false;
        }
    }

private:
    [[nodiscard]] bool takes(const QDropEvent* event) const
    {
        // Plain text only: QMimeData::hasText() also counts a file dragged from the file manager, whose path
        // would land in the field.
        return !m_edit->isReadOnly() && m_edit->isEnabled() && event->mimeData() &&
               event->mimeData()->hasFormat(QStringLiteral("text/plain"));
    }

    QLineEdit* m_edit;
};

} // namespace

void setTextDropTarget(QLineEdit* edit, bool takesText)
{
    edit->setAcceptDrops(takesText);
    if (takesText)
        edit->installEventFilter(new ReplacingTextDrop(edit));
}
