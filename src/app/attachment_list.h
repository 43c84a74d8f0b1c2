#pragma once

#include <QObject>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

#include "session/attachment_list_form.h"

class HtmlLabel;
class QListWidget;
class QPushButton;
class OrderSession;

// Draws an attachment: bold Tahoma 13 px, three text heights of "Wg" high, the name vertically centred with 10
// pixels of margin on both sides, shortened in the middle when too long, "&" drawn as it is; a selected item in
// white on blue-grey (0x8080C0).
class AttachmentItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The item height: three times the text height of "Wg" in the list's font.
    [[nodiscard]] static int itemHeight();
};

// The attachment list of the editor window with its header and buttons: "Dazu" (file dialog), "+Url" (link
// dialog), "Entfernen" and the Delete key, double-click on an item, Ctrl+V of files anywhere in the window and
// drops of files and web links on the list. The list widget shows the names; the rules are the session's
// AttachmentListForm. Errors are shown in the system's message box; the list stays usable.
class TAttachmentList : public QObject
{
    Q_OBJECT
public:
    // Over the list, header and buttons of window (found by their names), for the session's order.
    TAttachmentList(QWidget* window, OrderSession& session);
    ~TAttachmentList() override;

    // Whether the window is loading (no count check then), and how it is marked changed.
    void setWindowHooks(std::function<bool()> loading, std::function<void()> markModified);

    // The header refresh: the header text and, unless loading, the count check. Raises EKMError "OSError".
    void refreshHeader();
    // The header refresh with its error shown in the system's message box; false when it failed.
    bool refreshHeaderShowingErrors();
    // Adds files in order (ignoring those of other kinds), then refreshes the header.
    void addFiles(const QStringList& files);
    // Adds the files of the clipboard's file list.
    void pasteFiles();
    // Removes the selected items and selects the next ("Entfernen", Delete).
    void removeSelected();
    // "Dazu": the file dialog in the order's folder with its remembered folder and filter.
    void addByDialog();
    // "+Url": the link dialog for a new link.
    void addUrl();
    // Double-click on the focused item: a link file opens the link dialog, another file the file manager.
    void openFocusedItem();
    // Takes the dropped items: the files, or the web link through the link dialog (after the hand-over).
    void takeDrop(const QString& webLink, const QStringList& files);

    [[nodiscard]] QListWidget* list() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFromList();
    void showNames(int selectRow = -1);
    bool overwrite(const std::string& question);
    void addLink(const QString& address);
    template <typename Action> void guarded(Action action);

    QWidget* m_window;
    OrderSession& m_session;
    AttachmentListForm m_form;
    QListWidget* m_list;
    QWidget* m_viewport; // compared only: events may arrive while the list is being destroyed
    HtmlLabel* m_header;
    std::function<bool()> m_loading;
    std::function<void()> m_markModified;
};
