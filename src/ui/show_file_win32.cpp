#include "ui/show_file.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/shell_items.h"

bool showFileInFileManager(const QString& file)
{
    // Explorer selects the file; should the shell refuse, the folder is opened instead.
    const QFileInfo info(file);
    if (showFileSelected(info.filesystemAbsoluteFilePath()))
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}
