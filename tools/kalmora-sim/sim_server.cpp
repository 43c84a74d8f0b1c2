#include "sim_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "common/encoding.h"
#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "hostlink/ipc_client.h"
#include "mail/mail_handoff.h"
#include "platform/platform.h"
#include "sim_discovery.h"
#include "testkit/pipe_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Outcome of one read; endOf turns it into the SimClientEnd a client's service reports.
enum class Receive
{
    ok,
    closed,
    timeout,
    stopped,
    failed
};

// Receives exactly size bytes before the deadline, looking at the stop flag at least every pollMs.
Receive receiveExact(int fd, char* buffer, std::size_t size, Clock::time_point deadline, int pollMs,
                     const std::atomic<bool>& stop)
{
    std::size_t done = 0;
    while (done < size) {
        if (stop.load())
            return Receive::stopped;
        // The time left is computed again on every pass, so the deadline bounds the whole read and
        // not each single poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Receive::timeout;
        pollfd watch{fd, POLLIN, 0};
        // Waits at most the smaller of the time left and pollMs, so the stop flag is checked again
        // at least every pollMs even while the client is silent.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left, pollMs)));
        // An interrupted poll is no error; it falls through to the continue below and polls again.
        if (ready < 0 && errno != EINTR)
            return Receive::failed;
        if (ready <= 0)
            continue;
        // MSG_DONTWAIT keeps a readiness that finds no bytes from blocking past the deadline;
        // EAGAIN just goes back to poll.
        const ssize_t got = ::recv(fd, buffer + done, size - done, MSG_DONTWAIT);
        if (got == 0)
            return Receive::closed;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return Receive::failed;
        }
        done += static_cast<std::size_t>(got);
    }
    return Receive::ok;
}

// Little-endian: bytes[7] is the most significant. {5,0,0,0,0,0,0,0} gives 5, and eight 0xFF bytes
// give -1, the closing marker.
std::int64_t decodeLength(const std::array<char, 8>& bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return static_cast<std::int64_t>(value);
}

// serveSimClient calls this only for results other than ok; ok and failed both end as failed.
SimClientEnd endOf(Receive receive)
{
    switch (receive) {
    case Receive::closed:
        return SimClientEnd::closed;
    case Receive::timeout:
        return SimClientEnd::timeout;
    case Receive::stopped:
        return SimClientEnd::stopped;
    case Receive::ok:
    case Receive::failed:
        break;
    }
    return SimClientEnd::failed;
}

// Reads a part of a message in pieces, so that memory grows only by what arrived.
Receive receivePart(int fd, std::int64_t size, std::string& out, Clock::time_point deadline, int pollMs,
                    const std::atomic<bool>& stop)
{
    // A stack buffer of one chunk: out grows only by the bytes that really arrived, so a large
    // announced length reserves nothing in advance.
    char piece[kPipeChunkSize];
    for (std::int64_t left = size; left > 0;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(kPipeChunkSize)));
        if (const Receive r = receiveExact(fd, piece, n, deadline, pollMs, stop); r != Receive::ok)
            return r;
        out.append(piece, n);
        left -= static_cast<std::int64_t>(n);
    }
    return Receive::ok;
}

// One whole request within one deadline: a client that sends a byte now and then cannot hold its thread
// for longer than that. Sets closing when the client sent the closing marker instead of a request.
Receive receiveRequest(int fd, MessagePtr& request, bool& closing, Clock::time_point deadline, int pollMs,
                       const std::atomic<bool>& stop)
{
    std::array<char, 8> length{};
    if (const Receive r = receiveExact(fd, length.data(), length.size(), deadline, pollMs, stop); r != Receive::ok)
        return r;
    const std::int64_t idLength = decodeLength(length);
    // -1 in place of the ID length is the closing marker; nothing follows it.
    if (idLength == -1) {
        closing = true;
        return Receive::ok;
    }
    // Other negative lengths and lengths above kMaxMessagePart are refused before any byte of the
    // part is read.
    if (idLength < 0 || idLength > kMaxMessagePart)
        return Receive::failed;
    std::string id;
    if (const Receive r = receivePart(fd, idLength, id, deadline, pollMs, stop); r != Receive::ok)
        return r;
    // All four reads share one deadline, so a client that sends a byte now and then cannot stretch
    // a request beyond it.
    if (const Receive r = receiveExact(fd, length.data(), length.size(), deadline, pollMs, stop); r != Receive::ok)
        return r;
    const std::int64_t dataSize = decodeLength(length);
    if (dataSize < 0 || dataSize > kMaxMessagePart)
        return Receive::failed;
    std::string data;
    if (const Receive r = receivePart(fd, dataSize, data, deadline, pollMs, stop); r != Receive::ok)
        return r;
    // The message is built only once every part has arrived; on any earlier return request stays
    // empty.
    request = newMessage();
    request->SetID(id);
    request->Data().appendRaw(data);
    // Position reset to the start so the answer reads the data from its first byte.
    request->Data().setPosition(0);
    return Receive::ok;
}

} // namespace

SimClientEnd serveSimClient(SimService& service, PipeHandle client, int messageTimeoutMs, int pollMs,
                            const std::atomic<bool>& stop)
{
    return serveSimClient([&service](IMessageData& request) { return service.answerMessage(request); }, client,
                          messageTimeoutMs, pollMs, stop);
}

SimClientEnd serveSimClient(const SimAnswer& answer, PipeHandle client, int messageTimeoutMs, int pollMs,
                            const std::atomic<bool>& stop)
{
    // On this platform a pipe handle is a socket descriptor, which is why socket calls are used on
    // it.
    const int fd = static_cast<int>(client);
    // A client that does not take its answer cannot hold the thread for good either.
    timeval timeout{};
    // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 µs.
    timeout.tv_sec = messageTimeoutMs / 1000;
    timeout.tv_usec = (messageTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    SimClientEnd end = SimClientEnd::failed;
    for (;;) {
        MessagePtr request;
        bool closing = false;
        // A fresh deadline for each request, and it also covers the wait for the request to begin:
        // a client idle for messageTimeoutMs ends with timeout.
        const auto deadline = Clock::now() + std::chrono::milliseconds(messageTimeoutMs);
        const Receive received = receiveRequest(fd, request, closing, deadline, pollMs, stop);
        if (received != Receive::ok) {
            end = endOf(received);
            break;
        }
        if (closing) {
            end = SimClientEnd::closingMarker;
            break;
        }
        const MessagePtr reply = answer(*request);
        if (!writeMessage(client, *reply).ok()) {
            end = SimClientEnd::failed;
            break;
        }
    }
    // Reached on every way out of the loop, so the connection is always closed here.
    platform().closePipe(client);
    return end;
}

namespace {

// argv points into the strings of command, which must stay alive until execvp; the parent uses
// argv only up to fork.
pid_t launchChild(const std::vector<std::string>& command, PipeHandle listener)
{
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    // Flushes stdio buffers before fork so the child does not write out a copy of pending output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(static_cast<int>(listener));
        // An ignored signal stays ignored across exec, so the launched program gets the default
        // SIGPIPE behaviour back.
        std::signal(SIGPIPE, SIG_DFL);
        ::execvp(argv[0], argv.data());
        // Reached only when exec fails; 127 is the exit code shells use for a command that cannot
        // be run.
        std::perror(argv[0]);
        ::_exit(127);
    }
    return child;
}

void serveClients(PipeHandle listener, const SimAnswer& answer, const SimServerOptions& options,
                  const std::atomic<bool>& stop, const std::function<bool()>& finished);
PipeHandle offerMailPipe();
void serveMailPipe(SimMailService& mail, const SimServerOptions& options, const std::atomic<bool>& stop,
                   const std::atomic<bool>& mailStop, PipeHandle listener);

// Turns a waitpid status into an exit code: a normal exit keeps its code, a kill by SIGTERM (15)
// gives 143, anything else gives 1.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

// Why a pipe could not be offered, in words: first the program temporary folder (which holds the sockets and
// says itself what is wrong with it), then the system's error code.
void reportOfferFailure(const char* what, const std::string& pipe, std::uint32_t error)
{
    // programTempFolder is called only for its exception: when the folder is unusable, its
    // Windows-1252 message, converted to UTF-8, becomes the reason.
    std::string reason;
    try {
        (void)programTempFolder();
    } catch (const std::exception& folderError) {
        reason = toUtf8FromCp1252(folderError.what());
    }
    if (reason.empty()) {
        switch (error) {
        case kErrorAccessDenied:
            reason = "another running server offers it, or its socket path is taken by something else";
            break;
        case kErrorPipeBusy:
            reason = "the pipe is busy";
            break;
        default:
            reason = "the socket cannot be made";
            break;
        }
    }
    std::fprintf(stderr, "kalmora-sim: %s %s cannot be offered (error %u): %s\n", what, pipe.c_str(), error,
                 reason.c_str());
}

} // namespace

// Order matters: the pipe is listening and listed before READY is printed, and the child starts
// only after that, so it finds the pipe ready.
int runSimServer(SimService& service, const SimServerOptions& options, const std::atomic<bool>& stop)
{
    const PipeOpenResult listening = listenPipe(options.pipeName, 16);
    if (listening.handle == kInvalidPipeHandle) {
        reportOfferFailure("pipe", options.pipeName, listening.error);
        return 2;
    }
    const PipeHandle listener = listening.handle;
    std::filesystem::path discovery;
    try {
        discovery = discoveryFilePath();
        addDiscoveryLine(discovery, options.pipeName);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kalmora-sim: %s\n", error.what());
        // On a discovery error the listener is closed again before the server gives up with 2.
        closeListener(listener);
        return 2;
    }
    // Without a delay the mail pipe is there before the stand-in says it is ready.
    const PipeHandle mailListener =
        options.mail != nullptr && options.mailDelayMs == 0 ? offerMailPipe() : kInvalidPipeHandle;
    std::printf("READY %s\n", options.pipeName.c_str());
    std::fflush(stdout);

    pid_t child = -1;
    int exitCode = 0;
    if (!options.launch.empty()) {
        child = launchChild(options.launch, listener);
        if (child < 0) {
            std::perror("kalmora-sim: fork");
            // A failed fork sets exitCode 2, which makes the finished callback end the serve loop
            // at its first check.
            exitCode = 2;
        }
    }

    std::atomic<bool> mailStop{false};
    std::thread mailThread;
    if (options.mail != nullptr)
        mailThread = std::thread([&] { serveMailPipe(*options.mail, options, stop, mailStop, mailListener); });

    const SimAnswer answer = [&service](IMessageData& request) { return service.answerMessage(request); };
    // Checked once per pass of the accept loop: the child is polled with WNOHANG, and its end
    // records the exit code and clears child, so the later kill is skipped.
    serveClients(listener, answer, options, stop, [&] {
        if (exitCode != 0)
            return true;
        if (child > 0) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                exitCode = exitCodeOf(status);
                child = -1;
                return true;
            }
        }
        return false;
    });
    // The mail loop stops only after the command loop has ended, and is joined before the
    // discovery line goes away.
    mailStop.store(true);
    if (mailThread.joinable())
        mailThread.join();

    removeDiscoveryLine(discovery, options.pipeName);
    closeListener(listener);
    // child is still positive only when the stop flag ended the loop before the child ended.
    if (child > 0) {
        // Stopped from outside while the child still runs: pass the stop on and report its end.
        ::kill(child, SIGTERM);
        int status = 0;
        if (::waitpid(child, &status, 0) == child)
            exitCode = exitCodeOf(status);
    }
    return exitCode;
}

namespace {

void serveClients(PipeHandle listener, const SimAnswer& answer, const SimServerOptions& options,
                  const std::atomic<bool>& stop, const std::function<bool()>& finished)
{
    // done is shared by the loop and the client thread and set as the thread's last step, so the
    // loop joins only threads that are about to end and never blocks on a live client.
    struct ClientThread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<ClientThread> clients;
    while (!stop.load() && !finished()) {
        // Finished clients are joined; at the limit no further client is taken until one ends.
        std::erase_if(clients, [](ClientThread& c) {
            if (!c.done->load())
                return false;
            c.thread.join();
            return true;
        });
        // At maxClients the loop sleeps instead of accepting; further clients wait in the listen
        // backlog.
        if (static_cast<int>(clients.size()) >= options.maxClients) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options.acceptPollMs));
            continue;
        }
        // Waits at most acceptPollMs; an invalid handle means no client came in time and leads
        // back to the stop and finished checks.
        const PipeOpenResult client = acceptPipe(listener, options.acceptPollMs);
        if (client.handle == kInvalidPipeHandle)
            continue;
        auto done = std::make_shared<std::atomic<bool>>(false);
        // answer, options and stop are captured by reference; that holds because every thread is
        // joined before this function returns.
        clients.push_back({std::thread([&answer, &options, &stop, handle = client.handle, done] {
                               (void)serveSimClient(answer, handle, options.clientReadTimeoutMs, options.acceptPollMs,
                                                    stop);
                               done->store(true);
                           }),
                           done});
    }
    // Every client thread sees the stop flag (or its deadline) within one poll interval.
    for (ClientThread& c : clients)
        c.thread.join();
}

// Offers the mail pipe (unless it is offered already) and serves it until the stand-in stops.
PipeHandle offerMailPipe()
{
    // A failure is reported but not fatal: the invalid handle makes serveMailPipe return without
    // serving.
    const PipeOpenResult listening = listenPipe(kMailServicePipe, 16);
    if (listening.handle == kInvalidPipeHandle)
        std::fprintf(stderr, "kalmora-sim: mail pipe %s not offered (error %u)\n", kMailServicePipe, listening.error);
    return listening.handle;
}

// Serves the mail pipe, offering it after the delay when it is not offered yet, until the stand-in stops.
void serveMailPipe(SimMailService& mail, const SimServerOptions& options, const std::atomic<bool>& stop,
                   const std::atomic<bool>& mailStop, PipeHandle listener)
{
    // Sleeps in steps of at most 20 ms until the delay has passed or a stop comes; with a handle
    // already given the loop is skipped.
    for (const auto start = Clock::now(); listener == kInvalidPipeHandle && !stop.load() && !mailStop.load() &&
                                          Clock::now() - start < std::chrono::milliseconds(options.mailDelayMs);)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(options.acceptPollMs, 20)));
    // A stop during the wait means the pipe is never offered.
    if (listener == kInvalidPipeHandle && !stop.load() && !mailStop.load())
        listener = offerMailPipe();
    if (listener == kInvalidPipeHandle)
        return;
    const SimAnswer answer = [&mail](IMessageData& request) { return mail.answerMessage(request); };
    // The mail loop ends on the stop flag or on mailStop, which runSimServer sets once the command
    // loop is done.
    serveClients(listener, answer, options, stop, [&] { return mailStop.load(); });
    closeListener(listener);
}

} // namespace

int runSimMailServer(SimMailService& mail, const SimServerOptions& options, int idleMs, const std::atomic<bool>& stop)
{
    const PipeOpenResult listening = listenPipe(kMailServicePipe, 16);
    if (listening.handle == kInvalidPipeHandle) {
        reportOfferFailure("mail pipe", kMailServicePipe, listening.error);
        return 2;
    }
    std::printf("READY %s\n", kMailServicePipe);
    std::fflush(stdout);
    // The time of the last request is kept as a tick count, so the client threads can update it
    // atomically.
    std::atomic<Clock::rep> lastUse{Clock::now().time_since_epoch().count()};
    const SimAnswer answer = [&mail, &lastUse](IMessageData& request) {
        lastUse.store(Clock::now().time_since_epoch().count());
        return mail.answerMessage(request);
    };
    // Idleness is measured from the last request, or from the start when none came yet; with
    // idleMs 0 the loop ends only on the stop flag.
    serveClients(listening.handle, answer, options, stop, [&] {
        return idleMs > 0 &&
               Clock::now() - Clock::time_point(Clock::duration(lastUse.load())) > std::chrono::milliseconds(idleMs);
    });
    closeListener(listening.handle);
    return 0;
}
