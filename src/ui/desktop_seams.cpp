#include "ui/desktop_seams.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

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

IShell* g_shell = nullptr;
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
