#pragma once

class QLineEdit;

// Makes a single-line edit a target for dropped text, or no drop target at all. A drop on a target replaces the
// edit's whole text (one undo step) and reaches the edit's change signals as typing does, so the field is
// checked; the text is copied, never moved out of its source. Drops without plain text (files) are refused.
void setTextDropTarget(QLineEdit* edit, bool takesText);
