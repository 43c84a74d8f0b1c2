#pragma once

#include <string>

#include "common/date_value.h"

// The date in the system's long date format, as German Windows writes it: "Sonntag, 13. Dezember 2026".
[[nodiscard]] std::string longDateText(TDateTime value);
// The time of day as the notes show it: two-digit hours, ":", minutes, ".", seconds ("18:05.09").
[[nodiscard]] std::string notesTimeText(TDateTime value);
// One notes line: the label, the long date and the time in brackets ("Zuletzt erzeugt: <date> [<time>]").
[[nodiscard]] std::string notesLine(const std::string& label, TDateTime value);
// The notes with the line put at the top (lines joined by CR LF).
[[nodiscard]] std::string withLineOnTop(const std::string& line, const std::string& notes);
