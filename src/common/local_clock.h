#pragma once

#include "common/date_value.h"

// The operating system's current local date and time (internal to the common library).
[[nodiscard]] TDateTime systemLocalNow();
