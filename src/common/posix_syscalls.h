#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

// The POSIX system calls behind the pipes of the platform seam and behind writing files, as one table of
// functions. Tests replace entries to inject EINTR, short reads and writes, full disks or broken pipes, and
// restore the table afterwards.
struct PosixSyscalls
{
    int (*socket)(int domain, int type, int protocol);
    int (*connect)(int fd, const sockaddr* address, socklen_t length);
    int (*bind)(int fd, const sockaddr* address, socklen_t length);
    int (*listen)(int fd, int backlog);
    int (*accept)(int fd, sockaddr* address, socklen_t* length);
    ssize_t (*recv)(int fd, void* buffer, size_t size, int flags);
    ssize_t (*send)(int fd, const void* data, size_t size, int flags);
    int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
    int (*close)(int fd);
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
};

// The operating system's functions.
[[nodiscard]] PosixSyscalls realPosixSyscalls();
// The table in use.
[[nodiscard]] const PosixSyscalls& posixSyscalls();
// Installs a table; nullptr restores the real one. Not thread-safe: call while no pipe traffic runs.
void setPosixSyscallsForTesting(const PosixSyscalls* table);
