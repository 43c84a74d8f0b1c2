/*
 * Fills the syscall table with the system's own functions and keeps a pointer to the table in use,
 * which tests may redirect.
 */
#include "common/posix_syscalls.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

int realAccept(int fd, sockaddr* address, socklen_t* length)
{
    return ::accept(fd, address, length);
}

// ::open is variadic, so its address does not fit the table's fixed three-argument pointer; this
// wrapper does.
int realOpen(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

PosixSyscalls g_real = realPosixSyscalls();
const PosixSyscalls* g_syscalls = &g_real;

} // namespace

PosixSyscalls realPosixSyscalls()
{
    return PosixSyscalls{&::socket, &::connect, &::bind,  &::listen, &realAccept, &::recv,
                         &::send,   &::poll,    &::close, &realOpen, &::write,    &::fsync};
}

const PosixSyscalls& posixSyscalls()
{
    return *g_syscalls;
}

void setPosixSyscallsForTesting(const PosixSyscalls* table)
{
    // nullptr falls back to the real table; only the address of a given table is kept, so that
    // table must outlive its use.
    g_syscalls = table ? table : &g_real;
}
