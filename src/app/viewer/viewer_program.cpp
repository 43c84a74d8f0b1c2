/*
 * Runs the viewer: centres its window on the primary screen, shows it, starts reading the given
 * file unless the name is empty, then runs the event loop.
 */
#include "app/viewer/viewer_program.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "app/viewer/viewer_window.h"

int runViewerProgram(const QString& file)
{
    ViewerWindow window;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    if (!file.isEmpty())
        window.openFile(file);
    return QApplication::exec();
}
