#pragma once

#include <QString>
#include <QUrl>

class QMimeData;

// What the windows ask of the desktop, behind small interfaces, so that tests can stand in for the desktop
// and never start a browser or a file manager.

// Opening links and showing files with the desktop's own programs.
class IShell
{
public:
    virtual ~IShell() = default;
    // Opens a link (web, mail or file) with its default handler, without waiting; false when none was found.
    virtual bool openUrl(const QUrl& url) = 0;
    // Shows a file selected in the file manager (its folder when the file manager cannot select); false when
    // nothing could be opened.
    virtual bool showFile(const QString& file) = 0;
};

// The clipboard of the desktop.
class IClipboard
{
public:
    virtual ~IClipboard() = default;
    // Replaces the clipboard's content by data (taking it over).
    virtual void setMimeData(QMimeData* data) = 0;
    // The clipboard's content; null when it is empty or cannot be read.
    [[nodiscard]] virtual const QMimeData* mimeData() const = 0;
};

// The sounds of the desktop.
class ISound
{
public:
    virtual ~ISound() = default;
    // The short sound of a copy or paste of the order's data.
    virtual void copySound() = 0;
    // The system's default beep (a paste without a copied record).
    virtual void beep() = 0;
};

// The shell in use: the desktop's, unless setShell installed another.
[[nodiscard]] IShell& shell();
// Installs a shell (not taken over); null puts the desktop's back.
void setShell(IShell* replacement);
// The clipboard in use: the desktop's, unless setClipboard installed another.
[[nodiscard]] IClipboard& clipboard();
// Installs a clipboard (not taken over); null puts the desktop's back.
void setClipboard(IClipboard* replacement);
// The sounds in use: the desktop's, unless setSound installed others.
[[nodiscard]] ISound& sound();
// Installs sounds (not taken over); null puts the desktop's back.
void setSound(ISound* replacement);
