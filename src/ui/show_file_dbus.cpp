/*
 * Asks the freedesktop FileManager1 service on the D-Bus session bus to show the file through
 * ShowItems, passing a one-file URL list and an empty startup id. When the service is missing or
 * the call cannot be sent, the file's folder is opened instead.
 */
#include "ui/show_file.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool showFileInFileManager(const QString& file)
{
    // The freedesktop file manager interface selects the file; desktops without it get the folder.
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()} << QString();
        // send only queues the call and does not wait for a reply, so true means the request went
        // out.
        if (bus.send(call))
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}
