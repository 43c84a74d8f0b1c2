#include "hostlink/ipc_client.h"
#include "hostlink/pipe_host_support.h"
#include "testkit/pipe_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

using namespace pipetest;

namespace {

// Every open finds the pipe busy, and the clock jumps past the limit while the client waits: the wait itself
// finds a free instance (and on POSIX connects to probe it) just as the time runs out.
class LateWaitPlatform : public ForwardingPlatform
{
public:
    PipeOpenResult openPipe(std::string_view) override { return {kInvalidPipeHandle, kErrorPipeBusy}; }
    std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
    {
        const std::uint32_t result = ForwardingPlatform::waitPipe(name, timeoutMs);
        m_now += 10000;
        return result;
    }
    std::uint64_t tickMs() override { return m_now; }

private:
    std::uint64_t m_now = 1000;
};

TEST(PipeWait, AWaitThatRunsOutLeavesNoConnectionOpen)
{
    PrivateTempFolder temp;
    const PipeOpenResult listener = listenPipe("late", 4);
    ASSERT_NE(listener.handle, kInvalidPipeHandle);
    {
        LateWaitPlatform platform;
        ScopedPlatform installed(platform);
        TIPCClient client;
        client.SetServerName("late");
        client.Connect(5000);
        EXPECT_FALSE(client.connected());
        EXPECT_EQ(client.lastErrorCode(), kWaitTimeout);
    }
    // The probe connection reached the server; the client's end must be closed already, so the server reads
    // the end of the stream at once instead of holding a connection nobody uses.
    const PipeOpenResult probe = acceptPipe(listener.handle, 0);
    ASSERT_NE(probe.handle, kInvalidPipeHandle);
    pollfd watch{static_cast<int>(probe.handle), POLLIN, 0};
    ASSERT_EQ(::poll(&watch, 1, 5000), 1) << "the probe connection is still held open";
    char byte = 0;
    EXPECT_EQ(::recv(static_cast<int>(probe.handle), &byte, 1, 0), 0);
    systemPlatform().closePipe(probe.handle);
    closeListener(listener.handle);
}

} // namespace
