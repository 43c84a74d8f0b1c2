// Command round trips to the Kalmora stand-in as a separate process, over the real pipe: what the companion
// pays per host request. Budget: the median "SERVERPROCESS" round trip stays below 1 ms.

#include "hostlink/host_commands.h"
#include "hostlink/query_client.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The stand-in next to this benchmark in the build tree (build/<preset>/tools/kalmora-sim/kalmora-sim).
fs::path standInPath()
{
    if (const char* path = std::getenv("KALMORA_SIM"); path != nullptr && *path != '\0')
        return path;
    // Two parent_path calls climb from the executable to the folder above its own, e.g.
    // build/p/bench/x gives build/p, then tools/kalmora-sim/kalmora-sim is appended.
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "kalmora-sim" / "kalmora-sim";
}

// Forks and execs argv[0] with argv as its arguments, returning the child's pid without waiting;
// the caller reaps it.
int run(const std::vector<std::string>& argv, int stdoutFd)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return child;
}

// A stand-in on a fresh sample database in a private TMPDIR, for the life of the process.
class StandIn
{
public:
    StandIn()
    {
        char pattern[] = "/tmp/xrbench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        ::setenv("TMPDIR", m_folder.c_str(), 1);
        const std::string sim = standInPath().string();
        int status = 0;
        // The init output goes to /dev/null; O_CLOEXEC keeps this descriptor out of exec'd
        // programs, apart from the dup2 copy.
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::waitpid(run({sim, "init", (m_folder / "db").string()}, quiet), &status, 0);
        ::close(quiet);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("kalmora-sim init failed: " + sim);
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        m_pid = run({sim, "serve", "--db", (m_folder / "db").string(), "--pipe", kPipe}, fds[1]);
        ::close(fds[1]);
        char ready[64] = {};
        if (::read(fds[0], ready, sizeof ready - 1) <= 0) // "READY <pipe>" once the pipe is offered
            throw std::runtime_error("kalmora-sim serve failed");
        ::close(fds[0]);
        setCurrentHostPipe(kPipe);
    }
    // SIGTERM, then waitpid to reap the child before its folder is deleted; the error_code
    // overload keeps remove_all from throwing.
    ~StandIn()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    [[nodiscard]] std::string database() const { return (m_folder / "db").string(); }

    static constexpr const char* kPipe = "KMR-BENCH";

private:
    fs::path m_folder;
    pid_t m_pid = -1;
};

StandIn& standIn()
{
    // Started on first use and torn down at program exit.
    static StandIn instance;
    return instance;
}

void BM_ServerProcessRoundTrip(benchmark::State& state)
{
    (void)standIn();
    for (auto _ : state) {
        TIPCResult result;
        benchmark::DoNotOptimize(SendCommandOnce("SERVERPROCESS", StandIn::kPipe, {}, result));
        if (!result.answered) {
            state.SkipWithError(result.errorText.c_str());
            break;
        }
    }
}
BENCHMARK(BM_ServerProcessRoundTrip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_SetupQueryRoundTrip(benchmark::State& state)
{
    const std::string database = standIn().database();
    for (auto _ : state) {
        const TQueryResult result = RunQuery("SELECT * from Setup where Ident=15004", database);
        if (!result.error.empty()) {
            state.SkipWithError(result.error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_SetupQueryRoundTrip)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace
