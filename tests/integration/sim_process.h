#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

// Helpers of the integration tests: real child processes that are always stopped. A private temporary folder per
// test (PrivateTempFolder) keeps the program temporary folder, the discovery file and the pipes private too.

// A child process with its standard output (and, when asked, its error output) in a pipe. Terminated
// (SIGTERM, SIGKILL after a grace period) and reaped when destroyed.
class ChildProcess
{
public:
    // How long a child may take to stop after SIGTERM before it gets SIGKILL.
    static constexpr std::chrono::milliseconds kStopGrace{5000};

    explicit ChildProcess(const std::vector<std::string>& argv, bool withErrorOutput = false)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            if (withErrorOutput)
                ::dup2(fds[1], STDERR_FILENO);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_stdout = fds[0];
    }
    ~ChildProcess()
    {
        if (running())
            (void)terminate();
        if (m_stdout >= 0)
            ::close(m_stdout);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    [[nodiscard]] bool running() const { return m_pid > 0 && !m_status; }
    // True once a readLine with a time limit ran out of time.
    [[nodiscard]] bool timedOut() const { return m_timedOut; }

    // The next line of standard output without its line end; nullopt at the end of the output. With a time
    // limit, also nullopt when no whole line came in time (what came stays buffered).
    std::optional<std::string> readLine(std::optional<std::chrono::milliseconds> limit = std::nullopt)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
        for (;;) {
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            if (limit && !readable(deadline)) {
                m_timedOut = true;
                return std::nullopt;
            }
            if (!fill())
                break;
        }
        if (m_buffer.empty())
            return std::nullopt;
        std::string rest = std::move(m_buffer);
        m_buffer.clear();
        return rest;
    }
    // The rest of standard output (until every writer has closed it).
    std::string readAll()
    {
        while (fill()) {
        }
        std::string rest = std::move(m_buffer);
        m_buffer.clear();
        return rest;
    }
    // Waits for the end; the exit code, 128 + signal when killed.
    int wait()
    {
        if (m_status)
            return *m_status;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return *m_status;
    }
    // SIGTERM, then wait; a child still running after the grace period gets SIGKILL.
    int terminate(std::chrono::milliseconds grace = kStopGrace)
    {
        if (!running())
            return wait();
        ::kill(m_pid, SIGTERM);
        if (!exitsWithin(grace))
            ::kill(m_pid, SIGKILL);
        return wait();
    }

private:
    // True when standard output has data (or its end) before the deadline.
    bool readable(std::chrono::steady_clock::time_point deadline) const
    {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{m_stdout, POLLIN, 0};
            const int rc = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (rc > 0)
                return true;
            if (rc == 0 || errno != EINTR)
                return false;
        }
    }

    // Waits up to the grace period for the child to end, without reaping it (wait() does that): through a
    // process descriptor, which becomes readable when the child ends.
    bool exitsWithin(std::chrono::milliseconds grace) const
    {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd < 0)
            return false; // no process descriptors: SIGKILL at once rather than hang
        const auto deadline = std::chrono::steady_clock::now() + grace;
        bool ended = false;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{pidfd, POLLIN, 0};
            const int rc = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (rc < 0 && errno == EINTR)
                continue;
            ended = rc > 0;
            break;
        }
        ::close(pidfd);
        return ended;
    }

    bool fill()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t got = ::read(m_stdout, chunk, sizeof chunk);
            if (got > 0) {
                m_buffer.append(chunk, static_cast<std::size_t>(got));
                return true;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
    }

    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_buffer;
    std::optional<int> m_status;
    bool m_timedOut = false;
};

// A running stand-in: `kalmora-sim serve` on a database folder; ready (its pipe listed) once constructed.
// A stand-in that prints no first line within kFirstLineLimit is not ready and is stopped at once.
class SimProcess : public ChildProcess
{
public:
    static constexpr std::chrono::milliseconds kFirstLineLimit{10000};

    SimProcess(const std::filesystem::path& database, const std::string& pipe, long long order = 42,
               const std::vector<std::string>& launch = {}, const std::vector<std::string>& options = {})
        : ChildProcess(arguments(database, pipe, order, launch, options)), m_pipe(pipe)
    {
        const auto line = readLine(kFirstLineLimit);
        m_ready = line && *line == "READY " + pipe;
        if (timedOut()) {
            // Not ready: the test's check of ready() fails with this reason beside it.
            std::cerr << "the stand-in printed no first line within " << kFirstLineLimit.count() << " ms\n";
            (void)terminate();
        }
    }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] const std::string& pipe() const { return m_pipe; }

private:
    static std::vector<std::string> arguments(const std::filesystem::path& database, const std::string& pipe,
                                              long long order, const std::vector<std::string>& launch,
                                              const std::vector<std::string>& options)
    {
        std::vector<std::string> args = {KALMORA_SIM_PATH,      "serve",  "--db", database.string(), "--open",
                                         std::to_string(order), "--pipe", pipe};
        args.insert(args.end(), options.begin(), options.end());
        if (!launch.empty()) {
            args.push_back("--launch");
            args.insert(args.end(), launch.begin(), launch.end());
        }
        return args;
    }
    std::string m_pipe;
    bool m_ready = false;
};

// Runs `kalmora-sim init <folder>`; true on success.
inline bool initSimDatabaseFolder(const std::filesystem::path& folder)
{
    ChildProcess init({KALMORA_SIM_PATH, "init", folder.string()});
    (void)init.readAll();
    return init.wait() == 0;
}
