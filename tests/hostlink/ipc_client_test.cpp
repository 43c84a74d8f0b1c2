/*
 * Drives TIPCClient through the platform layer against fake hosts and test pipe servers, checking
 * the bytes it writes, the error text and code it leaves after each step, and whether it ends
 * connected or answered. Fixture tests install a RecordingPlatform through ScopedPlatform for the
 * test's lifetime, so every open, read and write the client makes passes through it and is logged.
 * Parameterized suites feed answers broken at each read step and writes failing at each write
 * step. Clock-faking platforms let the wait limit be reached without sleeping.
 */
#include "hostlink/ipc_client.h"
#include "hostlink/pipe_host_support.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace pipetest;

namespace {

// These texts are compared exactly against lastErrorText(), so they must match the client's
// strings character for character.
const char* const kWaitText = "WaitNamedPipe failed while wating for the pipe";
const char* const kCreateText = "CreateFile failed while creating new pipe handle";
const char* const kTimeoutText = "IPC client failed with WAIT timeout";

// No ID and no DATA value, so the request encodes to 103 bytes: 8 for the ID length, 8 for the
// data size and an 87-byte data block.
MessagePtr getJsonRequest()
{
    MessagePtr message = newMessage();
    message->Data().WriteString("COMMAND", "GETJSON");
    message->Data().WriteInteger("INDEX", -1);
    message->Data().WriteBoolean("SYNC", true);
    return message;
}

// Records the client's writes and opens; optionally limits every read to one byte or fails the n-th write.
class RecordingPlatform : public ForwardingPlatform
{
public:
    // Keeps the error each open reports, in call order, so tests can see whether the client opened
    // at all and what its first attempt met.
    PipeOpenResult openPipe(std::string_view name) override
    {
        PipeOpenResult r = ForwardingPlatform::openPipe(name);
        opens.push_back(r.error);
        return r;
    }
    // With oneByteReads the size passed down is capped at 1, so every field longer than a byte
    // needs several reads and the client has to keep reading until it is full.
    PipeIoResult readPipe(PipeHandle handle, void* buffer, std::size_t size) override
    {
        return ForwardingPlatform::readPipe(handle, buffer, oneByteReads ? std::min<std::size_t>(size, 1) : size);
    }
    // The size is logged before the failure check, so the failing write is recorded too; with
    // failWrite = 1 the very first write fails and returns no bytes and kErrorNoData without
    // reaching the pipe.
    PipeIoResult writePipe(PipeHandle handle, const void* data, std::size_t size) override
    {
        writes.push_back(size);
        if (static_cast<int>(writes.size()) == failWrite)
            return {false, 0, kErrorNoData};
        return ForwardingPlatform::writePipe(handle, data, size);
    }

    std::vector<std::uint32_t> opens;
    std::vector<std::size_t> writes;
    bool oneByteReads = false;
    int failWrite = 0; // 1-based number of the write that fails; 0 for none
};

// m_installed is built from m_platform, declared just above it, and as the later member it is
// destroyed first, so the platform is uninstalled before it goes away.
class IpcClientTest : public testing::Test
{
protected:
    PrivateTempFolder m_temp;
    RecordingPlatform m_platform;
    ScopedPlatform m_installed{m_platform};
};

TEST_F(IpcClientTest, ExchangesOneRequestAndClosesWithTheMarker)
{
    FakeHost host("KMR-TEST", [](const MessagePtr&, int) { return dataAnswer("C:\\Auftr\xe4ge\\4711.json", "A1"); });
    TIPCClient client;
    client.SetServerName("KMR-TEST");
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);

    ASSERT_TRUE(client.answered());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetID(), "A1");
    EXPECT_EQ(answer->Data().ReadString("DATA"), "C:\\Auftr\xe4ge\\4711.json");
    EXPECT_EQ(client.lastErrorText(), "");
    EXPECT_EQ(client.lastErrorCode(), 0u);
    EXPECT_FALSE(client.connected());

    // The host keeps the raw request and whatever arrived after its answer; le64(-1) is eight 0xff
    // bytes, which is what the tail holds.
    const auto served = host.waitForRequests(1);
    EXPECT_EQ(served[0].raw, encodeMessage(*getJsonRequest()));
    EXPECT_EQ(served[0].raw.size(), 103u);
    EXPECT_EQ(served[0].tail, std::string(8, '\xff')) << "the closing marker, then the client closed";
    // The empty ID's length goes out alone as 8 bytes, the data size as 8, the 87-byte block in
    // one piece, then the 8-byte marker; 8 + 8 + 87 = 103.
    EXPECT_EQ(m_platform.writes, (std::vector<std::size_t>{8, 8, 87, 8})) << "ID, size, block, marker";
}

TEST_F(IpcClientTest, LargeBlocksTravelInPiecesOf64KiB)
{
    FakeHost host("big",
                  [](const MessagePtr& request, int) { return dataAnswer(request->Data().ReadString("DATA") + "!"); });
    const std::string text(100000, 'x');
    MessagePtr request = newMessage();
    request->SetID("ID");
    request->Data().WriteString("DATA", text);
    TIPCClient client;
    client.SetServerName("big");
    MessagePtr answer = client.Request(*request, 5000);

    ASSERT_TRUE(client.answered());
    EXPECT_EQ(answer->Data().ReadString("DATA"), text + "!");
    // The block holds a 4-byte name length, "DATA" as 8 bytes, an 8-byte value size and 100000
    // characters at two bytes each: 200020 bytes. That is three 65536-byte chunks and 3412 left
    // over. The first write is 10 because the 8-byte ID length and the 2-byte ID "ID" go out
    // together.
    const std::size_t block = static_cast<std::size_t>(request->Data().size());
    EXPECT_EQ(m_platform.writes, (std::vector<std::size_t>{10, 8, 65536, 65536, 65536, block - 3 * 65536, 8}));
}

TEST_F(IpcClientTest, ShortReadsAreCompleted)
{
    // Every read now returns at most one byte, so the answer only arrives whole if the client
    // loops over short reads for each length, the ID and the data.
    m_platform.oneByteReads = true;
    FakeHost host("slow", [](const MessagePtr&, int) { return dataAnswer("eins zwei", "ID"); });
    TIPCClient client;
    client.SetServerName("slow");
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);
    ASSERT_TRUE(client.answered());
    EXPECT_EQ(answer->GetID(), "ID");
    EXPECT_EQ(answer->Data().ReadString("DATA"), "eins zwei");
}

// No host listens, so the first open fails with kErrorFileNotFound, reported under the wait text.
// Nothing was opened, so neither Request nor the later Disconnect writes the closing marker.
TEST_F(IpcClientTest, NoServerFailsAtOnceAndWritesNothing)
{
    TIPCClient client;
    client.SetServerName("nobody");
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(client.answered());
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.lastErrorText(), kWaitText);
    EXPECT_EQ(client.lastErrorCode(), kErrorFileNotFound);
    EXPECT_TRUE(m_platform.writes.empty()) << "not even the closing marker";
    client.Disconnect();
    EXPECT_TRUE(m_platform.writes.empty());
}

// A name holding path separators fails at the open, not the wait, with kErrorInvalidName.
TEST_F(IpcClientTest, InvalidPipeNameIsACreateFileFailure)
{
    TIPCClient client;
    client.SetServerName("../../etc/passwd");
    client.Connect(5000);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.lastErrorText(), kCreateText);
    EXPECT_EQ(client.lastErrorCode(), kErrorInvalidName);
}

// An empty computer name falls back to "."; a remote one changes the path, but Connect refuses it
// with kErrorBadNetPath before any open reaches the platform, so opens stays empty.
TEST_F(IpcClientTest, ComputerNameBuildsThePipePathAndOnlyTheLocalOneIsReached)
{
    TIPCClient client;
    client.SetServerName("KMR");
    EXPECT_EQ(client.pipePath(), "\\\\.\\pipe\\KMR");
    client.SetComputerName("");
    EXPECT_EQ(client.computerName(), ".");
    client.SetComputerName("server");
    EXPECT_EQ(client.pipePath(), "\\\\server\\pipe\\KMR");
    client.Connect(5000);
    EXPECT_EQ(client.lastErrorText(), kCreateText);
    EXPECT_EQ(client.lastErrorCode(), kErrorBadNetPath);
    EXPECT_TRUE(m_platform.opens.empty());
}

// Exchange on a client that never connected returns no answer and leaves kErrorInvalidHandle.
TEST_F(IpcClientTest, ExchangeWithoutConnectionFailsQuietly)
{
    TIPCClient client;
    EXPECT_FALSE(client.Exchange(*getJsonRequest()));
    EXPECT_FALSE(client.answered());
    EXPECT_EQ(client.lastErrorCode(), kErrorInvalidHandle);
}

TEST(BusyServer, WaitsForAFreeInstance)
{
    PrivateTempFolder temp;
    // Not started until the client waits: the backlog (size 0) holds one queued connection that fills it,
    // and a queued connection keeps its slot after its client has gone.
    TestPipeServer gate(
        "busy", [](PipeHandle) {}, 0);
    // The filler is closed at once yet keeps its backlog slot, so the client's first open meets
    // kErrorPipeBusy and the client must wait.
    PipeHandle filler = systemPlatform().openPipe("busy").handle;
    ASSERT_NE(filler, kInvalidPipeHandle);
    systemPlatform().closePipe(filler);

    class WaitHook : public RecordingPlatform
    {
    public:
        explicit WaitHook(TestPipeServer& server) : m_server(server) {}
        // m_started makes the server start on the first wait only, so the busy path has already
        // been taken when an instance frees up.
        std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
        {
            if (!m_started) {
                m_started = true;
                m_server.start(); // the server takes the queued connection; an instance becomes free
            }
            return ForwardingPlatform::waitPipe(name, timeoutMs);
        }

    private:
        TestPipeServer& m_server;
        bool m_started = false;
    } platform(gate);
    ScopedPlatform installed(platform);

    TIPCClient client;
    client.SetServerName("busy");
    client.Connect(5000);
    EXPECT_TRUE(client.connected()) << client.lastErrorText() << " " << client.lastErrorCode();
    ASSERT_FALSE(platform.opens.empty());
    EXPECT_EQ(platform.opens.front(), kErrorPipeBusy);
    client.Disconnect();
    gate.stop();
    // Two connections: the filler and the client. A third would be a connection made by the wait
    // and left behind.
    EXPECT_EQ(gate.connections(), 2) << "the queued one and the client: no stray probe connection";
}

// A clock that only moves when the client waits, so the time limit is reached without sleeping.
class FakeClockPlatform : public RecordingPlatform
{
public:
    // The clock reads m_now, which only waitPipe advances.
    std::uint64_t tickMs() override { return m_now; }
    // Each wait logs the limit asked for, checks the pipe with a 1 ms real wait, then moves the
    // clock by the whole limit, so one wait of 5000 uses up all of Connect(5000).
    std::uint32_t waitPipe(std::string_view name, std::uint32_t timeoutMs) override
    {
        waits.push_back(timeoutMs);
        // The pipe must still exist for the wait to succeed.
        std::uint32_t check = ForwardingPlatform::waitPipe(name, 1);
        m_now += timeoutMs;
        return check;
    }

    std::vector<std::uint32_t> waits;

private:
    std::uint64_t m_now = 1000;
};

TEST(SilentServer, ConnectRunsIntoTheTimeLimit)
{
    PrivateTempFolder temp;
    TestPipeServer never(
        "silent", [](PipeHandle) {}, 0); // listens, never accepts
    // The filler stays open for the whole test, so the server that never accepts stays busy and
    // every open meets kErrorPipeBusy.
    PipeHandle filler = systemPlatform().openPipe("silent").handle;
    ASSERT_NE(filler, kInvalidPipeHandle);
    FakeClockPlatform platform;
    ScopedPlatform installed(platform);

    TIPCClient client;
    client.SetServerName("silent");
    client.Connect(5000);
    EXPECT_FALSE(client.connected());
    if (onWindows()) {
        // WaitNamedPipe itself runs into the limit and fails with ERROR_SEM_TIMEOUT.
        EXPECT_EQ(client.lastErrorText(), kWaitText);
        EXPECT_EQ(client.lastErrorCode(), kErrorSemTimeout);
    } else {
        // The POSIX wait reports the end of the time; the client's own time check ends the loop.
        EXPECT_EQ(client.lastErrorText(), kTimeoutText);
        EXPECT_EQ(client.lastErrorCode(), kWaitTimeout);
    }
    // One open (busy), one wait for the full 5000 ms, clock from 1000 to 6000: the limit is spent
    // and the loop ends.
    EXPECT_EQ(platform.waits, (std::vector<std::uint32_t>{5000}));
    EXPECT_EQ(platform.opens, (std::vector<std::uint32_t>{kErrorPipeBusy}));

    platform.opens.clear();
    // With a limit of 0 the time is spent before the first attempt, so the client fails with
    // kWaitTimeout without opening.
    client.Connect(0);
    EXPECT_EQ(client.lastErrorCode(), kWaitTimeout);
    EXPECT_TRUE(platform.opens.empty()) << "no time at all: not even one attempt";
    systemPlatform().closePipe(filler);
}

struct BrokenAnswerCase
{
    const char* label;
    std::string answer; // what the server sends before it hangs up
    const char* text;
    std::uint32_t code;
    // For example 40 when the answer declares 100 bytes of data but only 40 arrive before the
    // hang-up.
    std::size_t dataKept; // bytes of the data block that the answer holds
    friend void PrintTo(const BrokenAnswerCase& c, std::ostream* out) { *out << c.label; }
};

// Answers cut short by the hang-up give kErrorBrokenPipe under the text of the step where the
// bytes ran out. Lengths the client refuses give kErrorInvalidData: -1 (the closing marker), other
// negative values, and values above kMaxMessagePart.
const BrokenAnswerCase kBrokenAnswers[] = {
    {"nothing", "", "ReadFile failed while reading message ID length", kErrorBrokenPipe, 0},
    {"halfIdLength", std::string(4, '\0'), "ReadFile failed while reading message ID length", kErrorBrokenPipe, 0},
    {"partOfId", le64(5) + "ab", "ReadFile failed while reading message ID", kErrorBrokenPipe, 0},
    {"partOfDataSize", le64(0) + "\x01\x02\x03", "ReadFile failed while reading message data size", kErrorBrokenPipe,
     0},
    {"partOfData", le64(0) + le64(100) + std::string(40, 'd'), "ReadFile failed while reading message data",
     kErrorBrokenPipe, 40},
    {"closingMarkerAsAnswer", le64(-1), "ReadFile failed while reading message ID", kErrorInvalidData, 0},
    {"negativeIdLength", le64(-2), "ReadFile failed while reading message ID", kErrorInvalidData, 0},
    {"smallestIdLength", le64(INT64_MIN), "ReadFile failed while reading message ID", kErrorInvalidData, 0},
    {"idLengthOverLimit", le64(kMaxMessagePart + 1), "ReadFile failed while reading message ID", kErrorInvalidData, 0},
    {"negativeDataSize", le64(0) + le64(-5), "ReadFile failed while reading message data", kErrorInvalidData, 0},
    {"dataSizeOverLimit", le64(0) + le64(INT64_MAX), "ReadFile failed while reading message data", kErrorInvalidData,
     0},
    {"dataSizeAtLimitButShort", le64(0) + le64(kMaxMessagePart) + std::string(10, 'd'),
     "ReadFile failed while reading message data", kErrorBrokenPipe, 10},
};

class BrokenAnswerTest : public IpcClientTest, public testing::WithParamInterface<BrokenAnswerCase>
{
};

TEST_P(BrokenAnswerTest, EndsTheExchangeWithTheStepText)
{
    const BrokenAnswerCase& c = GetParam();
    // The host answers every request with the case's bytes and nothing more.
    FakeHost host("broken", [&c](const MessagePtr&, int) { return ScriptedAnswer{c.answer, true}; });
    TIPCClient client;
    client.SetServerName("broken");
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);
    EXPECT_FALSE(client.answered());
    EXPECT_EQ(client.lastErrorText(), c.text);
    EXPECT_EQ(client.lastErrorCode(), c.code);
    // Unlike a write failure, a failed read still returns the answer object, holding whatever part
    // of the data block arrived.
    ASSERT_TRUE(answer) << "the request was written: the answer holds what arrived";
    EXPECT_EQ(answer->Data().size(), static_cast<std::int64_t>(c.dataKept));
    // A declared size is no reason to allocate: the block grows by what arrived.
    EXPECT_LT(answer->Data().bytes().capacity(), std::size_t{1} << 20);
}

// Each case is named by its label, so a failure shows which broken answer caused it.
INSTANTIATE_TEST_SUITE_P(All, BrokenAnswerTest, testing::ValuesIn(kBrokenAnswers),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(IpcClientTest, EmptyAnswerIsComplete)
{
    // ID length 0 and data size 0 form a whole answer; a value missing from its empty block reads
    // as "".
    FakeHost host("empty", [](const MessagePtr&, int) { return ScriptedAnswer{le64(0) + le64(0)}; });
    TIPCClient client;
    client.SetServerName("empty");
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);
    EXPECT_TRUE(client.answered());
    EXPECT_EQ(answer->Data().ReadString("DATA"), "");
}

struct WriteFailureCase
{
    const char* label;
    // 1-based number of the write that fails, fed to RecordingPlatform::failWrite.
    int failingWrite;
    const char* text;
    friend void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.label; }
};

// The first three writes are the ID, the data size and the first chunk, in the order the exchange
// test records them.
const WriteFailureCase kWriteFailures[] = {
    {"id", 1, "WriteFile failed while writing message ID"},
    {"dataSize", 2, "WriteFile failed while writing message data size"},
    {"chunk", 3, "WriteFile failed while writing message chunk"},
};

class WriteFailureTest : public IpcClientTest, public testing::WithParamInterface<WriteFailureCase>
{
};

TEST_P(WriteFailureTest, ReportsTheStepAndHasNoAnswer)
{
    FakeHost host("w", [](const MessagePtr&, int) { return dataAnswer("never read"); });
    m_platform.failWrite = GetParam().failingWrite;
    TIPCClient client;
    client.SetServerName("w");
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(client.answered());
    EXPECT_EQ(client.lastErrorText(), GetParam().text);
    EXPECT_EQ(client.lastErrorCode(), kErrorNoData);
    // Even after a failed write the closing marker goes out as a final 8-byte write.
    EXPECT_EQ(m_platform.writes.back(), 8u) << "the closing marker is still written";
}

INSTANTIATE_TEST_SUITE_P(All, WriteFailureTest, testing::ValuesIn(kWriteFailures),
                         [](const auto& info) { return std::string(info.param.label); });

// A failed Connect leaves nothing that blocks a later Request: once the host exists the exchange
// succeeds and the error text and code are cleared.
TEST_F(IpcClientTest, ClientCanBeUsedAgainAfterAFailure)
{
    TIPCClient client;
    client.SetServerName("later");
    client.Connect(5000);
    EXPECT_EQ(client.lastErrorCode(), kErrorFileNotFound);
    FakeHost host("later", [](const MessagePtr&, int) { return dataAnswer("da"); });
    MessagePtr answer = client.Request(*getJsonRequest(), 5000);
    EXPECT_TRUE(client.answered());
    EXPECT_EQ(client.lastErrorText(), "");
    EXPECT_EQ(client.lastErrorCode(), 0u);
}

} // namespace
