/*
 * Implements the platform on Windows with direct Win32 calls. Pipes are named pipes opened with
 * CreateFile and waited for with WaitNamedPipe. The parent process comes from a Toolhelp process
 * snapshot, programs start with CreateProcess, and paths go through GetFullPathName and
 * WNetGetUniversalName. Files are mapped through a file-mapping object. Handles travel as
 * PipeHandle integers via fromHandle and asHandle, and Win32 error codes pass through unchanged
 * because the interface uses the same numbers.
 */
#include "platform/platform.h"

#include "common/file_routines.h"
#include "common/retry_wait.h"

#include <windows.h>
// After windows.h, which declares the types they use.
#include <tlhelp32.h>
#include <winnetwk.h>

#include "platform/win32_pipe.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace {

// Only the view's address is needed to unmap it; the size and extra are unused.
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
        if (!isValidWin32PipeName(name))
            return {kInvalidPipeHandle, kErrorInvalidName};
        // With no sharing and OPEN_EXISTING, the call only connects to an existing server
        // instance. A pipe whose instances are all busy fails with 231, for the caller to wait on.
        HANDLE handle =
            ::CreateFileA(pipePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return {kInvalidPipeHandle, ::GetLastError()};
        return {fromHandle(handle), kErrorSuccess};
    }

    std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
    {
        if (!isValidWin32PipeName(name))
            return kErrorInvalidName;
        // 0 becomes NMPWAIT_USE_DEFAULT_WAIT, the time-out the server set when it created the
        // pipe.
        const DWORD wait = timeoutMs == 0 ? NMPWAIT_USE_DEFAULT_WAIT : timeoutMs;
        if (::WaitNamedPipeA(pipePath(name).c_str(), wait))
            return kErrorSuccess;
        // A time-out comes back as an error here, unlike the POSIX wait, which reports success
        // when its time runs out.
        return ::GetLastError();
    }

    void cancelPipeWait() override {} // WaitNamedPipe holds no connection

    PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) override
    {
        if (size == 0)
            return {true, 0, kErrorSuccess};
        // ReadFile takes a DWORD count, so a larger request is capped at MAXDWORD and returns
        // fewer bytes.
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
            // Writes are split into pieces that fit a DWORD. On failure, the count includes what
            // the failed call still wrote.
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, MAXDWORD));
            DWORD written = 0;
            if (!::WriteFile(asHandle(handle), bytes + done, piece, &written, nullptr))
                return {false, done + written, ::GetLastError()};
            // A write that moves nothing reports 232, so the loop cannot spin.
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

    std::uint32_t currentProcessId() override { return ::GetCurrentProcessId(); }

    std::uint32_t parentProcessId() override
    {
        // The snapshot lists every process with its parent ID. The entry of this process gives the
        // parent, and 0 stays when no entry matches.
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

    void sleepMs(std::uint32_t ms) override { sleepFor(std::chrono::milliseconds(ms)); }

    bool startDetachedProcess(const std::filesystem::path& program, bool minimized) override
    {
        // The path is quoted so that spaces stay part of the program name. CreateProcessA may
        // write to the command line, hence the writable buffer with its terminator.
        std::string commandLine = "\"" + cp1252FromPath(program) + "\"";
        std::vector<char> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (minimized) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_SHOWMINIMIZED;
        }
        PROCESS_INFORMATION process{};
        // No handles are inherited. Both returned handles are closed at once, so this process
        // keeps nothing of the child.
        if (!::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return false;
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        return true;
    }

    std::string fullPathName(std::string_view path) override
    {
        const std::string input(path);
        if (input.empty())
            return input;
        // The first call returns the needed size including the terminator, and the second returns
        // the length without it. A result not below the buffer size is taken as failure, and the
        // input comes back.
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
        // Only drive-letter paths such as "X:\dir" are looked up. UNC and relative paths come back
        // unchanged.
        if (input.size() < 2 || input[1] != ':' || !std::isalpha(static_cast<unsigned char>(input[0])))
            return input;
        // Only a connected network drive has a universal name; for local drives the call fails.
        DWORD size = 1024;
        std::vector<char> buffer(size);
        DWORD rc = ::WNetGetUniversalNameA(input.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        // When 1024 bytes are too few, the call stores the needed size in size; the buffer grows
        // once and the call is repeated.
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size);
            rc = ::WNetGetUniversalNameA(input.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        }
        if (rc != NO_ERROR)
            return input;
        // The buffer begins with UNIVERSAL_NAME_INFOA, whose pointer refers to text later in the
        // same buffer, so the string is copied while the buffer lives.
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer.data());
        return info->lpUniversalName ? std::string(info->lpUniversalName) : input;
    }

    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        error = kErrorSuccess;
        // Shared for reading only: a file that its writer still holds open fails with a sharing violation, and
        // the caller tries again, instead of mapping a file that is still growing.
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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
        // Windows cannot map a zero-length file, so an empty file gets an open empty view with no
        // release function.
        if (size.QuadPart == 0) {
            ::CloseHandle(file);
            return MappedFile("", 0, nullptr, 0);
        }
        // A file larger than size_t can hold cannot be viewed whole and reports not enough memory.
        if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
            ::CloseHandle(file);
            error = kErrorNotEnoughMemory;
            return {};
        }
        // Zero maximum sizes map the whole file at its current length.
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping) {
            error = ::GetLastError();
            ::CloseHandle(file);
            return {};
        }
        const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        // The error is read before CloseHandle, which could change the last error.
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
