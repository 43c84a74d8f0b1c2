/*
 * Opens the folder that holds the file with the desktop's default handler.
 */
#include "ui/show_file.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool showFileInFileManager(const QString& file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}
