// The pipe client against a host written straight against the Win32 API: one request, one answer, the closing
// marker, and a host that is busy with another client.

#include "hostlink/ipc_client.h"
#include "hostlink/message_data.h"
#include "platform/raw_pipe_server_win32.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using pipetest::RawPipeServer;
using pipetest::uniquePipeName;

namespace {

// What the host received: the request's bytes and what followed the answer.
struct HostSide
{
    std::string request;
    std::string tail;
};

// Reads one request as it travels (int64 L, L bytes, int64 D, D bytes); empty when the client left first.
std::string readRequest(HANDLE pipe)
{
    std::string bytes;
    for (int part = 0; part < 2; ++part) {
        std::array<char, 8> length{};
        if (!pipetest::readAll(pipe, length.data(), 8))
            return {};
        std::uint64_t size = 0;
        for (int i = 7; i >= 0; --i)
            size = (size << 8) | static_cast<unsigned char>(length[static_cast<std::size_t>(i)]);
        std::string body(static_cast<std::size_t>(size), '\0');
        if (size > 0 && !pipetest::readAll(pipe, body.data(), static_cast<DWORD>(size)))
            return {};
        bytes.append(length.data(), 8);
        bytes += body;
    }
    return bytes;
}

// A host that answers one request with the text in "DATA" and then reads until the client closes.
RawPipeServer::Handler answering(HostSide& side, std::string text)
{
    return [&side, text](HANDLE pipe) {
        side.request = readRequest(pipe);
        MessagePtr answer = newMessage();
        answer->SetID("A1");
        answer->Data().WriteString("DATA", text);
        if (!pipetest::writeAll(pipe, encodeMessage(*answer)))
            return;
        char byte = 0;
        while (pipetest::readAll(pipe, &byte, 1))
            side.tail += byte;
    };
}

MessagePtr jsonRequest()
{
    MessagePtr message = newMessage();
    message->Data().WriteString("COMMAND", "GETJSON");
    message->Data().WriteInteger("INDEX", -1);
    message->Data().WriteBoolean("SYNC", true);
    return message;
}

TEST(IpcClientWin32Host, ExchangesOneRequestAndClosesWithTheMarker)
{
    HostSide side;
    const std::string name = uniquePipeName("host");
    {
        RawPipeServer host(name, answering(side, "C:\\Auftr\xe4ge\\4711.json"));
        TIPCClient client;
        client.SetServerName(name);
        MessagePtr answer = client.Request(*jsonRequest(), 5000);
        ASSERT_TRUE(client.answered()) << client.lastErrorText() << " " << client.lastErrorCode();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetID(), "A1");
        EXPECT_EQ(answer->Data().ReadString("DATA"), "C:\\Auftr\xe4ge\\4711.json");
        EXPECT_EQ(client.lastErrorCode(), 0u);
    } // the host thread has ended
    EXPECT_EQ(side.request, encodeMessage(*jsonRequest()));
    EXPECT_EQ(side.tail, std::string(8, '\xff')) << "the closing marker, then the client closed";
}

TEST(IpcClientWin32Host, HostThatClosesWithoutAnswerIsABrokenPipe)
{
    const std::string name = uniquePipeName("mute");
    RawPipeServer host(name, [](HANDLE pipe) { (void)readRequest(pipe); });
    TIPCClient client;
    client.SetServerName(name);
    MessagePtr answer = client.Request(*jsonRequest(), 5000);
    EXPECT_FALSE(client.answered());
    EXPECT_EQ(client.lastErrorText(), "ReadFile failed while reading message ID length");
    EXPECT_EQ(client.lastErrorCode(), kErrorBrokenPipe);
}

TEST(IpcClientWin32Host, HostBusyWithAnotherClientRunsIntoTheWaitLimit)
{
    const std::string name = uniquePipeName("occupied");
    RawPipeServer host(name, [](HANDLE pipe) {
        char byte = 0;
        pipetest::readAll(pipe, &byte, 1); // serves the other client until it closes
    });
    PipeOpenResult other = systemPlatform().openPipe(name);
    ASSERT_NE(other.handle, kInvalidPipeHandle) << "error " << other.error;

    TIPCClient client;
    client.SetServerName(name);
    client.Connect(100);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.lastErrorText(), "WaitNamedPipe failed while wating for the pipe");
    EXPECT_EQ(client.lastErrorCode(), kErrorSemTimeout);
    systemPlatform().closePipe(other.handle);
}

} // namespace
