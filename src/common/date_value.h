#pragma once

#include <optional>
#include <string>
#include <string_view>

// A date value: days since 30 December 1899, the fraction being the time of day. 0 means no date.
using TDateTime = double;

// Date value of a calendar date and time; 0 for an impossible date.
[[nodiscard]] TDateTime encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                       int millisecond = 0);

struct DateParts
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// Calendar parts of a date value, rounded to the nearest millisecond (a time within half a millisecond of
// midnight belongs to the next day); all parts 0 for a value that is not finite or lies outside years 1-9999.
[[nodiscard]] DateParts decodeDateTime(TDateTime value);

// Reads "yyyy-mm-ddThh:nn:ss.zzz" (an optional trailing "Z" is ignored) by fixed character positions;
// 0 when the text does not form a valid date. The shorter forms "yyyy-mm-dd", "yyyy-mm-ddThh:nn" and
// "yyyy-mm-ddThh:nn:ss" are read too (missing parts count as 0); "T" may also be "t" or a space.
// Separators must stand where the form has them; any other trailing text makes the date invalid.
[[nodiscard]] TDateTime isoTextToDate(std::string_view text);
// As isoTextToDate, but tells an invalid text (std::nullopt) apart from a valid 1899-12-30T00:00:00.000.
[[nodiscard]] std::optional<TDateTime> tryIsoTextToDate(std::string_view text);
// Writes "yyyy-mm-ddThh:nn:ss.zzzZ", every part zero-padded.
[[nodiscard]] std::string dateToIsoText(TDateTime value);
// "yyyy-mm-dd" as the XRechnung writes dates.
[[nodiscard]] std::string dateToXmlText(TDateTime value);
// "dd.mm.yyyy" as dates appear inside texts.
[[nodiscard]] std::string dateToGermanText(TDateTime value);
// The German name of a month 1-12 in Windows-1252 ("Januar" ... "Dezember"); empty for any other number.
[[nodiscard]] const char* germanMonthName(int month);
// Only the calendar day of a date value (time of day dropped).
[[nodiscard]] TDateTime dateOnly(TDateTime value);
