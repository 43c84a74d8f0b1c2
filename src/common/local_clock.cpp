/*
 * Serves the local time, from a test clock when one is installed and from the system otherwise.
 */
#include "common/local_clock.h"

#include <atomic>

namespace {

// Atomic, so installing a clock needs no lock against readers.
std::atomic<ClockFunction> g_clock{nullptr};

} // namespace

TDateTime nowLocal()
{
    const ClockFunction clock = g_clock.load();
    return clock != nullptr ? clock() : systemLocalNow();
}

void setClockForTesting(ClockFunction clock)
{
    g_clock.store(clock);
}
