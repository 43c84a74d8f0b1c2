#include "testkit/pipe_server.h"

#include <windows.h>

#include "platform/win32_pipe.h"

#include <memory>
#include <string>

namespace {

// Polling step of a listener that waits for a client with a time limit.
constexpr DWORD kAcceptPollMs = 10;
// Buffer sizes of a server's pipe instance.
constexpr DWORD kPipeBufferSize = 65536;

// A listening pipe: its name and the instance that waits for the next client.
struct Listener
{
    std::string path;
    HANDLE instance = INVALID_HANDLE_VALUE;
};

// A new instance in non-blocking connect mode, so that waiting for a client can be given a time limit.
HANDLE createInstance(const std::string& path, bool first)
{
    DWORD openMode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return ::CreateNamedPipeA(path.c_str(), openMode,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT | PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize, 0, nullptr);
}

} // namespace

PipeOpenResult listenPipe(std::string_view name, int)
{
    if (!isValidWin32PipeName(name))
        return {kInvalidPipeHandle, kErrorInvalidName};
    auto listener = std::make_unique<Listener>();
    listener->path = pipePath(name);
    listener->instance = createInstance(listener->path, true);
    if (listener->instance == INVALID_HANDLE_VALUE)
        return {kInvalidPipeHandle, ::GetLastError()};
    return {reinterpret_cast<PipeHandle>(listener.release()), kErrorSuccess};
}

PipeOpenResult acceptPipe(PipeHandle listenerHandle, int timeoutMs)
{
    auto* listener = reinterpret_cast<Listener*>(listenerHandle);
    if (!listener || listener->instance == INVALID_HANDLE_VALUE)
        return {kInvalidPipeHandle, kErrorInvalidHandle};
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        // In non-blocking mode ConnectNamedPipe returns at once: ERROR_PIPE_CONNECTED when a client came.
        // TRUE only says that the instance is ready for a client, so it counts as still listening.
        const BOOL ready = ::ConnectNamedPipe(listener->instance, nullptr);
        const DWORD error = ready ? ERROR_PIPE_LISTENING : ::GetLastError();
        // ERROR_NO_DATA: a client came and has left again. Like a queued connection on POSIX it is still
        // handed over, so what it wrote is read before the server sees the closed end.
        if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA) {
            HANDLE client = listener->instance;
            DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
            ::SetNamedPipeHandleState(client, &mode, nullptr, nullptr);
            listener->instance = createInstance(listener->path, false);
            return {fromHandle(client), kErrorSuccess};
        }
        if (error != ERROR_PIPE_LISTENING)
            return {kInvalidPipeHandle, error};
        if (timeoutMs >= 0 && ::GetTickCount64() - start >= static_cast<ULONGLONG>(timeoutMs))
            return {kInvalidPipeHandle, kWaitTimeout};
        ::Sleep(kAcceptPollMs);
    }
}

void closeListener(PipeHandle listenerHandle)
{
    auto* listener = reinterpret_cast<Listener*>(listenerHandle);
    if (!listener || listenerHandle == kInvalidPipeHandle)
        return;
    if (listener->instance != INVALID_HANDLE_VALUE)
        ::CloseHandle(listener->instance);
    delete listener;
}
