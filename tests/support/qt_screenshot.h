#pragma once

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>

// Saves a PNG of widget (and of a dialog over it, drawn where it stands) as name + ".png" in the folder named
// by XR_SCREENSHOT_DIR, so that a person can look at the windows; does nothing when the variable is not set.
inline void saveScreenshot(QWidget& widget, const QString& name, QWidget* dialog = nullptr)
{
    const QString folder = qEnvironmentVariable("XR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QPixmap picture = widget.grab();
    if (dialog) {
        QPainter painter(&picture);
        painter.drawPixmap(dialog->mapToGlobal(QPoint()) - widget.mapToGlobal(QPoint()), dialog->grab());
    }
    picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
