/*
 * Joins an order window's attachment list widget and its header label to an AttachmentListForm,
 * which holds the names and folder and decides what adding or removing does. An action first
 * copies the visible rows into the form (syncFromList), lets the form change them, then redraws
 * the rows from the form (showNames) and the header (refreshHeader). refreshHeader reports a
 * changed count to the window unless the window says it is loading. The three buttons,
 * double-click, the Delete key, Ctrl+V and drops all run their action through guarded, which turns
 * an exception into an error box. A delegate draws each row as plain, middle-elided text at one
 * fixed height.
 */
#include "app/attachment_list.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <exception>

#include "app/dropped_items.h"
#include "app/url_setup.h"
#include "common/file_routines.h"
#include "common/user_mode_ini.h"
#include "session/order_session.h"
#include "ui/desktop_seams.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/open_files_dialog.h"
#include "ui/text_codec.h"
#include "ui/window_font.h"
#include "writer/attachment_folder.h"

namespace {

// Blank space in pixels left and right of each row's text.
constexpr int kItemMargin = 10;
const QColor kSelectedBackground(0x80, 0x80, 0xC0);

// Paths cross between Qt and std::filesystem as UTF-16, so names outside cp1252 keep their
// characters.
QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

std::filesystem::path pathOf(const QString& file)
{
    return std::filesystem::path(file.toStdU16String());
}

// The file dialog's filter entry as Qt reads it: the patterns in parentheses, separated by blanks.
QString dialogFilter()
{
    // A pattern text such as "*.pdf;*.png" becomes "(*.pdf *.png)" after the description.
    return qStringFromCp1252(AttachmentListForm::dialogFilterDescription()) + QStringLiteral(" (") +
           qStringFromCp1252(AttachmentListForm::dialogFilterPatterns()).replace(u';', u' ') + u')';
}

} // namespace

// Each row is three text lines tall, measured in the same font that paint uses.
int AttachmentItemDelegate::itemHeight()
{
    // The height of a line of "Wg" as the system measures text: the font's cell height.
    return 3 * QFontMetrics(windowFont(13, true)).size(Qt::TextSingleLine, QStringLiteral("Wg")).height();
}

// Only the height is fixed; the width stays the base delegate's.
QSize AttachmentItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), itemHeight()};
}

void AttachmentItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, selected ? kSelectedBackground : QColor(Qt::white));
    painter->setFont(windowFont(13, true));
    painter->setPen(selected ? Qt::white : Qt::black);
    // Eliding in the middle keeps both the start and the extension of a long name visible.
    const QRect text = option.rect.adjusted(kItemMargin, 0, -kItemMargin, 0);
    const QString name =
        painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, text.width());
    // Plain text: "&" is drawn, never taken as a mnemonic.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    // Gives the view back its font and pen after this row.
    painter->restore();
}

// The list and header are looked up by object name and used without a null check, so the window
// must contain them; the three buttons are connected only if they exist.
TAttachmentList::TAttachmentList(QWidget* window, OrderSession& session)
    : QObject(window), m_window(window), m_session(session)
{
    m_list = window->findChild<QListWidget*>(QStringLiteral("LBAttachments"));
    m_header = window->findChild<HtmlLabel*>(QStringLiteral("HLAttachments"));
    m_list->setItemDelegate(new AttachmentItemDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setAcceptDrops(true);
    // The viewport receives the drag events; eventFilter takes them there.
    m_list->viewport()->setAcceptDrops(true);
    m_viewport = m_list->viewport();
    m_viewport->installEventFilter(this);
    m_list->installEventFilter(this);
    // An application-wide filter, so Ctrl+V is seen whatever control of the window has the focus;
    // the destructor removes it.
    qApp->installEventFilter(this);
    connect(m_list, &QListWidget::doubleClicked, this, [this] { guarded([this] { openFocusedItem(); }); });
    if (auto* remove = window->findChild<QPushButton*>(QStringLiteral("FDelete")))
        connect(remove, &QPushButton::clicked, this, [this] { guarded([this] { removeSelected(); }); });
    if (auto* add = window->findChild<QPushButton*>(QStringLiteral("FAdd")))
        connect(add, &QPushButton::clicked, this, [this] { guarded([this] { addByDialog(); }); });
    if (auto* url = window->findChild<QPushButton*>(QStringLiteral("FURL")))
        connect(url, &QPushButton::clicked, this, [this] { guarded([this] { addUrl(); }); });
}

TAttachmentList::~TAttachmentList()
{
    qApp->removeEventFilter(this);
}

// Either hook may be empty; refreshHeader checks each one before calling it.
void TAttachmentList::setWindowHooks(std::function<bool()> loading, std::function<void()> markModified)
{
    m_loading = std::move(loading);
    m_markModified = std::move(markModified);
}

template <typename Action> void TAttachmentList::guarded(Action action)
{
    // An error of an action is shown as the error box shows it; the window and its list stay usable.
    try {
        action();
    } catch (const std::exception& error) {
        // The message is read as cp1252 and escaped, so the HTML box shows it literally.
        ShowHtmlMessage(qStringFromCp1252(error.what()).toHtmlEscaped(), true);
    }
}

// The form's names are rebuilt from the visible rows each time; without a loaded order the folder
// is empty.
void TAttachmentList::syncFromList()
{
    m_form.setFolder(m_session.isLoaded() ? m_session.attachmentsFolder() : std::string());
    m_form.names.clear();
    for (int row = 0; row < m_list->count(); ++row)
        m_form.names.push_back(cp1252FromQString(m_list->item(row)->text()));
}

// With a row out of range, such as -1, no row is made current.
void TAttachmentList::showNames(int selectRow)
{
    m_list->clear();
    for (const std::string& name : m_form.names)
        m_list->addItem(qStringFromCp1252(name));
    if (selectRow >= 0 && selectRow < m_list->count())
        m_list->setCurrentRow(selectRow);
}

void TAttachmentList::refreshHeader()
{
    syncFromList();
    m_header->setMarkup(qStringFromCp1252(m_form.headerText()));
    // While the window is loading, the count is not checked and the order is not marked modified.
    if (m_loading && m_loading())
        return;
    if (m_form.takeCountChange() && m_markModified)
        m_markModified();
}

// The same as refreshHeader, but an error is shown in a box and reported as false instead of being
// thrown.
bool TAttachmentList::refreshHeaderShowingErrors()
{
    try {
        refreshHeader();
        return true;
    } catch (const std::exception& error) {
        ShowHtmlMessage(qStringFromCp1252(error.what()).toHtmlEscaped(), true);
        return false;
    }
}

// The question the form asks before it replaces an entry; the answer is yes or no.
bool TAttachmentList::overwrite(const std::string& question)
{
    return AskYesNo(qStringFromCp1252(question));
}

void TAttachmentList::addFiles(const QStringList& files)
{
    syncFromList();
    const int current = m_list->currentRow();
    bool changed = false;
    for (const QString& file : files)
        changed = m_form.addFile(pathOf(file), [this](const std::string& q) { return overwrite(q); }) || changed;
    if (changed)
        showNames(current);
    // The header is redrawn only when the form has a folder.
    if (!m_form.folder().empty())
        refreshHeader();
    QStringList refusals;
    // The refusals of all the files are shown together in one box, separated by blank lines.
    for (const std::string& refusal : m_form.takeRefusals())
        refusals << qStringFromCp1252(refusal).toHtmlEscaped();
    if (!refusals.isEmpty())
        ShowHtmlMessage(refusals.join(QStringLiteral("<br><br>")), true);
}

void TAttachmentList::pasteFiles()
{
    const QMimeData* data = clipboard().mimeData();
    if (!data || !data->hasUrls())
        return;
    QStringList files;
    // Only URLs of local files count; with none, nothing happens.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    if (!files.isEmpty())
        addFiles(files);
}

void TAttachmentList::removeSelected()
{
    syncFromList();
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The form picks the row to select after the removal, starting from the current row.
    const int select = m_form.removeRows(rows, m_list->currentRow());
    showNames(select);
    refreshHeader();
}

void TAttachmentList::addByDialog()
{
    if (!m_session.isLoaded())
        return;
    const std::string orderId = cp1252FromPath(m_session.orderFolder().filename());
    // The key depends on the order's folder name, so each order has its own last folder.
    const std::string folderKey = AttachmentListForm::dialogFolderKey(orderId);
    const std::string filterKey = AttachmentListForm::dialogFilterIndexKey();
    OpenFilesAnswer answer;
    {
        // The dialog's folder and filter are kept with the order's settings.
        ScopedUserSettingsFolder scoped(m_session.orderFolder() / "setup");
        OpenFilesRequest request;
        request.folder = qStringFromCp1252(userSettings().readString(folderKey));
        request.filters = QStringList{dialogFilter()};
        request.filterIndex = userSettings().readInteger(filterKey, 1);
        // With one filter, any stored index other than 1 becomes 1.
        if (request.filterIndex < 1 || request.filterIndex > request.filters.size())
            request.filterIndex = 1;
        request.defaultSuffix = QStringLiteral("pdf");
        answer = askOpenFiles(m_window, request);
        if (!answer.files.isEmpty()) {
            const QString folder = QDir::toNativeSeparators(answer.folder);
            (void)userSettings().writeQuoted(
                folderKey, cp1252FromQString(folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator()));
            (void)userSettings().writeInteger(filterKey, answer.filterIndex);
        }
    }
    if (!answer.files.isEmpty())
        addFiles(answer.files);
}

void TAttachmentList::addLink(const QString& address)
{
    if (address.isEmpty())
        return;
    syncFromList();
    const int current = m_list->currentRow();
    if (m_form.addLink(cp1252FromQString(address), [this](const std::string& q) { return overwrite(q); }))
        showNames(current);
    // The header is redrawn even when the form made no change.
    refreshHeader();
}

void TAttachmentList::addUrl()
{
    if (!m_session.isLoaded())
        return;
    if (const std::optional<QString> address = AskUrlSetup(QString(), m_window))
        addLink(*address);
}

void TAttachmentList::openFocusedItem()
{
    syncFromList();
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_list->count())
        return;
    // A link entry opens the address dialog instead of the file. Cancelling leaves it as it is,
    // and an emptied address removes the selected rows.
    if (IsUrlFile(m_form.names[static_cast<std::size_t>(row)])) {
        const std::optional<std::string> address = m_form.linkAddress(row);
        if (!address)
            return;
        const std::optional<QString> answer = AskUrlSetup(qStringFromCp1252(*address), m_window);
        if (!answer)
            return;
        if (answer->isEmpty()) {
            removeSelected();
            return;
        }
        m_form.setLinkAddress(row, cp1252FromQString(*answer));
        refreshHeader();
        return;
    }
    // A file opens in the desktop's handler only when the form has a folder.
    if (!m_form.folder().empty())
        shell().showFile(pathText(m_form.filePath(row)));
}

void TAttachmentList::takeDrop(const QString& webLink, const QStringList& files)
{
    // A web link in the drop takes priority over dropped files.
    if (webLink.isEmpty()) {
        addFiles(files);
        return;
    }
    if (const std::optional<QString> address = AskUrlSetup(webLink, m_window))
        addLink(*address);
}

bool TAttachmentList::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_viewport) {
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            // Every drag over the viewport is accepted here and not passed on to the list.
            acceptItemDrag(static_cast<QDropEvent*>(event), true);
            return true;
        }
        if (type == QEvent::Drop) {
            const DroppedItems items = takeItemDrop(static_cast<QDropEvent*>(event));
            // The items are taken out of the event now and captured by value, because the action
            // runs after the event is gone.
            handOverLater(this, [this, items] { guarded([&] { takeDrop(items.webLink, items.files); }); });
            return true;
        }
        return false;
    }
    // From here on, only key presses from the list or, through the application filter, from any
    // object.
    if (type != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Delete without modifiers removes the selection only when the list gets the key.
    if (watched == m_list && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        guarded([this] { removeSelected(); });
        return true;
    }
    // Ctrl+V anywhere in the window adds the clipboard's files; an edit pastes its text all the same. Taken
    // once, where the key arrives first: at the focused control, or at the window when none has the focus.
    if (key->key() != Qt::Key_V || key->modifiers() != Qt::ControlModifier)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys meant for other windows are ignored.
    if (!widget || widget->window() != m_window)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // When an edit of this window has the focus, the paste happens at the edit; when the key then
    // reaches the window, the window is not the focus widget, so nothing happens twice.
    if (widget != (focus && focus->window() == m_window ? focus : m_window))
        return false;
    guarded([this] { pasteFiles(); });
    // For other controls false is returned, so an edit still pastes its text.
    return widget == m_list; // the list itself has nothing to paste
}
