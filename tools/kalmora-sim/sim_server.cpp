#include "sim_server.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>

#include "hostlink/host_commands.h"
#include "hostlink/ipc_client.h"
#include "platform/platform.h"
#include "testkit/pipe_server.h"
#include "sim_discovery.h"

namespace {

void serveClient(SimService& service, PipeHandle client, int readTimeoutMs)
{
    // The server is sequential: a client that connects and then stays silent must not stall it for good.
    timeval timeout{};
    timeout.tv_sec = readTimeoutMs / 1000;
    timeout.tv_usec = (readTimeoutMs % 1000) * 1000;
    ::setsockopt(static_cast<int>(client), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(static_cast<int>(client), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    for (;;) {
        WireReadResult request = readMessage(client);
        if (!request.ok() || request.closingMarker || !request.message)
            break;
        const MessagePtr reply = service.answerMessage(*request.message);
        if (!writeMessage(client, *reply).ok())
            break;
    }
    platform().closePipe(client);
}

pid_t launchChild(const std::vector<std::string>& command, PipeHandle listener)
{
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(static_cast<int>(listener));
        std::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    return child;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int runSimServer(SimService& service, const SimServerOptions& options, const std::atomic<bool>& stop)
{
    const PipeOpenResult listening = listenPipe(options.pipeName, 16);
    if (listening.handle == kInvalidPipeHandle) {
        std::fprintf(stderr, "kalmora-sim: pipe %s cannot be offered (error %u)\n", options.pipeName.c_str(),
                     listening.error);
        return 2;
    }
    const PipeHandle listener = listening.handle;
    std::filesystem::path discovery;
    try {
        discovery = discoveryFilePath();
        addDiscoveryLine(discovery, options.pipeName);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kalmora-sim: %s\n", error.what());
        closeListener(listener);
        return 2;
    }
    std::printf("READY %s\n", options.pipeName.c_str());
    std::fflush(stdout);

    pid_t child = -1;
    int exitCode = 0;
    if (!options.launch.empty()) {
        child = launchChild(options.launch, listener);
        if (child < 0) {
            std::perror("kalmora-sim: fork");
            exitCode = 2;
        }
    }

    while (!stop.load() && exitCode == 0) {
        if (child > 0) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                exitCode = exitCodeOf(status);
                child = -1;
                break;
            }
        }
        const PipeOpenResult client = acceptPipe(listener, options.acceptPollMs);
        if (client.handle != kInvalidPipeHandle)
            serveClient(service, client.handle, options.clientReadTimeoutMs);
    }

    removeDiscoveryLine(discovery, options.pipeName);
    closeListener(listener);
    if (child > 0) {
        // Stopped from outside while the child still runs: pass the stop on and report its end.
        ::kill(child, SIGTERM);
        int status = 0;
        if (::waitpid(child, &status, 0) == child)
            exitCode = exitCodeOf(status);
    }
    return exitCode;
}
