#pragma once

// Helpers for tests of the pipe link: a private program temporary folder, a forwarding platform that tests
// override to inject failures, and a pipe server on a thread that is always stopped.

#include "platform/platform.h"
#include "support/scratch_folder.h"
#include "testkit/pipe_server.h"
#include "testkit/system_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pipetest {

// Forwards every operation to the operating system; tests override single operations.
class ForwardingPlatform : public IPlatform
{
public:
    PipeOpenResult openPipe(std::string_view name) override { return os().openPipe(name); }
    std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
    {
        return os().waitPipe(name, timeoutMs);
    }
    void cancelPipeWait() override { os().cancelPipeWait(); }
    PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) override
    {
        return os().readPipe(handle, buffer, size);
    }
    PipeIoResult writePipe(PipeHandle handle, const void* data, std::size_t size) override
    {
        return os().writePipe(handle, data, size);
    }
    void closePipe(PipeHandle handle) override { os().closePipe(handle); }
    std::uint32_t currentProcessId() override { return os().currentProcessId(); }
    std::uint32_t parentProcessId() override { return os().parentProcessId(); }
    std::uint64_t tickMs() override { return os().tickMs(); }
    void sleepMs(std::uint32_t ms) override { os().sleepMs(ms); }
    bool startDetachedProcess(const std::filesystem::path& program, bool minimized) override
    {
        return os().startDetachedProcess(program, minimized);
    }
    std::string fullPathName(std::string_view path) override { return os().fullPathName(path); }
    std::string universalName(std::string_view path) override { return os().universalName(path); }
    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        return os().mapFileReadOnly(path, error);
    }

protected:
    static IPlatform& os() { return systemPlatform(); }
};

// Installs a platform for the life of the object.
class ScopedPlatform
{
public:
    explicit ScopedPlatform(IPlatform& replacement) { setPlatformForTesting(&replacement); }
    ~ScopedPlatform() { setPlatformForTesting(nullptr); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

// Offers a pipe and serves each client on a background thread with the handler, one after the other.
// The handler owns nothing: the server closes the connection after it returns. stop() (or the destructor) serves
// a client that has already connected, then ends the thread; the listener always uses the system's platform.
class TestPipeServer
{
public:
    using Handler = std::function<void(PipeHandle connection)>;

    TestPipeServer(std::string name, Handler handler, int backlog = 8) : m_handler(std::move(handler))
    {
        PipeOpenResult listener = listenPipe(name, backlog);
        if (listener.handle == kInvalidPipeHandle)
            throw std::runtime_error("listenPipe failed: " + std::to_string(listener.error));
        m_listener = listener.handle;
    }
    ~TestPipeServer() { stop(); }
    TestPipeServer(const TestPipeServer&) = delete;
    TestPipeServer& operator=(const TestPipeServer&) = delete;

    // Starts serving clients (a server that is never started keeps its clients waiting in the backlog).
    void start()
    {
        m_thread = std::thread([this] {
            for (;;) {
                // After stop() one last look without waiting: a client that connected just before is served.
                const bool last = m_stop;
                PipeOpenResult client = acceptPipe(m_listener, last ? 0 : 10);
                if (client.handle != kInvalidPipeHandle) {
                    ++m_connections;
                    m_handler(client.handle);
                    systemPlatform().closePipe(client.handle);
                }
                if (last)
                    return;
            }
        });
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener != kInvalidPipeHandle)
            closeListener(m_listener);
        m_listener = kInvalidPipeHandle;
    }

    [[nodiscard]] int connections() const { return m_connections; }
    [[nodiscard]] PipeHandle listener() const { return m_listener; }

private:
    Handler m_handler;
    PipeHandle m_listener = kInvalidPipeHandle;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// Reads until the peer closes; all bytes that arrived.
inline std::string readToEnd(PipeHandle connection)
{
    std::string all;
    char buffer[4096];
    for (;;) {
        PipeIoResult r = systemPlatform().readPipe(connection, buffer, sizeof(buffer));
        if (!r.ok || r.bytes == 0)
            return all;
        all.append(buffer, r.bytes);
    }
}

// Writes raw bytes on a connection.
inline void writeRaw(PipeHandle connection, std::string_view bytes)
{
    (void)systemPlatform().writePipe(connection, bytes.data(), bytes.size());
}

} // namespace pipetest
