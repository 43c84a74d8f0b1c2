#pragma once

// The Unix-domain sockets behind the POSIX pipes, shared by the platform's pipe client and the test kit's pipe
// server (POSIX only).

#include "common/posix_syscalls.h"
#include "platform/pipe_types.h"

#include <cstdint>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace posix_pipe {

// The flags of every send on a local socket: a peer that has gone away gives EPIPE instead of ending the process
// with SIGPIPE (systems without MSG_NOSIGNAL set SO_NOSIGPIPE on the socket instead).
#ifdef MSG_NOSIGNAL
inline constexpr int kSendFlags = MSG_NOSIGNAL;
#else
inline constexpr int kSendFlags = 0;
#endif

// Windows error code for an errno of the file system or a socket call.
[[nodiscard]] std::uint32_t errorFromErrno(int error);
// The system call table in use (posixSyscalls()).
[[nodiscard]] inline const PosixSyscalls& sys()
{
    return posixSyscalls();
}
void setCloseOnExec(int fd);
void setNonBlocking(int fd, bool on);
// Closes the descriptor (never retried on EINTR); a negative one is ignored.
void closeRetrying(int fd);
// The socket path of a pipe name; error set when the name is invalid or the folder unusable.
[[nodiscard]] bool socketAddress(std::string_view name, sockaddr_un& address, std::uint32_t& error, bool createFolder);
// Waits until the descriptor is ready for the events or the time runs out; 1 ready, 0 time out, -1 error.
[[nodiscard]] int pollFor(int fd, short events, int timeoutMs);
// One non-blocking connection attempt; the connected descriptor in blocking mode, or the mapped error.
[[nodiscard]] PipeOpenResult connectOnce(const sockaddr_un& address);

} // namespace posix_pipe
