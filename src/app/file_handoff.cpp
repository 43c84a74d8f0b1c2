#include "app/file_handoff.h"

#include <QMimeData>
#include <QUrl>

QMimeData* invoiceFileMimeData(const QString& file)
{
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(file);
    data->setUrls({url});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    data->setText(QStringLiteral("file://") + file);
    return data;
}
