/*
 * Builds the German date and time texts that the notes field shows, and puts a new line at the top
 * of the notes.
 */
#include "session/notes_lines.h"

#include <cmath>
#include <cstdio>

namespace {

// Monday first.
constexpr const char* kDayNames[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};

std::string twoDigits(int value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

} // namespace

std::string longDateText(TDateTime value)
{
    const DateParts parts = decodeDateTime(value);
    if (parts.year == 0)
        return std::string();
    // Day 0 (30 December 1899) was a Saturday.
    const auto days = static_cast<long long>(std::floor(dateOnly(value)));
    // Day 0 plus 5 gives index 5, "Samstag". The second modulo keeps days before 1899 in range, so
    // day -1 gives 4, "Freitag".
    const auto weekday = static_cast<std::size_t>(((days + 5) % 7 + 7) % 7); // 0 = Monday
    return std::string(kDayNames[weekday]) + ", " + std::to_string(parts.day) + ". " + germanMonthName(parts.month) +
           ' ' + std::to_string(parts.year);
}

std::string notesTimeText(TDateTime value)
{
    const DateParts parts = decodeDateTime(value);
    return twoDigits(parts.hour) + ':' + twoDigits(parts.minute) + '.' + twoDigits(parts.second);
}

std::string notesLine(const std::string& label, TDateTime value)
{
    return label + longDateText(value) + " [" + notesTimeText(value) + "]";
}

std::string withLineOnTop(const std::string& line, const std::string& notes)
{
    // Empty notes give the line alone, with no trailing CR LF.
    return notes.empty() ? line : line + "\r\n" + notes;
}
