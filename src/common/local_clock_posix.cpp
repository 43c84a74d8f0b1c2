/*
 * Builds the local time on POSIX from the system clock, split into whole seconds for the calendar
 * fields and a millisecond remainder.
 */
#include "common/local_clock.h"

#include <chrono>
#include <ctime>

TDateTime systemLocalNow()
{
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    // The part below one second: for example, 1234.567 s since the epoch gives 1234 s and 567 ms.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds);
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    // When localtime_r cannot convert the seconds, the date value 0 is returned instead.
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    // A leap second (tm_sec 60) is folded into the last regular second.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return encodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second,
                          static_cast<int>(millis.count()));
}
