/*
 * Implements the platform on POSIX. Pipes are Unix-domain stream sockets in the program's
 * temporary pipes folder, reached through the posix_pipe address and connect helpers and the sys()
 * call layer. Files are mapped with mmap, and errno values become Windows codes through
 * errorFromErrno. waitPipe and openPipe share a per-thread parked connection: a successful probe
 * in waitPipe is kept for the next openPipe of the same socket path. Any other openPipe, an
 * invalid name, or cancelPipeWait closes it.
 */
#include "platform/platform.h"
#include "platform/posix_pipe_socket.h"
#include "common/posix_syscalls.h"

#include "common/file_routines.h"
#include "common/retry_wait.h"
#include "common/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace posix_pipe;

namespace {

// Polling step while a busy pipe is waited for.
constexpr std::uint32_t kBusyPollMs = 5;
// The wait when the caller gives 0 (the "server's default" of Windows).
constexpr std::uint32_t kDefaultPipeWaitMs = 50;

// A connection that waitPipe made while probing for a free instance; the next openPipe of the same pipe on
// this thread takes it, so the server never sees a stray connection.
struct ParkedConnection
{
    std::string path;
    int fd = -1;

    ~ParkedConnection() { drop(); }
    void drop()
    {
        if (fd >= 0)
            closeRetrying(fd);
        fd = -1;
        path.clear();
    }
};

// Each thread has its own slot; its destructor closes a connection still parked when the thread
// ends.
thread_local ParkedConnection t_parked;

void releaseMapping(const char* data, std::size_t size, std::intptr_t)
{
    if (data && size > 0)
        ::munmap(const_cast<char*>(data), size);
}

class PosixPlatform final : public IPlatform
{
public:
    PipeOpenResult openPipe(std::string_view name) override
    {
        sockaddr_un address{};
        std::uint32_t error = kErrorSuccess;
        // Passing false leaves the pipes folder uncreated. An invalid name also drops any parked
        // connection.
        if (!socketAddress(name, address, error, false)) {
            t_parked.drop();
            return {kInvalidPipeHandle, error};
        }
        if (t_parked.fd >= 0) {
            // Comparing whole socket paths hands the parked descriptor only to the pipe it was
            // probed for. Ownership moves to the caller and the slot is emptied.
            if (t_parked.path == address.sun_path) {
                int fd = std::exchange(t_parked.fd, -1);
                t_parked.path.clear();
                return {fd, kErrorSuccess};
            }
            t_parked.drop();
        }
        return connectOnce(address);
    }

    std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
    {
        sockaddr_un address{};
        std::uint32_t error = kErrorSuccess;
        if (!socketAddress(name, address, error, false))
            return error;
        // A Unix socket shows no free backlog slot without connecting, so the wait probes with connections.
        // When the time runs out it reports success: the caller's own time check ends its loop.
        const std::uint64_t start = tickMs();
        // A timeout of 0 waits up to 50 ms.
        const std::uint32_t limit = timeoutMs == 0 ? kDefaultPipeWaitMs : timeoutMs;
        for (;;) {
            struct stat info
            {
            };
            // Checking with stat first returns 2 at once when the socket file is gone or is not a
            // socket, instead of probing until the limit.
            if (::stat(address.sun_path, &info) != 0 || !S_ISSOCK(info.st_mode))
                return kErrorFileNotFound;
            // connectOnce gives 231 when the backlog is full or the connection does not finish
            // within its own poll. Only that case keeps the loop going; any other error is
            // returned.
            PipeOpenResult probe = connectOnce(address);
            if (probe.handle != kInvalidPipeHandle) {
                // Any earlier parked connection is closed first, so at most one connection per
                // thread waits for openPipe.
                t_parked.drop();
                t_parked.path = address.sun_path;
                t_parked.fd = static_cast<int>(probe.handle);
                return kErrorSuccess;
            }
            if (probe.error != kErrorPipeBusy)
                return probe.error;
            const std::uint64_t elapsed = tickMs() - start;
            if (elapsed >= limit)
                return kErrorSuccess;
            // Sleeps at most 5 ms, and less near the limit: with limit 50 and 48 elapsed, it
            // sleeps 2 ms.
            sleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(kBusyPollMs, limit - elapsed)));
        }
    }

    void cancelPipeWait() override { t_parked.drop(); }

    PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) override
    {
        if (handle < 0)
            return {false, 0, kErrorInvalidHandle};
        // Answered at once because a zero-length recv returns 0, which the loop would take for a
        // closed peer.
        if (size == 0)
            return {true, 0, kErrorSuccess};
        for (;;) {
            ssize_t n = sys().recv(static_cast<int>(handle), buffer, size, 0);
            if (n > 0)
                return {true, static_cast<std::size_t>(n), kErrorSuccess};
            // With size above 0, recv returns 0 only after the peer shuts down. That case and a
            // reset both map to 109.
            if (n == 0)
                return {false, 0, kErrorBrokenPipe};
            if (errno == EINTR)
                continue;
            if (errno == ECONNRESET || errno == EPIPE)
                return {false, 0, kErrorBrokenPipe};
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return {false, 0, kWaitTimeout}; // a receive time limit that the owner set on the socket
            return {false, 0, errorFromErrno(errno)};
        }
    }

    PipeIoResult writePipe(PipeHandle handle, const void* data, std::size_t size) override
    {
        if (handle < 0)
            return {false, 0, kErrorInvalidHandle};
        const char* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        // Short sends advance done and EINTR retries. Every failure reports how many bytes had
        // already gone out.
        while (done < size) {
            ssize_t n = sys().send(static_cast<int>(handle), bytes + done, size - done, kSendFlags);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
                return {false, done, kErrorNoData};
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return {false, done, kWaitTimeout}; // a send time limit that the owner set on the socket
            // A send that returns 0 counts as a closed peer, so the loop cannot spin.
            return {false, done, n == 0 ? kErrorNoData : errorFromErrno(errno)};
        }
        return {true, done, kErrorSuccess};
    }

    void closePipe(PipeHandle handle) override
    {
        if (handle >= 0)
            closeRetrying(static_cast<int>(handle));
    }

    std::uint32_t currentProcessId() override { return static_cast<std::uint32_t>(::getpid()); }

    std::uint32_t parentProcessId() override { return static_cast<std::uint32_t>(::getppid()); }

    std::uint64_t tickMs() override
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    void sleepMs(std::uint32_t ms) override { sleepFor(std::chrono::milliseconds(ms)); }

    bool startDetachedProcess(const std::filesystem::path& program, bool /*minimized*/) override
    {
        const std::string file = program.string();
        char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
        // Started twice removed and in a session of its own: it outlives this process and never stays behind
        // as a zombie of it. Only async-signal-safe calls happen between fork and exec.
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            ::setsid();
            // The middle child exits at once, so the grandchild that runs the program is no child
            // of this process, and the waitpid below reaps only the middle child.
            if (::fork() != 0)
                ::_exit(0);
            const int null = ::open("/dev/null", O_RDWR);
            // Standard input and output go to /dev/null; standard error stays inherited.
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
            }
            ::execvp(argv[0], argv);
            ::_exit(127);
        }
        // The middle child ends right after its fork, so this wait is short. The result is true
        // even if exec later fails in the grandchild.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return true;
    }

    std::string fullPathName(std::string_view path) override
    {
        if (path.empty())
            return std::string(path);
        std::string absolute;
        if (path.front() != '/') {
            std::error_code error;
            const auto current = std::filesystem::current_path(error);
            if (error)
                return std::string(path);
            absolute = cp1252FromPath(current);
            absolute += '/';
        }
        absolute += path;
        const bool trailing = absolute.back() == '/';
        // Example: with working folder /home/u, "a/./b/../c/" becomes "/home/u/a/c/". A ".." at
        // the root is dropped, so "/../x" gives "/x", and a path that reduces to nothing gives
        // "/".
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Using <= also handles the part after the last slash. Empty parts from doubled slashes
        // are skipped.
        while (start <= absolute.size()) {
            std::size_t end = absolute.find('/', start);
            if (end == std::string::npos)
                end = absolute.size();
            std::string part = absolute.substr(start, end - start);
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(std::move(part));
            }
            start = end + 1;
        }
        std::string result;
        for (const auto& part : parts)
            result += '/' + part;
        if (result.empty() || trailing)
            result += '/';
        return result;
    }

    std::string universalName(std::string_view path) override { return std::string(path); }

    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        error = kErrorSuccess;
        int fd;
        // open is retried while a signal interrupts it. O_CLOEXEC keeps the descriptor out of
        // started programs.
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = errorFromErrno(errno);
            return {};
        }
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = S_ISDIR(info.st_mode) ? kErrorAccessDenied : errorFromErrno(errno);
            ::close(fd);
            return {};
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of 0, so an empty file gets an open view over an empty string with
        // no release function.
        if (size == 0) {
            ::close(fd);
            return MappedFile("", 0, nullptr, 0);
        }
        void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        // The mapping stays valid after the descriptor is closed. errno is saved first because
        // close may overwrite it.
        const int mapError = errno;
        ::close(fd);
        if (base == MAP_FAILED) {
            error = errorFromErrno(mapError);
            return {};
        }
        return MappedFile(static_cast<const char*>(base), size, &releaseMapping, 0);
    }
};

} // namespace

IPlatform& systemPlatform()
{
    static PosixPlatform instance;
    return instance;
}
