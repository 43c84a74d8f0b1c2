/*
 * Turns SIGTERM into bytes on a non-blocking self-pipe, so that the user interface thread can
 * serve a stop like a user's close. watchStopRequests installs the handler and hands both pipe
 * ends to a PosixStopRequest. The handler writes one byte per signal and take() drains them. The
 * destructor puts the earlier SIGTERM action back before it closes the pipe.
 */
#include "platform/stop_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The write end of the self-pipe: a signal handler may do little more than write(2).
volatile sig_atomic_t g_writeEnd = -1;

extern "C" void onStopSignal(int)
{
    // write(2) may change errno; restoring it leaves the errno of the interrupted code as it was.
    const int savedErrno = errno;
    const char byte = 1;
    if (g_writeEnd >= 0)
        (void)!::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

class PosixStopRequest : public IStopRequest
{
public:
    PosixStopRequest(int readEnd, int writeEnd, const struct sigaction& previous)
        : m_readEnd(readEnd), m_writeEnd(writeEnd), m_previous(previous)
    {
    }
    ~PosixStopRequest() override
    {
        ::sigaction(SIGTERM, &m_previous, nullptr);
        // The earlier action is restored first, so the handler is no longer installed when the
        // write end is cleared and closed.
        g_writeEnd = -1;
        ::close(m_readEnd);
        ::close(m_writeEnd);
    }
    PosixStopRequest(const PosixStopRequest&) = delete;
    PosixStopRequest& operator=(const PosixStopRequest&) = delete;

    [[nodiscard]] int fd() const override { return m_readEnd; }

    bool take() override
    {
        bool taken = false;
        char buffer[64];
        // Reads until read returns no bytes, which on the non-blocking pipe means it is empty;
        // several signals that arrived before the call count as one request.
        for (;;) {
            const ssize_t got = ::read(m_readEnd, buffer, sizeof buffer);
            if (got > 0) {
                taken = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return taken;
        }
    }

    void stopAsRequested() override
    {
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(SIGTERM, &fallback, nullptr);
        // SIGTERM is unblocked so that raise delivers it at once with the default action instead
        // of leaving it pending.
        sigset_t terms;
        sigemptyset(&terms);
        sigaddset(&terms, SIGTERM);
        ::sigprocmask(SIG_UNBLOCK, &terms, nullptr);
        ::raise(SIGTERM);
    }

private:
    int m_readEnd;
    int m_writeEnd;
    struct sigaction m_previous;
};

} // namespace

std::unique_ptr<IStopRequest> watchStopRequests()
{
    // A set write end means another watch is alive; only one can exist because the handler writes
    // to this single global.
    if (g_writeEnd >= 0)
        return nullptr;
    int ends[2];
    // Both ends non-blocking: a handler never waits on a full pipe, and take() never waits on an empty one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    // Set before the handler is installed, so a SIGTERM that arrives right after installation
    // already finds the pipe.
    g_writeEnd = ends[1];
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous = {};
    if (::sigaction(SIGTERM, &action, &previous) != 0) {
        g_writeEnd = -1;
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    return std::make_unique<PosixStopRequest>(ends[0], ends[1], previous);
}
