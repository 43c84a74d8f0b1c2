#pragma once

class QDialog;
class QPushButton;

// The look that the system's dialogs share: a caption with only the close button, a white client area and the
// window font; flat grey buttons that turn blue-grey with the focus.

// Gives dialog the shared caption buttons, background and font.
void applyDialogLook(QDialog& dialog);
// Gives button the shared flat look (greyed text when disabled).
void applyButtonLook(QPushButton& button);
