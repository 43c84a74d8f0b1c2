#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The object name of the editor control of a field slot (kSlotControls of the session); empty for the slots
// without a control and outside 0-30.
[[nodiscard]] QString slotControlName(int slot);
// Whether the slot's control is a multi-line text field (see kSlotControls).
[[nodiscard]] bool slotIsMultiLine(int slot);
// Whether the slot's edit takes dropped text (see kSlotControls).
[[nodiscard]] bool slotTakesDroppedText(int slot);

// Gives a single-line edit of the window its look: bold Tahoma 12 px in a one-pixel frame.
void styleSlotEdit(QLineEdit* edit);
// Paints a field as faulty (red background, white text) or as normal again.
void setFieldMarked(QWidget* field, bool marked);
// Whether setFieldMarked painted the field as faulty.
[[nodiscard]] bool isFieldMarked(const QWidget* field);
