/*
 * Serves local pipes as Unix-domain stream sockets bound to the path that socketAddress derives
 * from the pipe name. listenPipe first probes any file already at that path with one connect. A
 * connection or a busy answer means a live server. Otherwise the stale socket is unlinked and a
 * fresh one is bound and put into listening. acceptPipe polls the listener and returns each
 * accepted descriptor as a pipe handle. closeListener reads the bound path back with getsockname
 * and unlinks it before closing, so a later listenPipe of the same name finds no file.
 */
#include "testkit/pipe_server.h"

#include "platform/posix_pipe_socket.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace posix_pipe;

PipeOpenResult listenPipe(std::string_view name, int backlog)
{
    sockaddr_un address{};
    std::uint32_t error = kErrorSuccess;
    if (!socketAddress(name, address, error, true))
        return {kInvalidPipeHandle, error};
    struct stat info
    {
    };
    // lstat looks at the path itself without following a symbolic link, so a link or any other
    // non-socket file there is refused with access denied.
    if (::lstat(address.sun_path, &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return {kInvalidPipeHandle, kErrorAccessDenied};
        PipeOpenResult probe = connectOnce(address);
        if (probe.handle != kInvalidPipeHandle || probe.error == kErrorPipeBusy) {
            systemPlatform().closePipe(probe.handle);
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
        // errno is saved here because closeRetrying can overwrite it before the error is
        // converted.
        const int bindError = errno;
        closeRetrying(fd);
        return {kInvalidPipeHandle, errorFromErrno(bindError)};
    }
    return {fd, kErrorSuccess};
}

PipeOpenResult acceptPipe(PipeHandle listener, int timeoutMs)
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
            // Close-on-exec keeps the client descriptor out of programs that the test starts
            // afterwards.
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

void closeListener(PipeHandle listener)
{
    if (listener < 0)
        return;
    sockaddr_un address{};
    socklen_t length = sizeof(address);
    const int fd = static_cast<int>(listener);
    // An unnamed or abstract address has no path in the file system, so there is nothing to
    // unlink.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sun_family == AF_UNIX &&
        address.sun_path[0] != '\0')
        ::unlink(address.sun_path);
    closeRetrying(fd);
}
