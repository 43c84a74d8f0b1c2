#pragma once

// The helper's event loop, one file per system.

#include "platform/single_instance.h"

// Serves the running editor's reactivation requests until the process is ended.
int serveUntilEnded(IReactivationListener& listener);
