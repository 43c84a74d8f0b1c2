#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/plugin_check.h"
#include "app/start_up.h"
#include "app/viewer/viewer_program.h"
#include "common/application_title.h"
#include "ui/window_font.h"

// The editor: started by Kalmora while an order is open, without arguments. Started with a file, the viewer of
// received e-invoices shows that file instead; started with "--viewer" (the Start menu's entry), the viewer opens
// empty.
int main(int argc, char** argv)
{
    // A package with a broken plugin folder ends with a German message instead of Qt's crash.
    if (!checkWindowSystemPlugin())
        return 1;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(XR_VERSION));
    registerWindowFont();
    // Qt's own buttons and menus in German.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        return runViewerProgram(arguments.at(1) == QLatin1String("--viewer") ? QString() : arguments.at(1));
    return runEditorProgram();
}
