#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which declares the types they use.
#include <tlhelp32.h>
#include <winnetwk.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

// Polling step of a listener that waits for a client with a time limit.
constexpr DWORD kAcceptPollMs = 10;
// Buffer sizes of a server's pipe instance.
constexpr DWORD kPipeBufferSize = 65536;

std::string pipePath(std::string_view name)
{
    return std::string("\\\\.\\pipe\\") + std::string(name);
}

HANDLE asHandle(PipeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

PipeHandle fromHandle(HANDLE handle)
{
    return reinterpret_cast<PipeHandle>(handle);
}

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

void releaseView(const char* data, std::size_t, std::intptr_t)
{
    if (data)
        ::UnmapViewOfFile(data);
}

class Win32Platform final : public IPlatform
{
public:
    PipeOpenResult openPipe(std::string_view name) override
    {
        if (!isValidPipeName(name))
            return {kInvalidPipeHandle, kErrorInvalidName};
        HANDLE handle =
            ::CreateFileA(pipePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return {kInvalidPipeHandle, ::GetLastError()};
        return {fromHandle(handle), kErrorSuccess};
    }

    std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
    {
        if (!isValidPipeName(name))
            return kErrorInvalidName;
        const DWORD wait = timeoutMs == 0 ? NMPWAIT_USE_DEFAULT_WAIT : timeoutMs;
        if (::WaitNamedPipeA(pipePath(name).c_str(), wait))
            return kErrorSuccess;
        return ::GetLastError();
    }

    void cancelPipeWait() override {} // WaitNamedPipe holds no connection

    PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) override
    {
        if (size == 0)
            return {true, 0, kErrorSuccess};
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(asHandle(handle), buffer, want, &got, nullptr)) {
                const DWORD error = ::GetLastError();
                // More data of a message-mode pipe waits behind this read: the read itself succeeded.
                if (error != ERROR_MORE_DATA)
                    return {false, got, error};
            }
            if (got > 0)
                return {true, got, kErrorSuccess};
            // A zero-length write of the peer: keep waiting for real bytes.
        }
    }

    PipeIoResult writePipe(PipeHandle handle, const void* data, std::size_t size) override
    {
        const char* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, MAXDWORD));
            DWORD written = 0;
            if (!::WriteFile(asHandle(handle), bytes + done, piece, &written, nullptr))
                return {false, done + written, ::GetLastError()};
            if (written == 0)
                return {false, done, ERROR_NO_DATA};
            done += written;
        }
        return {true, done, kErrorSuccess};
    }

    void closePipe(PipeHandle handle) override
    {
        if (handle != kInvalidPipeHandle)
            ::CloseHandle(asHandle(handle));
    }

    PipeOpenResult listenPipe(std::string_view name, int) override
    {
        if (!isValidPipeName(name))
            return {kInvalidPipeHandle, kErrorInvalidName};
        auto listener = std::make_unique<Listener>();
        listener->path = pipePath(name);
        listener->instance = createInstance(listener->path, true);
        if (listener->instance == INVALID_HANDLE_VALUE)
            return {kInvalidPipeHandle, ::GetLastError()};
        return {reinterpret_cast<PipeHandle>(listener.release()), kErrorSuccess};
    }

    PipeOpenResult acceptPipe(PipeHandle listenerHandle, int timeoutMs) override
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

    void closeListener(PipeHandle listenerHandle) override
    {
        auto* listener = reinterpret_cast<Listener*>(listenerHandle);
        if (!listener || listenerHandle == kInvalidPipeHandle)
            return;
        if (listener->instance != INVALID_HANDLE_VALUE)
            ::CloseHandle(listener->instance);
        delete listener;
    }

    std::uint32_t currentProcessId() override { return ::GetCurrentProcessId(); }

    std::uint32_t parentProcessId() override
    {
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return 0;
        const DWORD self = ::GetCurrentProcessId();
        DWORD parent = 0;
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry)) {
            if (entry.th32ProcessID == self) {
                parent = entry.th32ParentProcessID;
                break;
            }
        }
        ::CloseHandle(snapshot);
        return parent;
    }

    std::uint64_t tickMs() override { return ::GetTickCount64(); }

    void sleepMs(std::uint32_t ms) override { ::Sleep(ms); }

    std::string fullPathName(std::string_view path) override
    {
        const std::string input(path);
        if (input.empty())
            return input;
        DWORD needed = ::GetFullPathNameA(input.c_str(), 0, nullptr, nullptr);
        if (needed == 0)
            return input;
        std::vector<char> buffer(needed + 1);
        DWORD length = ::GetFullPathNameA(input.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0 || length >= buffer.size())
            return input;
        return std::string(buffer.data(), length);
    }

    std::string universalName(std::string_view path) override
    {
        const std::string input(path);
        if (input.size() < 2 || input[1] != ':' || !std::isalpha(static_cast<unsigned char>(input[0])))
            return input;
        // Only a connected network drive has a universal name; for local drives the call fails.
        DWORD size = 1024;
        std::vector<char> buffer(size);
        DWORD rc = ::WNetGetUniversalNameA(input.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size);
            rc = ::WNetGetUniversalNameA(input.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        }
        if (rc != NO_ERROR)
            return input;
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer.data());
        return info->lpUniversalName ? std::string(info->lpUniversalName) : input;
    }

    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        error = kErrorSuccess;
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = ::GetLastError();
            return {};
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file, &size)) {
            error = ::GetLastError();
            ::CloseHandle(file);
            return {};
        }
        if (size.QuadPart == 0) {
            ::CloseHandle(file);
            return MappedFile("", 0, nullptr, 0);
        }
        if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
            ::CloseHandle(file);
            error = kErrorNotEnoughMemory;
            return {};
        }
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping) {
            error = ::GetLastError();
            ::CloseHandle(file);
            return {};
        }
        const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (!view)
            error = ::GetLastError();
        // The view keeps the file mapped after both handles are closed.
        ::CloseHandle(mapping);
        ::CloseHandle(file);
        if (!view)
            return {};
        return MappedFile(static_cast<const char*>(view), static_cast<std::size_t>(size.QuadPart), &releaseView, 0);
    }
};

} // namespace

IPlatform& systemPlatform()
{
    static Win32Platform instance;
    return instance;
}
