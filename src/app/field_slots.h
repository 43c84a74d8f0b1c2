#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The object name of the editor control of a field slot; empty for the slots without a control (7-10,
// 28, 29) and outside 0-30.
[[nodiscard]] QString slotControlName(int slot);
// Whether the slot's control is a multi-line text field (the own company and contact names).
[[nodiscard]] bool slotIsMultiLine(int slot);
// Whether the slot's edit takes dropped text: the references, the Leitweg-ID and the buyer's contact fields.
[[nodiscard]] bool slotTakesDroppedText(int slot);

// Gives a single-line edit of the window its look: bold Tahoma 12 px in a one-pixel frame.
void styleSlotEdit(QLineEdit* edit);
// Paints a field as faulty (red background, white text) or as normal again.
void setFieldMarked(QWidget* field, bool marked);
// Whether setFieldMarked painted the field as faulty.
[[nodiscard]] bool isFieldMarked(const QWidget* field);
