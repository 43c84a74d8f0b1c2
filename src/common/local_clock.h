#pragma once

#include "common/date_value.h"

// The current local date and time; tests may replace the clock.
[[nodiscard]] TDateTime nowLocal();
using ClockFunction = TDateTime (*)();
void setClockForTesting(ClockFunction clock); // nullptr restores the real clock

// The operating system's current local date and time (internal to the common library).
[[nodiscard]] TDateTime systemLocalNow();
