/*
 * Supplies the desktop's shell, clipboard and sounds as the defaults behind the header's
 * interfaces. Each accessor builds its desktop object once, on its first call, and returns it
 * unless a set function has installed a replacement. A replacement is not owned, so it must stay
 * alive until it is removed again by passing null.
 */
#include "ui/desktop_seams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/desktop_folders.h"
#include "ui/show_file.h"

namespace {

class DesktopShell final : public IShell
{
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool showFile(const QString& file) override { return showFileInFileManager(file); }
};

class DesktopClipboard final : public IClipboard
{
public:
    void setMimeData(QMimeData* data) override { QGuiApplication::clipboard()->setMimeData(data); }
    [[nodiscard]] const QMimeData* mimeData() const override { return QGuiApplication::clipboard()->mimeData(); }
};

// Where the system has no sound of its own, the desktop's bell rings.
class DesktopSound final : public ISound
{
public:
    // Falls back to the application's beep whenever playCopySound reports false.
    void copySound() override
    {
        if (!playCopySound())
            QApplication::beep();
    }
    void beep() override
    {
        if (!playDefaultBeep())
            QApplication::beep();
    }
};

// Null means the desktop's own object is in use.
IShell* g_shell = nullptr;
ISound* g_sound = nullptr;
IClipboard* g_clipboard = nullptr;

} // namespace

IShell& shell()
{
    static DesktopShell desktop;
    return g_shell ? *g_shell : desktop;
}

void setShell(IShell* replacement)
{
    g_shell = replacement;
}

IClipboard& clipboard()
{
    static DesktopClipboard desktop;
    return g_clipboard ? *g_clipboard : desktop;
}

void setClipboard(IClipboard* replacement)
{
    g_clipboard = replacement;
}

ISound& sound()
{
    static DesktopSound desktop;
    return g_sound ? *g_sound : desktop;
}

void setSound(ISound* replacement)
{
    g_sound = replacement;
}
