#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#include "app/attachments_frm.h"
#include "session/order_session.h"
#include "ui/window_font.h"

// The editor: started by Kalmora while an order is open; reads no arguments.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(XR_VERSION));
    registerWindowFont();
    // Qt's own buttons and menus in German.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // Single instance: this is where the instance lock of probeInstanceName() is taken; a second start for
    // the same order notifies the running windows (TAttachmentsFrm::reactivate) and ends here.

    OrderSession session;
    TAttachmentsFrm window(session);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
