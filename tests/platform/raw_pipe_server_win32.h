#pragma once

// A named-pipe server written straight against the Win32 API (CreateNamedPipeA, blocking ConnectNamedPipe),
// as a Windows host program offers its pipe, for tests of the pipe client that do not trust the platform's own
// listener. Windows only.

#include <windows.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace pipetest {

// A pipe name that no other test program uses at the same time: pipe names are machine-wide on Windows.
inline std::string uniquePipeName(std::string_view what)
{
    return "xr-test-" + std::string(what) + "-" + std::to_string(::GetCurrentProcessId());
}

// True under Wine, which differs from Windows in a few documented corners.
inline bool runsUnderWine()
{
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

inline std::string win32PipePath(std::string_view name)
{
    return "\\\\.\\pipe\\" + std::string(name);
}

// Offers the pipe from construction on and serves one client on a thread with the handler; the server end
// is closed (without DisconnectNamedPipe, as a host that simply closes) after the handler returns.
// The destructor connects a client of its own when none came, so the thread always ends.
class RawPipeServer
{
public:
    using Handler = std::function<void(HANDLE connection)>;

    RawPipeServer(const std::string& name, Handler handler, DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE,
                  DWORD maxInstances = 1)
        : m_path(win32PipePath(name))
    {
        m_instance = ::CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_DUPLEX, pipeMode | PIPE_WAIT, maxInstances, 65536,
                                        65536, 0, nullptr);
        if (m_instance == INVALID_HANDLE_VALUE)
            throw std::runtime_error("CreateNamedPipeA failed: " + std::to_string(::GetLastError()));
        m_thread = std::thread([this, handler = std::move(handler)] {
            const BOOL connected = ::ConnectNamedPipe(m_instance, nullptr);
            if ((connected || ::GetLastError() == ERROR_PIPE_CONNECTED) && !m_stopping)
                handler(m_instance);
            ::CloseHandle(m_instance);
        });
    }
    ~RawPipeServer()
    {
        // A client of our own ends a ConnectNamedPipe that still waits; it fails harmlessly when one came.
        m_stopping = true;
        HANDLE wake =
            ::CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        m_thread.join();
        if (wake != INVALID_HANDLE_VALUE)
            ::CloseHandle(wake);
    }
    RawPipeServer(const RawPipeServer&) = delete;
    RawPipeServer& operator=(const RawPipeServer&) = delete;

private:
    std::string m_path;
    HANDLE m_instance = INVALID_HANDLE_VALUE;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Reads exactly size bytes with ReadFile; false when the client closed or failed first.
inline bool readAll(HANDLE pipe, void* buffer, DWORD size)
{
    auto* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!::ReadFile(pipe, bytes + done, size - done, &got, nullptr) && ::GetLastError() != ERROR_MORE_DATA)
            return false;
        done += got;
    }
    return true;
}

// Writes all bytes with WriteFile; false when the client is gone.
inline bool writeAll(HANDLE pipe, std::string_view bytes)
{
    DWORD done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(pipe, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr))
            return false;
        done += written;
    }
    return true;
}

} // namespace pipetest
