#include "app/file_handoff.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "platform/shell_items.h"

QMimeData* invoiceFileMimeData(const QString& file)
{
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(file);
    // Qt offers text/uri-list on Windows as CF_HDROP too.
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    // Explorer pastes from the shell's own list of items; only Windows has one.
    const std::string idList = shellIdListArray(QFileInfo(file).filesystemAbsoluteFilePath());
    if (!idList.empty())
        data->setData(QString::fromLatin1(kShellIdListArrayFormat),
                      QByteArray(idList.data(), static_cast<qsizetype>(idList.size())));
    data->setText(QStringLiteral("file://") + file);
    return data;
}
