#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/platform.h"
#include "sim_mail.h"
#include "sim_service.h"

// The pipe server loop of the stand-in: offers the pipe, lists it in the discovery file, serves each client
// on a thread of its own, and ends on a stop request or when its launched child ends.
struct SimServerOptions
{
    std::string pipeName;
    std::vector<std::string> launch; // program and arguments; empty: no child
    int acceptPollMs = 100;          // how often the loops look at the stop flag and the child
    int clientReadTimeoutMs = 10000; // the time one whole message may take (also waiting for it) before the client
                                     // is dropped, however the bytes trickle in
    int maxClients = 32;             // clients served at the same time; more wait in the backlog
    SimMailService* mail = nullptr;  // serves the mail pipe beside the command pipe; nullptr: no mail service
    int mailDelayMs = 0;             // the mail pipe is offered this long after the command pipe
};

// The answer of a service to one request message.
using SimAnswer = std::function<MessagePtr(IMessageData&)>;

// How the service of one client ended.
enum class SimClientEnd
{
    closingMarker, // the client said goodbye with the closing marker
    closed,        // the client closed the connection
    timeout,       // a message did not arrive whole within its time
    stopped,       // the stand-in is being stopped
    failed         // a broken message or a failed write
};

// Serves the requests of one connected client until it ends, then closes the connection.
SimClientEnd serveSimClient(SimService& service, PipeHandle client, int messageTimeoutMs, int pollMs,
                            const std::atomic<bool>& stop);
SimClientEnd serveSimClient(const SimAnswer& answer, PipeHandle client, int messageTimeoutMs, int pollMs,
                            const std::atomic<bool>& stop);

// Runs the server until stop becomes true or the launched child ends. Returns the child's exit code
// (128 + signal when it was killed), 0 without a child, 2 when the pipe cannot be offered.
// Writes "READY <pipe name>" to standard output once the pipe is listed in the discovery file.
// With options.mail, the mail pipe is offered as well (after options.mailDelayMs); a mail pipe that another
// process already offers is left to it.
int runSimServer(SimService& service, const SimServerOptions& options, const std::atomic<bool>& stop);

// Runs only the mail service until stop becomes true or no client came for idleMs (0: no limit). Writes
// "READY KMR-MAILLOCALSERVICE" once the pipe is offered; 2 when it cannot be offered.
int runSimMailServer(SimMailService& mail, const SimServerOptions& options, int idleMs, const std::atomic<bool>& stop);
