#include "common/date_value.h"

#include "common/cp1252_literal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Day numbers of 0001-01-01 and 9999-12-31, the range of date values.
constexpr std::int64_t kFirstDay = -693'593;
constexpr std::int64_t kLastDay = 2'958'465;
// Days from 1970-01-01 (the reference of the calendar algorithm) to 1899-12-30.
constexpr std::int64_t kEpochShift = 25'569;

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Proleptic Gregorian calendar: days since 1970-01-01 and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
int readDigits(std::string_view text, std::size_t pos, std::size_t count)
{
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string format(const char* pattern, int a, int b, int c)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

} // namespace

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return 0;
    const auto days = static_cast<double>(daysFromCivil(year, month, day) + kEpochShift);
    const double time =
        static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / static_cast<double>(kMsPerDay);
    // Before 1899-12-30 the whole part counts backwards while the fraction still is the time of day.
    return days >= 0 ? days + time : days - time;
}

DateParts decodeDateTime(TDateTime value)
{
    DateParts parts;
    if (!std::isfinite(value) || value <= static_cast<double>(kFirstDay - 1) ||
        value >= static_cast<double>(kLastDay + 1))
        return parts;
    auto day = static_cast<std::int64_t>(std::trunc(value));
    // The fraction is rounded to whole milliseconds; a fraction within half a millisecond of a full day
    // (0.99999999...) belongs to the next day at 00:00:00.000, never to a 24th hour.
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - static_cast<double>(day)) * kMsPerDay));
    if (ms >= kMsPerDay) {
        const std::int64_t next = value >= 0 ? day + 1 : day - 1;
        if (next >= kFirstDay && next <= kLastDay) {
            day = next;
            ms = 0;
        } else {
            ms = kMsPerDay - 1;
        }
    }
    civilFromDays(day - kEpochShift, parts.year, parts.month, parts.day);
    parts.millisecond = static_cast<int>(ms % 1000);
    const auto seconds = ms / 1000;
    parts.second = static_cast<int>(seconds % 60);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.hour = static_cast<int>(seconds / 3600);
    return parts;
}

std::optional<TDateTime> tryIsoTextToDate(std::string_view text)
{
    // "yyyy-mm-ddThh:nn:ss.zzz" read by fixed positions; the shorter prefixes that end after the day,
    // the minutes or the seconds are accepted so that a date typed without a time still means that day.
    const bool timedWithZone = text.size() == 17 || text.size() == 20 || text.size() == 24;
    if (timedWithZone && (text.back() == 'Z' || text.back() == 'z'))
        text.remove_suffix(1);
    if (text.size() != 10 && text.size() != 16 && text.size() != 19 && text.size() != 23)
        return std::nullopt;
    auto separatorAt = [&](std::size_t pos, char expected) { return pos >= text.size() || text[pos] == expected; };
    const bool timeSeparator = text.size() <= 10 || text[10] == 'T' || text[10] == 't' || text[10] == ' ';
    if (!separatorAt(4, '-') || !separatorAt(7, '-') || !timeSeparator || !separatorAt(13, ':') ||
        !separatorAt(16, ':') || !separatorAt(19, '.'))
        return std::nullopt;
    auto partAt = [&](std::size_t pos, std::size_t count) {
        return pos < text.size() ? readDigits(text, pos, count) : 0;
    };
    const int year = partAt(0, 4);
    const int month = partAt(5, 2);
    const int day = partAt(8, 2);
    const int hour = partAt(11, 2);
    const int minute = partAt(14, 2);
    const int second = partAt(17, 2);
    const int millisecond = partAt(20, 3);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0)
        return std::nullopt;
    return encodeDateTime(year, month, day, hour, minute, second, millisecond);
}

TDateTime isoTextToDate(std::string_view text)
{
    return tryIsoTextToDate(text).value_or(0);
}

std::string dateToIsoText(TDateTime value)
{
    const DateParts p = decodeDateTime(value);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return buffer;
}

std::string dateToXmlText(TDateTime value)
{
    const DateParts p = decodeDateTime(value);
    return format("%04d-%02d-%02d", p.year, p.month, p.day);
}

std::string dateToGermanText(TDateTime value)
{
    const DateParts p = decodeDateTime(value);
    return format("%02d.%02d.%04d", p.day, p.month, p.year);
}

const char* germanMonthName(int month)
{
    static constexpr const char* kMonthNames[] = {"Januar",    "Februar", "März"_cp1252, "April",
                                                  "Mai",       "Juni",    "Juli",        "August",
                                                  "September", "Oktober", "November",    "Dezember"};
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "";
}

TDateTime dateOnly(TDateTime value)
{
    // Through the calendar parts, so that a value rounded up to the next day keeps that day.
    const DateParts p = decodeDateTime(value);
    return encodeDateTime(p.year, p.month, p.day);
}
