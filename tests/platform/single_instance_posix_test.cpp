#include "platform/single_instance.h"

#include "pipe_test_support.h"

#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A start of the test helper with its input and output in pipes; killed and reaped when destroyed.
class HelperProcess
{
public:
    explicit HelperProcess(const std::string& name)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(XR_INSTANCE_HELPER, XR_INSTANCE_HELPER, "start", name.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        m_output = out[0];
    }
    ~HelperProcess()
    {
        kill();
        ::close(m_input);
        ::close(m_output);
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The next output line; empty at the end of the output.
    std::string readLine()
    {
        std::string line;
        char c;
        while (::read(m_output, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void writeLine(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(m_input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // True while the process has not ended.
    bool running()
    {
        if (m_status)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return !m_status;
    }
    // Waits for the end; the exit code, or -1 for a signal.
    int wait()
    {
        if (!m_status) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
        }
        return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
    }
    void kill()
    {
        if (running())
            ::kill(m_pid, SIGKILL);
        (void)wait();
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::optional<int> m_status;
};

// A running editor: the helper that took the lock and listens.
void expectEditor(HelperProcess& helper)
{
    ASSERT_EQ(helper.readLine(), "acquired");
    ASSERT_EQ(helper.readLine(), "listening");
}

std::filesystem::path editorsFolder()
{
    return programTempFolder() / "editors";
}

// A Unix socket file at path; listening (without ever accepting) or, when not, closed at once like the socket
// of an editor that was killed.
int makeSocket(const std::filesystem::path& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path;
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
        return fd;
    }
    ::close(fd);
    return -1;
}

class SingleInstancePosixTest : public testing::Test
{
protected:
    PrivateTempFolder m_temp;
};

TEST_F(SingleInstancePosixTest, SecondStartNotifiesTheRunningEditorAndWaitsForItsAnswer)
{
    HelperProcess first("{A1}XRECHNUNG");
    expectEditor(first);

    HelperProcess second("{A1}XRECHNUNG");
    ASSERT_EQ(second.readLine(), "busy");
    ASSERT_EQ(first.readLine(), "request");
    // The first has not answered yet, so the second must still be waiting for it.
    EXPECT_TRUE(second.running());
    first.writeLine("1");
    EXPECT_EQ(second.readLine(), "notified 1");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(first.running());
}

TEST_F(SingleInstancePosixTest, OtherOrdersRunSideBySideAndAStartNotifiesEveryEditor)
{
    HelperProcess first("{A1}XRECHNUNG");
    expectEditor(first);
    HelperProcess second("{B2}XRECHNUNG");
    expectEditor(second);

    // Both answer at once; a start for either order reaches every running editor.
    first.writeLine("1");
    second.writeLine("1");
    HelperProcess third("{B2}XRECHNUNG");
    EXPECT_EQ(third.readLine(), "busy");
    EXPECT_EQ(third.readLine(), "notified 2");
    EXPECT_EQ(first.readLine(), "request");
    EXPECT_EQ(second.readLine(), "request");
}

TEST_F(SingleInstancePosixTest, TheLockEndsWithItsProcess)
{
    HelperProcess first("{A1}XRECHNUNG");
    expectEditor(first);
    auto instance = createSingleInstance();
    EXPECT_FALSE(instance->acquire("{A1}XRECHNUNG"));

    first.kill();
    EXPECT_TRUE(instance->acquire("{A1}XRECHNUNG"));
}

TEST_F(SingleInstancePosixTest, TwoObjectsOfOneProcessExcludeEachOther)
{
    auto first = createSingleInstance();
    auto second = createSingleInstance();
    ASSERT_TRUE(first->acquire("N"));
    EXPECT_FALSE(second->acquire("N"));
    EXPECT_TRUE(second->acquire("M"));

    first.reset();
    EXPECT_TRUE(createSingleInstance()->acquire("N"));
}

TEST_F(SingleInstancePosixTest, AnEmptyNameIsNeverAcquired)
{
    EXPECT_FALSE(createSingleInstance()->acquire(""));
}

TEST_F(SingleInstancePosixTest, SocketsOfEndedEditorsAreRemovedAndHangingOnesSkipped)
{
    // A killed editor leaves its socket behind.
    {
        HelperProcess killed("{A1}XRECHNUNG");
        expectEditor(killed);
    }
    std::filesystem::create_directories(editorsFolder());
    makeSocket(editorsFolder() / "999999-0.sock", false);
    // An editor that hangs: its socket listens but nobody accepts.
    const int hanging = makeSocket(editorsFolder() / "999999-1.sock", true);
    // Not a socket at all.
    std::ofstream(editorsFolder() / "999999-2.sock") << "x";

    // No answer limit: a hanging editor must not hold the start.
    EXPECT_EQ(createSingleInstance(0)->notifyRunning(), 0u);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(editorsFolder()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"999999-1.sock", "999999-2.sock"}));
    ::close(hanging);
}

TEST_F(SingleInstancePosixTest, NotifyWithoutEditorsReachesNobody)
{
    EXPECT_EQ(createSingleInstance()->notifyRunning(), 0u);
}

TEST_F(SingleInstancePosixTest, TheListenerDescriptorSignalsARequestAndServesIt)
{
    auto editor = createSingleInstance();
    int calls = 0;
    auto listener = editor->listen([&calls] {
        ++calls;
        return std::intptr_t{1};
    });
    ASSERT_NE(listener, nullptr);
    ASSERT_GE(listener->fd(), 0);
    EXPECT_EQ(listener->serveWaiting(), 0u); // nothing waits: returns at once

    std::atomic<std::size_t> answered{99};
    std::thread start([&answered] { answered = createSingleInstance()->notifyRunning(); });
    pollfd entry{listener->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, -1), 1);
    EXPECT_EQ(listener->serveWaiting(), 1u);
    start.join();
    EXPECT_EQ(answered, 1u);
    EXPECT_EQ(calls, 1);

    // Gone with the listener: later starts find no editor.
    listener.reset();
    EXPECT_TRUE(std::filesystem::is_empty(editorsFolder()));
}

// Sends a raw request to the only editor socket and returns the answer's bytes, served by the listener.
std::vector<unsigned char> rawExchange(IReactivationListener& listener, const std::vector<unsigned char>& request)
{
    const auto socketPath = std::filesystem::directory_iterator(editorsFolder())->path();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    if (request.size() < 8)
        ::shutdown(fd, SHUT_WR); // a client that stops in the middle
    EXPECT_EQ(listener.serveWaiting(), 1u);
    std::vector<unsigned char> answer(16);
    const ssize_t n = ::recv(fd, answer.data(), answer.size(), 0);
    answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(fd);
    return answer;
}

TEST_F(SingleInstancePosixTest, ServingAnswersOtherCodesWithOneAndSwallowsErrors)
{
    auto editor = createSingleInstance();
    int calls = 0;
    auto listener = editor->listen([&calls]() -> std::intptr_t {
        ++calls;
        if (calls == 2)
            throw std::runtime_error("Kalmora nicht erreichbar!");
        return 5;
    });
    ASSERT_NE(listener, nullptr);
    const std::vector<unsigned char> one{1, 0, 0, 0, 0, 0, 0, 0};

    // The request code 452332 = 0x6E6EC, then the data size 0.
    EXPECT_EQ(rawExchange(*listener, {0xEC, 0xE6, 0x06, 0, 0, 0, 0, 0}),
              (std::vector<unsigned char>{5, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rawExchange(*listener, {0xEC, 0xE6, 0x06, 0, 0, 0, 0, 0}), one); // the handler threw
    EXPECT_EQ(rawExchange(*listener, {0xED, 0xE6, 0x06, 0, 0, 0, 0, 0}), one); // another code
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(rawExchange(*listener, {0xEC, 0xE6}).empty()); // half a request: dropped unanswered
    EXPECT_EQ(calls, 2);
}

// Every file below the system's temporary folder, relative to it.
std::vector<std::string> filesBelow(const std::filesystem::path& root)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_directory())
            files.push_back(std::filesystem::relative(entry.path(), root).string());
    }
    return files;
}

TEST_F(SingleInstancePosixTest, NamesWithPathCharactersStayInTheTemporaryFolder)
{
    const char* names[] = {"../../escape", "..\\..\\escape", "/etc/passwd", "a/b\\c", "..", "x\n/y"};
    std::vector<std::unique_ptr<ISingleInstance>> held;
    for (const char* name : names) {
        held.push_back(createSingleInstance());
        EXPECT_TRUE(held.back()->acquire(name)) << name;
    }
    const std::string folder = programTempFolder().parent_path().filename().string();
    const std::vector<std::string> files = filesBelow(m_temp.path());
    EXPECT_EQ(files.size(), std::size(names)); // one file each, none shared
    for (const std::string& file : files)
        EXPECT_EQ(std::filesystem::path(file).parent_path(), folder) << file;
}

} // namespace
