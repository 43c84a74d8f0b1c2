// The stand-in under hostile clients: endless and huge queries, result paths that name existing files, NUL
// characters, slow and silent clients, and the closing marker.
#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "hostlink/ipc_client.h"
#include "sim_process.h"
#include "sim_server.h"
#include "sim_service.h"
#include "sim_store.h"

namespace fs = std::filesystem;

namespace {

// Recursive CTE with no bound on x, so the recursion never ends; count(*) yields no row until it
// does, so only the time limit or the stop flag can end this query, and no result grows meanwhile.
constexpr const char* kEndlessCount =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
// The same endless recursion, but every x is a result row, so the result grows without end; with a
// large time limit only the size limit can end it (the EndlessRows case).
constexpr const char* kEndlessRows = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c";

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for the process to end, at most timeoutMs; true when it ended (it is not reaped here).
bool endsWithin(pid_t pid, int timeoutMs)
{
    // A process descriptor polls readable once the process ends, yet leaves it unreaped, so the
    // pid stays valid for a later terminate() or wait(); without process descriptors the answer is
    // false, i.e. "did not end".
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false;
    pollfd watch{fd, POLLIN, 0};
    // poll returns 1 only when the descriptor is ready; a timeout (0) or any error, EINTR
    // included, is not retried and counts as not ended.
    const bool ended = ::poll(&watch, 1, timeoutMs) == 1;
    ::close(fd);
    return ended;
}

// ---- query limits, straight on the stand-in's query layer

struct LimitCase
{
    // One row of the limit table; name also becomes the test name through the INSTANTIATE lambda,
    // stopRequested is the starting value of the stop flag, and error is the exact message the
    // query must end with.
    const char* name;
    const char* sql;
    SimQueryLimits limits;
    bool stopRequested;
    std::string error;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

// One sample database for the query tests of a suite.
class SimDatabaseSuite : public testing::Test
{
protected:
    // gtest runs this once per test suite, so every suite that derives from this fixture creates
    // its own folder and sample database in turn through the one static pointer, and
    // TearDownTestSuite removes it again.
    static void SetUpTestSuite()
    {
        s_temp = new PrivateTempFolder;
        initSimDatabase(s_temp->path() / "db");
    }
    static void TearDownTestSuite()
    {
        delete s_temp;
        s_temp = nullptr;
    }
    static PrivateTempFolder* s_temp;
};
PrivateTempFolder* SimDatabaseSuite::s_temp = nullptr;

class SimQueryLimitTest : public SimDatabaseSuite, public testing::WithParamInterface<LimitCase>
{
};

// Each case lets exactly one limit trip: EndlessComputation has 200 ms beside 64 MiB (64u << 20),
// the size cases 600000 ms beside 1 MiB (1u << 20), StopRequest large values for both so only the
// flag ends it. HugeText joins 1..1000000: 5888896 digits plus 999999 commas are 6888895 bytes,
// well past 1048576.
const LimitCase kLimits[] = {
    {"EndlessComputation", kEndlessCount, {200, 64u << 20, nullptr}, false, simQueryTimeLimitText(200)},
    {"EndlessRows", kEndlessRows, {600000, 1u << 20, nullptr}, false, simQuerySizeLimitText(1u << 20)},
    {"HugeBlob", "SELECT zeroblob(1000000000)", {600000, 1u << 20, nullptr}, false, simQuerySizeLimitText(1u << 20)},
    {"HugeText",
     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000000) SELECT group_concat(x) FROM c",
     {600000, 1u << 20, nullptr},
     false,
     simQuerySizeLimitText(1u << 20)},
    {"StopRequest", kEndlessCount, {600000, 64u << 20, nullptr}, true, kSimQueryStoppedText},
};

TEST_P(SimQueryLimitTest, EndsTheQueryWithItsMessage)
{
    // For StopRequest the flag is already set before the query starts; the table's limits are
    // copied so their null stop pointer can be replaced by this local flag.
    std::atomic<bool> stop{GetParam().stopRequested};
    SimQueryLimits limits = GetParam().limits;
    limits.stop = &stop;
    const SimQueryResult result = runReadOnlyQuery(s_temp->path() / "db", GetParam().sql, limits);
    EXPECT_EQ(result.error, GetParam().error);
    // A query ended by a limit hands back no partial rows.
    EXPECT_TRUE(result.rows.empty());
}

INSTANTIATE_TEST_SUITE_P(All, SimQueryLimitTest, testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimDatabaseSuite, QueriesWithinTheLimitsAreAnsweredAsBefore)
{
    // 1000 small integer rows stay far below 1 MiB and 10000 ms, so no limit may trip and every
    // row must arrive.
    const SimQueryResult result = runReadOnlyQuery(s_temp->path() / "db",
                                                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                                   "WHERE x < 1000) SELECT x FROM c",
                                                   {10000, 1u << 20, nullptr});
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.rows.size(), 1000u);
}

// group_concat is the stand-in's own bounded one; it must still answer as SQLite's does.
struct ConcatCase
{
    // One group_concat case: the SQL and the expected first column of the first row.
    const char* name;
    const char* sql;
    SimValue value;
};

// NullSeparator expects the values joined with nothing between them; NoValue expects a default
// SimValue since every input is NULL; Grouped yields two rows, and only the first (g = 1, "a") is
// compared.
const ConcatCase kConcatenations[] = {
    {"Comma", "SELECT group_concat(x) FROM (SELECT 1 AS x UNION ALL SELECT 2 UNION ALL SELECT 3)",
     std::string("1,2,3")},
    {"Separator", "SELECT group_concat(x, ' - ') FROM (SELECT 'a' AS x UNION ALL SELECT 'b')", std::string("a - b")},
    {"NullSeparator", "SELECT group_concat(x, NULL) FROM (SELECT 'a' AS x UNION ALL SELECT 'b')", std::string("ab")},
    {"NullsSkipped", "SELECT group_concat(x) FROM (SELECT NULL AS x UNION ALL SELECT 'b' UNION ALL SELECT NULL)",
     std::string("b")},
    {"NoValue", "SELECT group_concat(x) FROM (SELECT NULL AS x)", SimValue{}},
    {"Grouped", "SELECT group_concat(x) FROM (SELECT 1 AS g, 'a' AS x UNION ALL SELECT 2, 'b') GROUP BY g ORDER BY g",
     std::string("a")},
};

class SimConcatenationTest : public SimDatabaseSuite, public testing::WithParamInterface<ConcatCase>
{
};

TEST_P(SimConcatenationTest, AnswersAsSqliteDoes)
{
    const SimQueryResult result = runReadOnlyQuery(s_temp->path() / "db", GetParam().sql, {10000, 1u << 20, nullptr});
    ASSERT_EQ(result.error, "");
    ASSERT_FALSE(result.rows.empty());
    // Only the first column of the first row is compared, which for Grouped is the first group.
    EXPECT_EQ(result.rows.front().front(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(All, SimConcatenationTest, testing::ValuesIn(kConcatenations),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the running stand-in

class SimRobustnessTest : public testing::Test
{
protected:
    // Each test gets a fresh database made by running the init command as a child process in its
    // own temporary folder.
    void SetUp() override { ASSERT_TRUE(initSimDatabaseFolder(m_database)); }
    void start(const std::vector<std::string>& options)
    {
        // Fixed pipe name and order 42, no launch arguments; ready() means the process printed
        // "READY KMR-ROBUST" as its first line.
        m_sim = std::make_unique<SimProcess>(m_database, "KMR-ROBUST", 42, std::vector<std::string>{}, options);
        ASSERT_TRUE(m_sim->ready());
    }
    // Sends one command and returns the answer text; a command that got no answer fails the test
    // with the client's error text but still returns.
    std::string send(const std::string& command, const std::string& parameters = {})
    {
        TIPCResult result;
        std::string answer = SendCommandOnce(command, m_sim->pipe(), parameters, result);
        EXPECT_TRUE(result.answered) << command << ": " << result.errorText;
        return answer;
    }
    std::string anyQuery(const std::string& sql, const fs::path& resultFile, const std::string& folder = {})
    {
        // The ANYQUERY parameters are four fields separated by \x08 bytes: database folder (the
        // test's own by default), SQL, "vds" and the result file path.
        return send("ANYQUERY", (folder.empty() ? m_database.string() : folder) + "\x08" + sql + "\x08" + "vds" +
                                    "\x08" + resultFile.string());
    }

    PrivateTempFolder m_temp;
    fs::path m_database = m_temp.path() / "db";
    std::unique_ptr<SimProcess> m_sim;
};

TEST_F(SimRobustnessTest, AnEndlessQueryIsAnsweredWithAnErrorAndServingGoesOn)
{
    start({"--query-ms", "300"});
    // The result file lies in the program temporary folder; the query must fail at 300 ms and
    // leave no file behind.
    const fs::path resultFile = programTempFolder() / "4711";
    EXPECT_EQ(anyQuery(kEndlessCount, resultFile), simQueryTimeLimitText(300));
    EXPECT_FALSE(fs::exists(resultFile));
    // A DBPATH answer (canonical folder plus "/") after the failed query shows the process is
    // still serving.
    EXPECT_EQ(send("DBPATH"), fs::canonical(m_database).string() + "/");
}

TEST_F(SimRobustnessTest, StopsPromptlyWhileAQueryRuns)
{
    // With a 600000 ms query limit only SIGTERM can end the query; the signal may reach the
    // process before or after the client's query starts, and the test expects a prompt end either
    // way.
    start({"--query-ms", "600000"});
    std::thread client([this] {
        TIPCResult result;
        (void)SendCommandOnce("ANYQUERY", m_sim->pipe(),
                              m_database.string() + "\x08" + kEndlessCount + "\x08" + "vds" + "\x08" +
                                  (programTempFolder() / "4712").string(),
                              result);
    });
    ::kill(m_sim->pid(), SIGTERM);
    EXPECT_TRUE(endsWithin(m_sim->pid(), 30000)) << "the stand-in ignores SIGTERM while a query runs";
    // terminate() reaps the already ended child; 0 means it exited normally after SIGTERM, whereas
    // death by the signal itself would give 128 + 15 = 143.
    EXPECT_EQ(m_sim->terminate(), 0);
    // Joined last: the client's call returns only once its connection has ended.
    client.join();
}

TEST_F(SimRobustnessTest, ResultFilesAreOnlyNewFiles)
{
    start({});
    // The stand-in's own discovery file, and a hard link in the temporary folder to a file elsewhere.
    const fs::path elsewhere = m_temp.path() / "precious.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the link is made.
    std::ofstream(elsewhere) << "precious";
    const fs::path hardLink = programTempFolder() / "998877";
    // A hard link shares the file's content, so any write through it would change precious.txt,
    // which the final check would catch.
    fs::create_hard_link(elsewhere, hardLink);
    const fs::path discovery = discoveryFilePath();
    const std::string discoveryBefore = readText(discovery);
    for (const fs::path& target : {discovery, hardLink}) {
        SCOPED_TRACE(target.string());
        const std::string answer = anyQuery("SELECT * FROM Setup", target);
        // rfind at position 0 checks that the answer starts with the refusal text.
        EXPECT_EQ(answer.rfind("Ergebnisdatei existiert bereits", 0), 0u) << answer;
    }
    EXPECT_EQ(readText(elsewhere), "precious");
    EXPECT_EQ(readText(discovery), discoveryBefore);
}

TEST_F(SimRobustnessTest, ParametersWithNulAreRefusedNotCutShort)
{
    start({});
    const fs::path resultFile = programTempFolder() / "5150";
    // A string holding one NUL byte; built with an explicit count because "\0" as a C string would
    // be empty.
    const std::string nul(1, '\0');
    const struct
    {
        const char* name;
        std::string command;
        std::string parameters;
    } cases[] = {
        {"database folder", "ANYQUERY",
         m_database.string() + nul + "/x" + "\x08" + "SELECT * FROM Setup" + "\x08" + "vds" + "\x08" +
             resultFile.string()},
        {"result file", "ANYQUERY",
         m_database.string() + "\x08" + "SELECT * FROM Setup" + "\x08" + "vds" + "\x08" + resultFile.string() + nul +
             ".x"},
        {"order ID", "SIMOPEN", "42" + nul + "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cut at the NUL, each value would be valid on its own (the order ID "42", the plain
        // result path), so a normal answer would show the parameter had been cut short instead of
        // refused.
        EXPECT_EQ(send(c.command, c.parameters), kSimNulParameterText);
    }
    // The result path cut at the NUL is exactly resultFile, so its absence shows the query did not
    // run on the shortened path.
    EXPECT_FALSE(fs::exists(resultFile));
}

// A raw client connection to the stand-in.
class RawClient
{
public:
    // Opens the pipe directly, without SendCommandOnce, so a test can send incomplete messages; a
    // failed open leaves kInvalidPipeHandle, which the tests check.
    explicit RawClient(const std::string& pipe) : m_handle(platform().openPipe(pipe).handle) {}
    ~RawClient()
    {
        if (m_handle != kInvalidPipeHandle)
            platform().closePipe(m_handle);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    [[nodiscard]] PipeHandle handle() const { return m_handle; }
    // Used with poll and recv, so the handle has to be a plain descriptor here.
    [[nodiscard]] int fd() const { return static_cast<int>(m_handle); }
    bool sendBytes(std::string_view bytes) { return platform().writePipe(m_handle, bytes.data(), bytes.size()).ok; }
    // Waits for something to read (or the end of the stream), at most timeoutMs.
    bool readable(int timeoutMs) const
    {
        pollfd watch{fd(), POLLIN, 0};
        // poll also reports 1 when the other end hangs up, even though only POLLIN was asked for,
        // so a closed stream counts as readable.
        return ::poll(&watch, 1, timeoutMs) == 1;
    }

private:
    PipeHandle m_handle;
};

TEST_F(SimRobustnessTest, ASilentClientDoesNotHoldUpTheOthers)
{
    // 600000 ms per message, so the silent client is never dropped while this test runs.
    start({"--message-ms", "600000"});
    RawClient silent(m_sim->pipe());
    ASSERT_NE(silent.handle(), kInvalidPipeHandle);
    ASSERT_TRUE(silent.sendBytes(std::string(3, '\0'))); // a message begun and never finished

    RawClient other(m_sim->pipe());
    ASSERT_NE(other.handle(), kInvalidPipeHandle);
    MessagePtr request = newMessage();
    request->Data().WriteString("COMMAND", "DBPATH");
    ASSERT_TRUE(writeMessage(other.handle(), *request).ok());
    // Up to 30 s for the answer to a second client while the first client's message stays
    // unfinished.
    ASSERT_TRUE(other.readable(30000)) << "the second client is not served while the first one is silent";
    const WireReadResult answer = readMessage(other.handle());
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.message->Data().ReadString("DATA"), fs::canonical(m_database).string() + "/");
}

TEST_F(SimRobustnessTest, AMessageThatTricklesInIsDroppedAtItsDeadline)
{
    // 400 ms per message: with about 100 ms between bytes the connection should end after roughly
    // four rounds; 300 rounds (at most about 30 s) bound the loop.
    start({"--message-ms", "400"});
    RawClient slow(m_sim->pipe());
    ASSERT_NE(slow.handle(), kInvalidPipeHandle);
    // One byte whenever the stand-in has stayed quiet for 100 ms: every single wait is short, the message
    // never completes. The stand-in must end the connection (the stream ends) within a bounded number of bytes.
    // A byte refused because the stand-in closed its end between two sends counts as dropped too.
    bool dropped = false;
    for (int sent = 0; sent < 300 && !dropped; ++sent) {
        // A refused write means the process has already closed its end.
        if (!slow.sendBytes(std::string(1, '\0'))) {
            dropped = true;
            break;
        }
        // Readable here can only be the stream's end, since an incomplete message gets no answer.
        dropped = slow.readable(100);
    }
    char byte = 0;
    EXPECT_TRUE(dropped);
    // Closed: the stream ends, or is reset when a byte arrived after the stand-in had closed its end.
    const ssize_t received = ::recv(slow.fd(), &byte, 1, MSG_DONTWAIT);
    const int error = errno;
    EXPECT_TRUE(received == 0 || (received < 0 && error == ECONNRESET))
        << "the connection is closed, not answered (recv " << received << ", errno " << error << ")";
}

// Runs the client loop in a thread on one end of a socketpair with a SimService in this process,
// so the closing marker's effect on serveSimClient can be read from its return value.
TEST(SimClientTest, TheClosingMarkerEndsTheClientAsAGoodbye)
{
    PrivateTempFolder temp;
    ASSERT_TRUE(initSimDatabaseFolder(temp.path() / "db"));
    SimService service(temp.path() / "db", 42, "KMR-X", 1);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::atomic<bool> stop{false};
    // Starts as failed, so a run that never returns closingMarker fails the check.
    SimClientEnd end = SimClientEnd::failed;
    std::thread server([&] { end = serveSimClient(service, ends[0], 30000, 100, stop); });

    MessagePtr request = newMessage();
    request->Data().WriteString("COMMAND", "SERVERPROCESS");
    ASSERT_TRUE(writeMessage(ends[1], *request).ok());
    const WireReadResult answer = readMessage(ends[1]);
    ASSERT_TRUE(answer.ok());
    // The SERVERPROCESS answer is the service's pipe name and the number passed to it, joined by
    // \x08.
    EXPECT_EQ(answer.message->Data().ReadString("DATA"), std::string("KMR-X\x08") + "1");
    ASSERT_TRUE(writeClosingMarker(ends[1]));
    // Joined before end is read, so the server thread's result is complete and visible here.
    server.join();
    EXPECT_EQ(end, SimClientEnd::closingMarker);
    ::close(ends[1]);
}

} // namespace
