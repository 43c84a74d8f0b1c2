/*
 * Builds the local time on Windows from GetLocalTime, which already supplies the milliseconds.
 */
#include "common/local_clock.h"

#include <windows.h>

TDateTime systemLocalNow()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return encodeDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                          local.wMilliseconds);
}
