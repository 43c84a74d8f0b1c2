#include "platform/platform.h"
#include "platform/posix_syscalls.h"

#include "common/file_routines.h"
#include "common/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int realAccept(int fd, sockaddr* address, socklen_t* length)
{
    return ::accept(fd, address, length);
}

PosixSyscalls g_real = realPosixSyscalls();
const PosixSyscalls* g_syscalls = &g_real;

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

// Polling step while a busy pipe is waited for.
constexpr std::uint32_t kBusyPollMs = 5;
// The wait when the caller gives 0 (the "server's default" of Windows).
constexpr std::uint32_t kDefaultPipeWaitMs = 50;

// Windows error code for an errno of the file system or a socket call.
std::uint32_t errorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ECONNREFUSED:
    case ENOTSOCK:
    case ENOTDIR:
        return kErrorFileNotFound;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return kErrorPipeBusy;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EADDRINUSE:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case ENAMETOOLONG:
        return kErrorFilenameTooLong;
    case ETIMEDOUT:
        return kWaitTimeout;
    default:
        return kErrorGenFailure;
    }
}

const PosixSyscalls& sys()
{
    return *g_syscalls;
}

void setCloseOnExec(int fd)
{
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

void setNonBlocking(int fd, bool on)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

void closeRetrying(int fd)
{
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (fd >= 0)
        sys().close(fd);
}

// The socket path of a pipe name; error set when the name is invalid or the folder unusable.
bool socketAddress(std::string_view name, sockaddr_un& address, std::uint32_t& error, bool createFolder)
{
    if (!isValidPipeName(name)) {
        error = kErrorInvalidName;
        return false;
    }
    std::filesystem::path folder;
    try {
        folder = programTempFolder() / "pipes";
        if (createFolder) {
            std::error_code ignored;
            if (std::filesystem::create_directories(folder, ignored))
                ::chmod(folder.c_str(), 0700);
        }
    } catch (...) {
        error = kErrorAccessDenied;
        return false;
    }
    const std::string path = (folder / pathFromCp1252(name)).string();
    if (path.size() >= sizeof(address.sun_path)) {
        error = kErrorFilenameTooLong;
        return false;
    }
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Waits until the descriptor is ready for the events or the time runs out; 1 ready, 0 time out, -1 error.
int pollFor(int fd, short events, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd entry{fd, events, 0};
        int rc = sys().poll(&entry, 1, timeoutMs);
        if (rc >= 0)
            return rc > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
        if (timeoutMs >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
    }
}

// One non-blocking connection attempt; the connected descriptor in blocking mode, or the mapped error.
PipeOpenResult connectOnce(const sockaddr_un& address)
{
    int fd = sys().socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return {kInvalidPipeHandle, errorFromErrno(errno)};
    setCloseOnExec(fd);
    setNonBlocking(fd, true);
    int rc = sys().connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (rc != 0 && (errno == EINTR || errno == EINPROGRESS)) {
        // The connection goes on in the background; its outcome is read once the socket is writable.
        if (pollFor(fd, POLLOUT, 1000) == 1) {
            int soError = 0;
            socklen_t length = sizeof(soError);
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0) {
                rc = soError == 0 ? 0 : -1;
                errno = soError;
            }
        } else {
            errno = EAGAIN;
        }
    }
    if (rc != 0) {
        const int error = errno;
        closeRetrying(fd);
        return {kInvalidPipeHandle, errorFromErrno(error)};
    }
    setNonBlocking(fd, false);
#ifdef SO_NOSIGPIPE
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
    return {fd, kErrorSuccess};
}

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
        if (!socketAddress(name, address, error, false)) {
            t_parked.drop();
            return {kInvalidPipeHandle, error};
        }
        if (t_parked.fd >= 0) {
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
        const std::uint32_t limit = timeoutMs == 0 ? kDefaultPipeWaitMs : timeoutMs;
        for (;;) {
            struct stat info
            {
            };
            if (::stat(address.sun_path, &info) != 0 || !S_ISSOCK(info.st_mode))
                return kErrorFileNotFound;
            PipeOpenResult probe = connectOnce(address);
            if (probe.handle != kInvalidPipeHandle) {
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
            sleepMs(static_cast<std::uint32_t>(std::min<std::uint64_t>(kBusyPollMs, limit - elapsed)));
        }
    }

    void cancelPipeWait() override { t_parked.drop(); }

    PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) override
    {
        if (handle < 0)
            return {false, 0, kErrorInvalidHandle};
        if (size == 0)
            return {true, 0, kErrorSuccess};
        for (;;) {
            ssize_t n = sys().recv(static_cast<int>(handle), buffer, size, 0);
            if (n > 0)
                return {true, static_cast<std::size_t>(n), kErrorSuccess};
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
            return {false, done, n == 0 ? kErrorNoData : errorFromErrno(errno)};
        }
        return {true, done, kErrorSuccess};
    }

    void closePipe(PipeHandle handle) override
    {
        if (handle >= 0)
            closeRetrying(static_cast<int>(handle));
    }

    PipeOpenResult listenPipe(std::string_view name, int backlog) override
    {
        sockaddr_un address{};
        std::uint32_t error = kErrorSuccess;
        if (!socketAddress(name, address, error, true))
            return {kInvalidPipeHandle, error};
        struct stat info
        {
        };
        if (::lstat(address.sun_path, &info) == 0) {
            if (!S_ISSOCK(info.st_mode))
                return {kInvalidPipeHandle, kErrorAccessDenied};
            PipeOpenResult probe = connectOnce(address);
            if (probe.handle != kInvalidPipeHandle || probe.error == kErrorPipeBusy) {
                closePipe(probe.handle);
                return {kInvalidPipeHandle, kErrorAccessDenied}; // a live server offers the pipe
            }
            ::unlink(address.sun_path); // a stale socket of a server that ended without cleaning up
        }
        int fd = sys().socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return {kInvalidPipeHandle, errorFromErrno(errno)};
        setCloseOnExec(fd);
        if (sys().bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            sys().listen(fd, std::max(0, backlog)) != 0) {
            const int bindError = errno;
            closeRetrying(fd);
            return {kInvalidPipeHandle, errorFromErrno(bindError)};
        }
        return {fd, kErrorSuccess};
    }

    PipeOpenResult acceptPipe(PipeHandle listener, int timeoutMs) override
    {
        if (listener < 0)
            return {kInvalidPipeHandle, kErrorInvalidHandle};
        const int fd = static_cast<int>(listener);
        for (;;) {
            int ready = pollFor(fd, POLLIN, timeoutMs);
            if (ready == 0)
                return {kInvalidPipeHandle, kWaitTimeout};
            if (ready < 0)
                return {kInvalidPipeHandle, errorFromErrno(errno)};
            int client = sys().accept(fd, nullptr, nullptr);
            if (client >= 0) {
                setCloseOnExec(client);
#ifdef SO_NOSIGPIPE
                int one = 1;
                ::setsockopt(client, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
                return {client, kErrorSuccess};
            }
            // A client that gave up between poll and accept: wait for the next one.
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            return {kInvalidPipeHandle, errorFromErrno(errno)};
        }
    }

    void closeListener(PipeHandle listener) override
    {
        if (listener < 0)
            return;
        sockaddr_un address{};
        socklen_t length = sizeof(address);
        const int fd = static_cast<int>(listener);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sun_family == AF_UNIX &&
            address.sun_path[0] != '\0')
            ::unlink(address.sun_path);
        closeRetrying(fd);
    }

    std::uint32_t currentProcessId() override
    {
        return static_cast<std::uint32_t>(::getpid());
    }

    std::uint32_t parentProcessId() override
    {
        return static_cast<std::uint32_t>(::getppid());
    }

    std::uint64_t tickMs() override
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    void sleepMs(std::uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
        std::vector<std::string> parts;
        std::size_t start = 0;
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

    std::string universalName(std::string_view path) override
    {
        return std::string(path);
    }

    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        error = kErrorSuccess;
        int fd;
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
        if (size == 0) {
            ::close(fd);
            return MappedFile("", 0, nullptr, 0);
        }
        void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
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

PosixSyscalls realPosixSyscalls()
{
    return PosixSyscalls{&::socket, &::connect, &::bind, &::listen, &realAccept, &::recv, &::send, &::poll, &::close};
}

const PosixSyscalls& posixSyscalls()
{
    return *g_syscalls;
}

void setPosixSyscallsForTesting(const PosixSyscalls* table)
{
    g_syscalls = table ? table : &g_real;
}

IPlatform& systemPlatform()
{
    static PosixPlatform instance;
    return instance;
}
