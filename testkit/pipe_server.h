#pragma once

// The server end of the local pipes, for the Kalmora stand-in and the tests (the companion itself only connects
// as a client). Always the operating system's pipes, whatever test platform is installed; connections are read,
// written and closed through the platform (IPlatform::readPipe, writePipe, closePipe).

#include "platform/platform.h"

#include <string_view>

// Offers the pipe NAME with room for `backlog` waiting clients; replaces a stale socket of that name.
// Error 5 when a live server already offers it, 123 for an invalid name.
[[nodiscard]] PipeOpenResult listenPipe(std::string_view name, int backlog);
// Waits up to timeoutMs (negative: without limit) for the next client; error 258 when none came.
[[nodiscard]] PipeOpenResult acceptPipe(PipeHandle listener, int timeoutMs);
// Stops offering the pipe: closes the listener and removes its name.
void closeListener(PipeHandle listener);
