#include "platform/posix_pipe_socket.h"

#include "common/file_routines.h"
#include "common/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix_pipe {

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
    if (!isValidSocketPipeName(name)) {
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

} // namespace posix_pipe
