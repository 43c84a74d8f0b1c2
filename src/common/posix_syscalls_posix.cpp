#include "platform/posix_syscalls.h"

#include <unistd.h>

namespace {

int realAccept(int fd, sockaddr* address, socklen_t* length)
{
    return ::accept(fd, address, length);
}

PosixSyscalls g_real = realPosixSyscalls();
const PosixSyscalls* g_syscalls = &g_real;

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
