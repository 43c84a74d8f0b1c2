#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <vector>

#include "sim_service.h"

// The pipe server loop of the stand-in: offers the pipe, lists it in the discovery file, serves one client
// after another, and ends on a stop request or when its launched child ends.
struct SimServerOptions
{
    std::string pipeName;
    std::vector<std::string> launch; // program and arguments; empty: no child
    int acceptPollMs = 100;          // how often the loop looks at the stop flag and the child
    int clientReadTimeoutMs = 10000; // a client that stops sending is dropped after this long
};

// Runs the server until stop becomes true or the launched child ends. Returns the child's exit code
// (128 + signal when it was killed), 0 without a child, 2 when the pipe cannot be offered.
// Writes "READY <pipe name>" to standard output once the pipe is listed in the discovery file.
int runSimServer(SimService& service, const SimServerOptions& options, const std::atomic<bool>& stop);
