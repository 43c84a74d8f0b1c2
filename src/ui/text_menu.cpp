#include "ui/text_menu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QUrl>

#include "common/file_links.h"
#include "common/file_routines.h"
#include "common/text_menu_state.h"
#include "platform/shell_items.h"
#include "ui/desktop_seams.h"
#include "ui/file_roots.h"
#include "ui/small_box.h"
#include "ui/text_codec.h"
#include "ui/window_font.h"

namespace {

// Width of the left banner; the menu's contents margin keeps the items clear of it.
constexpr int kBannerWidth = 20;
const QColor kBackgroundEnd(0xF0, 0xFB, 0xFF);
// The most files one paste brings into a field; a folder with a larger tree is cut off there.
constexpr std::size_t kPasteLimit = 1000;
// Qt's MIME name for the Windows clipboard format of shell item lists, set only when
// shellIdListArray yields bytes.
const char* const kShellIdListArrayFormat = "application/x-qt-windows-mime;value=\"Shell IDList Array\"";

// Folder store, in-memory fallback folder and target chooser, set through setCopyFolderStore and
// setCopyTargetChooser; empty functions mean the fallback folder and the file dialog.
CopyFolderStore g_folderStore;
QString g_memoryFolder;
CopyTargetChooser g_chooser;

QString loadCopyFolder()
{
    if (g_folderStore.load)
        return g_folderStore.load();
    // Without a store the folder lives only in this process and starts at the home folder.
    return g_memoryFolder.isEmpty() ? QDir::homePath() : g_memoryFolder;
}

void storeCopyFolder(const QString& folder)
{
    if (g_folderStore.store)
        g_folderStore.store(folder);
    else
        g_memoryFolder = folder;
}

std::string coreText(const QString& text)
{
    return cp1252FromQString(text);
}

// Paths arrive from the core in Windows-1252 and reach Qt as UTF-16 through pathFromCp1252.
QString pathText(const std::string& cp1252Path)
{
    return QString::fromStdU16String(pathFromCp1252(cp1252Path).u16string());
}

bool hasSelection(const QWidget* field)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->hasSelectedText();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        return edit->textCursor().hasSelection();
    if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        return edit->textCursor().hasSelection();
    // Other widgets, such as a QLabel, are asked through their selectedText property; a widget
    // without it counts as having no selection.
    return !field->property("selectedText").toString().isEmpty();
}

QString selectedText(const QWidget* field)
{
    QString text;
    // A QLineEdit takes the property branch, since it has a selectedText property.
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(field))
        text = edit->textCursor().selectedText();
    else if (const auto* edit = qobject_cast<const QTextEdit*>(field))
        text = edit->textCursor().selectedText();
    else
        text = field->property("selectedText").toString();
    // A selection of a text document separates its paragraphs with U+2029.
    return text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
}

// What a paste puts into a one-line field: the text up to its first line break, tabs made blanks, as a one-line
// edit of the desktop takes it.
QString oneLineText(const QString& text)
{
    // indexOf gives -1 when there is no break, and left(-1) keeps the whole text. Example: "ab", a
    // tab, "c", a line break, "d" becomes "ab c".
    QString line = text.left(text.indexOf(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]"))));
    line.replace(u'\t', u' ');
    return line;
}

// Pastes the clipboard's text into a one-line edit as its first line; nothing for a read-only edit.
void pasteOneLine(QLineEdit* edit)
{
    if (edit->isReadOnly())
        return;
    const QMimeData* data = clipboard().mimeData();
    const QString text = data ? oneLineText(data->text()) : QString();
    // With a selection, an empty text is still inserted, which deletes the selection; an empty
    // clipboard with no selection changes nothing.
    if (!text.isEmpty() || edit->hasSelectedText())
        edit->insert(text);
}

void insertText(QWidget* field, const QString& text)
{
    if (auto* edit = qobject_cast<QPlainTextEdit*>(field))
        edit->insertPlainText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(field))
        edit->insertPlainText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->insert(text);
}

// Files on the clipboard as a file manager takes them, with their paths as text, one a line.
void putFilesOnClipboard(const std::vector<std::string>& files)
{
    // Four forms of the same list: the URLs, the GNOME copied-files list ("copy" followed by one
    // URL a line), the shell item list where one can be built, and the paths as text joined by CR
    // LF. The clipboard takes ownership of data.
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QStringList paths;
    QByteArray gnome("copy");
    std::vector<std::filesystem::path> items;
    for (const std::string& file : files) {
        const QString path = pathText(file);
        paths << path;
        urls << QUrl::fromLocalFile(path);
        gnome += '\n' + urls.back().toEncoded();
        items.push_back(pathFromCp1252(file));
    }
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    const std::string idList = shellIdListArray(items);
    if (!idList.empty())
        data->setData(QString::fromLatin1(kShellIdListArrayFormat),
                      QByteArray(idList.data(), static_cast<qsizetype>(idList.size())));
    data->setText(paths.join(QStringLiteral("\r\n")));
    clipboard().setMimeData(data);
}

QAction* menuItem(QMenu* menu, const QString& caption, const QString& name)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    // WidgetShortcut limits any shortcut of an item to the menu itself.
    item->setShortcutContext(Qt::WidgetShortcut);
    return item;
}

// Opens the right menu on a right click (or the menu key) in a text field.
class TextMenuInstaller final : public QObject
{
public:
    explicit TextMenuInstaller(QWidget* root) : QObject(root), m_root(root) {}

    void watch(QWidget* field, QWidget* receiver)
    {
        // The property marks a receiver only once, so a later installTextMenus skips it and
        // filters are not stacked.
        if (receiver->property("xrTextMenu").toBool())
            return;
        receiver->setProperty("xrTextMenu", true);
        receiver->installEventFilter(this);
        // Keyed by receiver: a multi-line edit's events arrive on its viewport, but the menu acts
        // on the edit.
        m_fields.insert(receiver, field);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The paste key is diverted only for one-line edits; for other fields the filter returns
        // false and the field pastes by itself.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
            // The field's own paste would take line breaks and tabs into a one-line field.
            auto* edit = qobject_cast<QLineEdit*>(m_fields.value(static_cast<QWidget*>(watched)));
            if (!edit)
                return false;
            pasteOneLine(edit);
            return true;
        }
        if (event->type() != QEvent::ContextMenu)
            return false;
        QWidget* field = m_fields.value(static_cast<QWidget*>(watched));
        if (!field)
            return false;
        const bool multiLine = qobject_cast<QPlainTextEdit*>(field) || qobject_cast<QTextEdit*>(field);
        // One menu of each kind per root, built on first use and parented to the root. All fields
        // of that root share it, and prepareFor binds it to the clicked field before each popup.
        TTextoxPopupMenu*& menu = multiLine ? m_richMenu : m_textMenu;
        if (!menu)
            menu = multiLine ? new TRTFoxPopupMenu(m_root) : new TTextoxPopupMenu(m_root);
        menu->popupFor(field, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }

private:
    QWidget* m_root;
    QHash<QWidget*, QWidget*> m_fields;
    TTextoxPopupMenu* m_textMenu = nullptr;
    TTextoxPopupMenu* m_richMenu = nullptr;
};

} // namespace

TTextoxPopupMenu::TTextoxPopupMenu(QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("TTextoxPopupMenu"));
    QFont font = windowFont();
    font.setPointSize(9);
    setFont(font);
    // The left margin equals the banner width, so the item texts start to the right of the banner.
    setContentsMargins(kBannerWidth, 0, 0, 0);
    connect(menuItem(this, QStringLiteral("Ausschneiden"), QStringLiteral("miCut")), &QAction::triggered, this,
            &TTextoxPopupMenu::cutText);
    connect(menuItem(this, QStringLiteral("Kopieren"), QStringLiteral("miCopy")), &QAction::triggered, this,
            &TTextoxPopupMenu::copyText);
    connect(menuItem(this, QString::fromUtf8("Einf\xc3\xbcgen"), QStringLiteral("miPaste")), &QAction::triggered, this,
            &TTextoxPopupMenu::pasteText);
    addSeparator();
    connect(menuItem(this, QStringLiteral("Alles markieren"), QStringLiteral("miSelectAll")), &QAction::triggered, this,
            [this] {
                // Slots are called by name, so any field with a selectAll slot works.
                if (m_field)
                    QMetaObject::invokeMethod(m_field, "selectAll");
            });
    // The symbol dialog is not part of this system: the item exists and stays hidden.
    menuItem(this, QString::fromUtf8("Symbol einf\xc3\xbcgen"), QStringLiteral("miSymbol"))->setVisible(false);
}

void TTextoxPopupMenu::prepareFor(QWidget* field)
{
    m_field = field;
    // A field without a readOnly property is passed to textMenuState as such, and each item's
    // state follows from that, from the read-only flag and from the selection.
    const int property = field->metaObject()->indexOfProperty("readOnly");
    const TextMenuState state =
        textMenuState(property >= 0, property >= 0 && field->property("readOnly").toBool(), hasSelection(field));
    // The lookups rely on the object names given in the constructor.
    findChild<QAction*>(QStringLiteral("miCut"))->setEnabled(state.cut);
    findChild<QAction*>(QStringLiteral("miCopy"))->setEnabled(state.copy);
    findChild<QAction*>(QStringLiteral("miPaste"))->setEnabled(state.paste);
    findChild<QAction*>(QStringLiteral("miSelectAll"))->setEnabled(state.selectAll);
    findChild<QAction*>(QStringLiteral("miSymbol"))->setEnabled(state.insertSymbol);
    if (!field->hasFocus())
        field->setFocus(Qt::PopupFocusReason);
}

void TTextoxPopupMenu::popupFor(QWidget* field, const QPoint& globalPos)
{
    prepareFor(field);
    popup(globalPos);
}

// The whole menu is painted here, without QMenu's own drawing: a gradient background, the banner,
// the items and a grey border.
void TTextoxPopupMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, width(), 0);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, kBackgroundEnd);
    painter.fillRect(rect(), background);
    // The banner: "Text bearbeiten" upwards, white on grey fading to white at the top.
    const QRect banner(0, 0, kBannerWidth, height());
    QLinearGradient bannerFill(0, height(), 0, 0);
    bannerFill.setColorAt(0, QColor(0x80, 0x80, 0x80));
    bannerFill.setColorAt(1, Qt::white);
    painter.fillRect(banner, bannerFill);
    // Tahoma 11 pixels, smaller where a short menu would cut the words; from the bottom upwards.
    const QString bannerText = QStringLiteral("Text bearbeiten");
    int pixels = 11;
    painter.save();
    painter.setFont(windowFont(pixels, true));
    // The font shrinks, to no less than 7, while the text is longer than the menu's height less 8;
    // for example, a menu 100 pixels high allows 92.
    while (pixels > 7 && painter.fontMetrics().horizontalAdvance(bannerText) > height() - 8)
        painter.setFont(windowFont(--pixels, true));
    const int advance = painter.fontMetrics().horizontalAdvance(bannerText);
    // The baseline starts 15 pixels in and is centred vertically, at least 3 pixels above the
    // bottom. With a height of 100 and an advance of 80, the text runs from y 90 up to y 10 after
    // the turn by -90 degrees.
    painter.translate(kBannerWidth / 2 + 5, height() - std::max(3, (height() - advance) / 2));
    painter.rotate(-90);
    painter.setPen(Qt::white);
    painter.drawText(0, 0, bannerText);
    painter.restore();
    for (QAction* action : actions()) {
        if (!action->isVisible())
            continue;
        const QRect item = actionGeometry(action);
        if (action->isSeparator()) {
            painter.setPen(QColor(0xC0, 0xC0, 0xC0));
            painter.drawLine(item.left() + 4, item.center().y(), item.right() - 4, item.center().y());
            continue;
        }
        // Only an active item that is enabled gets the highlight; disabled items stay grey.
        if (action == activeAction() && action->isEnabled()) {
            painter.setPen(QColor(0x66, 0xA7, 0xE8));
            painter.setBrush(QColor(0xD5, 0xE8, 0xFB));
            painter.drawRect(item.adjusted(1, 0, -2, -1));
        }
        painter.setPen(action->isEnabled() ? Qt::black : QColor(0xA0, 0xA0, 0xA0));
        painter.setFont(font());
        // The text starts 12 pixels in from the item's left edge, which already lies right of the
        // banner margin.
        painter.drawText(item.adjusted(12, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, action->text());
    }
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TTextoxPopupMenu::cutText()
{
    if (m_field)
        QMetaObject::invokeMethod(m_field, "cut");
}

void TTextoxPopupMenu::copyText()
{
    if (m_field)
        QMetaObject::invokeMethod(m_field, "copy");
}

void TTextoxPopupMenu::pasteText()
{
    // A one-line edit takes only the first line, as with the paste key; other fields use their own
    // paste slot.
    if (auto* edit = qobject_cast<QLineEdit*>(m_field.data()))
        pasteOneLine(edit);
    else if (m_field)
        QMetaObject::invokeMethod(m_field, "paste");
}

TRTFoxPopupMenu::TRTFoxPopupMenu(QWidget* parent) : TTextoxPopupMenu(parent)
{
    setObjectName(QStringLiteral("TRTFoxPopupMenu"));
}

void TRTFoxPopupMenu::copyText()
{
    if (!m_field)
        return;
    const QString selected = selectedText(m_field);
    // linkedFiles finds file references in the selection, converted to Windows-1252, relative to
    // the current file roots.
    const std::vector<std::string> files = linkedFiles(coreText(selected), currentFileRoots());
    // With one file, the file is offered for saving to a chosen place; with several, they go on
    // the clipboard as files; with none, the selection goes on as plain text.
    if (files.size() == 1)
        copyOneFile(pathText(files.front()));
    else if (!files.empty())
        putFilesOnClipboard(files);
    else {
        auto* data = new QMimeData;
        data->setText(selected);
        clipboard().setMimeData(data);
    }
}

void TRTFoxPopupMenu::copyOneFile(const QString& file)
{
    // Paths are shown and stored in this system's form ("C:\..." on Windows).
    const QString suggested = QDir::toNativeSeparators(QDir(loadCopyFolder()).filePath(QFileInfo(file).fileName()));
    // The save dialog does not confirm overwriting, because the code below asks itself; a chooser,
    // when set, replaces the dialog.
    const QString target =
        g_chooser ? g_chooser(m_field, suggested)
                  : QFileDialog::getSaveFileName(m_field, QStringLiteral("Datei speichern unter"), suggested, {},
                                                 nullptr, QFileDialog::DontConfirmOverwrite);
    // Cancelling the choice still leaves the file on the clipboard.
    if (target.isEmpty()) {
        putFilesOnClipboard({coreText(file)});
        return;
    }
    // The target's folder is remembered before any check, so the next suggestion starts there even
    // when this copy is declined.
    storeCopyFolder(QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
    const QFileInfo targetInfo(target);
    // An existing target is first compared with the source: canonicalFilePath resolves links and
    // relative parts, so two names of one file compare equal.
    if (targetInfo.exists()) {
        // Copying a file onto itself would leave nothing of it.
        if (targetInfo.canonicalFilePath() == QFileInfo(file).canonicalFilePath()) {
            BoxMessage(PossibleErrorPrefix() + QDir::toNativeSeparators(target).toHtmlEscaped() +
                       QString::fromUtf8(" ist die Datei selbst und wird nicht \xc3\xbc"
                                         "berschrieben."));
            return;
        }
        // Declining the overwrite falls back to the clipboard, as a cancelled choice does.
        if (!BoxQuestion(QDir::toNativeSeparators(target).toHtmlEscaped() +
                         QString::fromUtf8("<BR>existiert bereits.<B> \xc3\x9c"
                                           "berschreiben?"))) {
            putFilesOnClipboard({coreText(file)});
            return;
        }
    }
    // The paths go to std::filesystem as UTF-16, and a failed copy is reported in a message box.
    if (!copyFileRetry(std::filesystem::path(file.toStdU16String()), std::filesystem::path(target.toStdU16String())))
        BoxMessage(PossibleErrorPrefix() + QStringLiteral("Die Datei %1 kann nicht nach %2 kopiert werden.")
                                               .arg(file.toHtmlEscaped(), target.toHtmlEscaped()));
}

void TRTFoxPopupMenu::pasteText()
{
    if (!m_field)
        return;
    const QMimeData* data = clipboard().mimeData();
    QString text = data ? data->text() : QString();
    // Empty lines are dropped before the file check.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    // A file manager may offer its files as URLs in the text too ("file:///C:/..."): taken as native paths.
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) &&
            (trimmed.contains(u'%') || trimmed.startsWith(QStringLiteral("file:///"), Qt::CaseInsensitive)))
            line = QDir::toNativeSeparators(QUrl(trimmed).toLocalFile());
    }
    std::vector<std::string> dropped;
    if (data && data->hasUrls()) {
        // A broken list (a web address, an entry that is no file name) is not taken: the text is pasted.
        const QList<QUrl> urls = data->urls();
        // Every URL must be a local file with a path; otherwise the whole list is dropped and only
        // the text counts.
        for (const QUrl& url : urls) {
            if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
                dropped.clear();
                break;
            }
            dropped.push_back(coreText(QDir::toNativeSeparators(url.toLocalFile())));
        }
    }
    // collectPastedFiles takes files from the lines and from the URL list, relative to the current
    // roots, at most kPasteLimit of them, and marks whether more were left out.
    const PastedFiles files =
        collectPastedFiles(coreText(lines.join(QStringLiteral("\r\n"))), dropped, currentFileRoots(), kPasteLimit);
    // Without file links, the clipboard's text is inserted unchanged rather than the converted
    // lines.
    if (files.links.empty()) {
        insertText(m_field, text);
        return;
    }
    QString links;
    for (const std::string& link : files.links)
        links += QStringLiteral("file://") + qStringFromCp1252(link) + u'\n';
    insertText(m_field, links);
    if (files.leftOut)
        BoxMessage(QStringLiteral("Es wurden nur die ersten %1 Dateien eingef\u00fcgt; die \u00fcbrigen wurden "
                                  "ausgelassen.")
                       .arg(kPasteLimit));
}

void setCopyFolderStore(CopyFolderStore store)
{
    g_folderStore = std::move(store);
}

void setCopyTargetChooser(CopyTargetChooser chooser)
{
    g_chooser = std::move(chooser);
}

void installTextMenus(QWidget* root)
{
    TextMenuInstaller* installer = nullptr;
    // An installer already on the root is reused, so a later call, for example after fields were
    // added, only watches the new ones.
    for (QObject* child : root->children())
        if (auto* found = dynamic_cast<TextMenuInstaller*>(child))
            installer = found;
    if (!installer)
        installer = new TextMenuInstaller(root);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // The root is included, so a root that is itself an edit gets the menu too.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // One-line edits are watched directly, multi-line edits through their viewport, which
        // receives their context menu events.
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            installer->watch(edit, edit);
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
            installer->watch(edit, edit->viewport());
        else if (auto* edit = qobject_cast<QTextEdit*>(widget))
            installer->watch(edit, edit->viewport());
    }
}
