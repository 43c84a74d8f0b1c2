/*
 * Gives dialogs and their push buttons the shared look: window flags, a white window palette and
 * the window font for dialogs, a style sheet for buttons.
 */
#include "ui/dialog_look.h"

#include <QDialog>
#include <QPushButton>

#include "ui/window_font.h"

void applyDialogLook(QDialog& dialog)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
    dialog.setAutoFillBackground(true);
    QPalette white = dialog.palette();
    white.setColor(QPalette::Window, Qt::white);
    dialog.setPalette(white);
    dialog.setFont(windowFont());
}

void applyButtonLook(QPushButton& button)
{
    // Without autoDefault, a button does not become the default when focused, so Enter does not
    // press whichever button has the focus.
    button.setAutoDefault(false);
    button.setStyleSheet(QStringLiteral("QPushButton{background:#F0F0F0;border:1px solid #A0A0A0;padding:2px}"
                                        "QPushButton:focus{background:#8080C0;color:#FFFFFF}"
                                        "QPushButton:disabled{color:#A0A0A0}"));
}
