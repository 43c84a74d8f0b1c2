#include "hostlink/host_commands.h"
#include "hostlink/ipc_client.h"
#include "platform/platform.h"
#include "testkit/pipe_server.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A Kalmora command server on a thread: answers every request with "DATA" = a database folder.
class RoundTripServer
{
public:
    explicit RoundTripServer(const std::string& name)
    {
        PipeOpenResult listener = listenPipe(name, 16);
        if (listener.handle == kInvalidPipeHandle)
            throw std::runtime_error("cannot offer the pipe");
        m_listener = listener.handle;
        m_thread = std::thread([this] { serve(); });
    }
    ~RoundTripServer()
    {
        m_stop = true;
        m_thread.join();
        closeListener(m_listener);
    }

private:
    void serve()
    {
        MessagePtr answer = newMessage();
        answer->Data().WriteString("DATA", "C:\\Kalmora\\Daten\\");
        while (!m_stop) {
            PipeOpenResult client = acceptPipe(m_listener, 20);
            if (client.handle == kInvalidPipeHandle)
                continue;
            // Request, answer, then the closing marker (or the end of the connection).
            while (true) {
                WireReadResult request = readMessage(client.handle, true);
                if (!request.ok() || request.closingMarker)
                    break;
                if (!writeMessage(client.handle, *answer).ok())
                    break;
            }
            platform().closePipe(client.handle);
        }
    }

    PipeHandle m_listener = kInvalidPipeHandle;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A private program temporary folder for the pipes, made once per run and left in the system's temporary folder.
bool usePrivateTempFolder()
{
    static const bool ready = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "xrbench-XXXXXX").string();
        return ::mkdtemp(folder.data()) != nullptr && ::setenv("TMPDIR", folder.c_str(), 1) == 0;
    }();
    return ready;
}

// One command as the system sends it: connect, request, answer, closing marker, close.
void BM_CommandRoundTrip(benchmark::State& state)
{
    if (!usePrivateTempFolder()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    RoundTripServer server("KMR-BENCH");
    for (auto _ : state) {
        TIPCResult result;
        std::string answer = SendCommandOnce("DBPATH", "KMR-BENCH", "", result);
        if (!result.answered) {
            state.SkipWithError(result.errorText.c_str());
            break;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
