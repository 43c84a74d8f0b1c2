#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/pipe_types.h"

// The seam to the operating system. Every system call of pipes, processes, paths and file mapping goes through
// the one IPlatform object that platform() returns, so tests can put a forwarding object in front of it and
// inject failures. Errors are reported as Windows error codes (the constants below) on every system.
//
// A pipe named NAME is "\\.\pipe\NAME" on Windows and the Unix-domain stream socket
// <program temporary folder>/pipes/NAME elsewhere.

// A read-only view of a whole file, unmapped when destroyed. An empty file gives an open, empty view.
class MappedFile
{
public:
    using Release = void (*)(const char* data, std::size_t size, std::intptr_t extra);

    MappedFile() = default;
    MappedFile(const char* data, std::size_t size, Release release, std::intptr_t extra);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // True when the file was mapped (also for an empty file).
    [[nodiscard]] bool isOpen() const { return m_open; }
    // The file's bytes; empty when not open.
    [[nodiscard]] std::string_view bytes() const { return {m_data, m_size}; }

private:
    void reset() noexcept;

    const char* m_data = nullptr;
    std::size_t m_size = 0;
    Release m_release = nullptr;
    std::intptr_t m_extra = 0;
    bool m_open = false;
};

// The operating system. All operations are blocking and never throw; failures come back as Windows error codes.
class IPlatform
{
public:
    virtual ~IPlatform() = default;

    // --- pipe client (CreateFile / WaitNamedPipe semantics) ---

    // Opens the client end of the local pipe NAME. Error 2 when no server offers it (on POSIX: no socket or the
    // connection is refused), 231 when every instance is busy (a full backlog), 123 for an invalid name.
    [[nodiscard]] virtual PipeOpenResult openPipe(std::string_view name) = 0;
    // Waits up to timeoutMs (0: a short default wait) for an instance of the pipe NAME; kErrorSuccess when one may
    // be free now. Returns 2 at once when no server offers the pipe, 123 for an invalid name.
    [[nodiscard]] virtual std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) = 0;
    // Lets go of what a waitPipe on this thread holds for the next openPipe (on POSIX the probe connection it
    // parked); called when the caller gives up, so that no connection stays open. Nothing to do on Windows.
    virtual void cancelPipeWait() = 0;
    // One read of at most size bytes; blocks until at least one byte arrives. The other end closed: not ok,
    // error 109, bytes 0; a receive time limit that the owner set on a POSIX socket ran out: 258.
    // May return fewer bytes than asked.
    [[nodiscard]] virtual PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) = 0;
    // Writes all size bytes (completing short writes); the other end closed: not ok, error 232.
    [[nodiscard]] virtual PipeIoResult writePipe(PipeHandle handle, const void* data, std::size_t size) = 0;
    // Closes a pipe end (client or accepted server end); an invalid handle is ignored.
    virtual void closePipe(PipeHandle handle) = 0;

    // --- processes, time ---

    [[nodiscard]] virtual std::uint32_t currentProcessId() = 0;
    // The ID of the process that started this one; 0 when it cannot be found.
    [[nodiscard]] virtual std::uint32_t parentProcessId() = 0;
    // A monotonic millisecond counter for time limits (never goes back).
    [[nodiscard]] virtual std::uint64_t tickMs() = 0;
    // Sleeps the calling thread.
    virtual void sleepMs(std::uint32_t ms) = 0;
    // Starts a program without arguments, detached: it outlives this process and is never left waiting as its
    // child. minimized shows its first window minimized where programs have windows. False when it cannot be
    // started (on POSIX: when the process cannot be created; a program that cannot be run ends at once).
    [[nodiscard]] virtual bool startDetachedProcess(const std::filesystem::path& program, bool minimized) = 0;

    // --- paths and files (Windows-1252 text) ---

    // The absolute path (GetFullPathName rules: relative to the working folder, "." and ".." removed, no link
    // resolution, a trailing separator kept); the input unchanged when it cannot be expanded.
    [[nodiscard]] virtual std::string fullPathName(std::string_view path) = 0;
    // The universal (UNC) form of a path on a connected network drive; any other path unchanged.
    [[nodiscard]] virtual std::string universalName(std::string_view path) = 0;
    // Maps the whole file read-only, sharing it for reading only (on Windows a file still open for writing
    // elsewhere fails with error 32); not open (and error set) when it cannot be opened or mapped.
    [[nodiscard]] virtual MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) = 0;
};

// The platform in use: the operating system's unless a test installed another.
[[nodiscard]] IPlatform& platform();
// The operating system's platform object, whatever is installed (for forwarding test platforms).
[[nodiscard]] IPlatform& systemPlatform();
// Installs a test platform; nullptr restores the system's. Not thread-safe: call while no pipe traffic runs.
void setPlatformForTesting(IPlatform* replacement);
