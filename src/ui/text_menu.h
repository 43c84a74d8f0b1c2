#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>

// The context menus of the system's text fields: "Ausschneiden", "Kopieren", "Einfügen", "Alles markieren"
// ("Symbol einfügen" exists but stays hidden), with the banner "Text bearbeiten" at the left. The menu reacts
// to no shortcut of its own; the fields keep theirs.
class TTextoxPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TTextoxPopupMenu(QWidget* parent = nullptr);

    // Opens the menu for field at globalPos with the items enabled for it; the field takes the focus.
    void popupFor(QWidget* field, const QPoint& globalPos);
    // Enables the items for field (as popupFor does) without opening the menu.
    void prepareFor(QWidget* field);
    [[nodiscard]] QWidget* field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void cutText();
    virtual void copyText();
    virtual void pasteText();

    QPointer<QWidget> m_field;
};

// The menu of the multi-line fields: "Kopieren" of a selection that holds "file://" links copies the linked
// files (one through the save dialog, several onto the clipboard), "Einfügen" of files inserts links to them.
class TRTFoxPopupMenu : public TTextoxPopupMenu
{
    Q_OBJECT
public:
    explicit TRTFoxPopupMenu(QWidget* parent = nullptr);

protected:
    void copyText() override;
    void pasteText() override;

private:
    void copyOneFile(const QString& file);
};

// Where the rich-text menu keeps the last folder of its save dialog ("XCopy_InitialDir"); by default in memory
// only, starting in the home folder.
struct CopyFolderStore
{
    std::function<QString()> load;
    std::function<void(const QString&)> store;
};
void setCopyFolderStore(CopyFolderStore store);
// The save dialog of the rich-text menu's copy: returns the chosen file or empty (cancelled). Tests replace it;
// null puts the system's dialog back.
using CopyTargetChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
void setCopyTargetChooser(CopyTargetChooser chooser);

// Installs the text menu on every single-line edit below root and the rich-text menu on every multi-line text
// field below it (root included). Fields added later need another call; a field is never given two menus.
void installTextMenus(QWidget* root);
