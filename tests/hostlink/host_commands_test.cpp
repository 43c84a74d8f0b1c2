/*
 * Tests the client side of the host link. It reads the discovery file of pipe names, sends single
 * commands over a named pipe, retries requests, and picks a host instance by parent process or by
 * database path. Each test installs HostPlatform over the system platform, which fixes the parent
 * process id and maps Z: paths to a UNC name. FakeHost objects serve pipes with scripted answers.
 * The chosen pipe is process-wide state that the fixture clears before and after each test, and
 * ScopedWaits records every pause the code under test makes.
 */
#include "hostlink/host_commands.h"
#include "hostlink/pipe_host_support.h"
#include "support/scoped_waits.h"

#include "common/error.h"
#include "support/expect_throw.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pipetest;

namespace {

// A one-character string of the command separator, used to join a pipe name with a process id, or
// parameters with each other.
const std::string kSep(1, kCommandSeparator);

// A fixed parent process and paths that are mapped network drives where a test says so.
class HostPlatform : public ForwardingPlatform
{
public:
    // The default 4242 is the id that only KMR-2 reports in
    // PicksTheInstanceThatStartedThisProcess.
    std::uint32_t parentProcessId() override { return parent; }
    std::string fullPathName(std::string_view path) override
    {
        // With identityPaths set, a drive-letter path reaches universalName exactly as the test
        // wrote it.
        return identityPaths ? std::string(path) : ForwardingPlatform::fullPathName(path);
    }
    std::string universalName(std::string_view path) override
    {
        const std::string text(path);
        if (text.rfind("Z:\\", 0) == 0)
            return "\\\\FILESERVER\\kalmora\\" + text.substr(3);
        return text;
    }

    std::uint32_t parent = 4242;
    bool identityPaths = false;
};

class HostCommandsTest : public testing::Test
{
protected:
    // The current host pipe outlives a test, so clearing it on both sides keeps any test from
    // inheriting an earlier choice.
    void SetUp() override { setCurrentHostPipe(""); }
    void TearDown() override { setCurrentHostPipe(""); }

    void writeDiscovery(std::string_view content) { std::ofstream(discoveryFilePath(), std::ios::binary) << content; }

    PrivateTempFolder m_temp;
    HostPlatform m_platform;
    // Declared after m_platform, so it installs a fully built platform and is removed before that
    // platform is destroyed.
    ScopedPlatform m_installed{m_platform};
    ScopedWaits m_waits;
};

struct DiscoveryCase
{
    const char* label;
    std::optional<std::string> content; // nullopt: no file
    std::vector<std::string> lines;
    friend void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.label; }
};

// A missing file and an empty file both give no names, CRLF and LF both end a line, the last line
// needs no ending, and an empty line stays as an empty name.
const DiscoveryCase kDiscovery[] = {
    {"missing", std::nullopt, {}},
    {"empty", "", {}},
    {"twoCrLf", "KMR-1\r\nKMR-2\r\n", {"KMR-1", "KMR-2"}},
    {"twoLfNoFinalEnd", "KMR-1\nKMR-2", {"KMR-1", "KMR-2"}},
    {"emptyLineKept", "KMR-1\r\n\r\nKMR-3\r\n", {"KMR-1", "", "KMR-3"}},
};

class DiscoveryFileTest : public HostCommandsTest, public testing::WithParamInterface<DiscoveryCase>
{
};

TEST_P(DiscoveryFileTest, ReadsOnePipeNamePerLine)
{
    if (GetParam().content)
        writeDiscovery(*GetParam().content);
    EXPECT_EQ(ReadDiscoveryFile(), GetParam().lines);
    // Reading never pauses, not even when the file is missing.
    EXPECT_TRUE(m_waits.filePauses().empty());
}

INSTANTIATE_TEST_SUITE_P(All, DiscoveryFileTest, testing::ValuesIn(kDiscovery),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HostCommandsTest, DiscoveryFileLivesInTheProgramTemporaryFolder)
{
    EXPECT_EQ(discoveryFilePath().filename(), "KMR-EXCHANGELOCALSERVICE.TXT");
    // The file sits in a subfolder of the temporary folder, hence the two parent_path steps.
    EXPECT_EQ(discoveryFilePath().parent_path().parent_path(), m_temp.path());
}

TEST_F(HostCommandsTest, DiscoveryFileThatIsNoFileRaisesAtOnce)
{
    std::filesystem::create_directories(discoveryFilePath()); // exists, but is no file: waiting will not help
    EXPECT_THROW_MSG((void)ReadDiscoveryFile(), EKMError,
                     std::string("Cannot open file \"" + discoveryFilePath().string() + "\"."));
    EXPECT_TRUE(m_waits.filePauses().empty());
    EXPECT_THROW_MSG((void)HostRequest("DBPATH"), EKMError,
                     std::string("Cannot open file \"" + discoveryFilePath().string() +
                                 "\".")); // the read error reaches the caller of a command
}

TEST_F(HostCommandsTest, SendCommandOnceWritesTheCommandRequest)
{
    FakeHost host("KMR-A", FakeHost::answering([](const std::string&) { return "C:\\temp\\order.json"; }));
    TIPCResult result;
    // With empty parameters the answer text comes back whole; computerName "." and serverName show
    // the request went to the local pipe KMR-A.
    EXPECT_EQ(SendCommandOnce("GETJSON", "KMR-A", "", result), "C:\\temp\\order.json");
    EXPECT_TRUE(result.answered);
    EXPECT_EQ(result.errorText, "");
    EXPECT_EQ(result.computerName, ".");
    EXPECT_EQ(result.serverName, "KMR-A");

    const auto served = host.waitForRequests(1);
    EXPECT_EQ(served[0].raw.size(), 103u) << "the GETJSON request of the wire layout";
    EXPECT_EQ(served[0].raw.substr(0, 16), le64(0) + le64(87));
}

TEST_F(HostCommandsTest, ParametersTravelInDataAsUtf16)
{
    FakeHost host("KMR-A", [](const MessagePtr& request, int) {
        TStreamStorage& data = request->Data();
        // The host echoes DATA only when INDEX is -1 and SYNC is true, so one equality checks the
        // request's shape and the round trip of the separators and the non-ASCII byte.
        const bool shape = data.readInteger("INDEX") == -1 && data.readBoolean("SYNC") == true;
        return dataAnswer(shape ? data.ReadString("DATA") : "bad request");
    });
    const std::string parameters = "C:\\Daten\\" + kSep + "SELECT * FROM Auftr\xe4ge" + kSep + "vds";
    TIPCResult result;
    EXPECT_EQ(SendCommandOnce("ANYQUERY", "KMR-A", parameters, result), parameters);
}

TEST_F(HostCommandsTest, SendCommandOnceReportsTheClientError)
{
    TIPCResult result;
    // No host serves KMR-NONE: the result is empty, not answered, and carries the error text from
    // waiting for the pipe.
    EXPECT_EQ(SendCommandOnce("DBPATH", "KMR-NONE", "", result), "");
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.errorText, "WaitNamedPipe failed while wating for the pipe");
    EXPECT_EQ(result.serverName, "KMR-NONE");
}

TEST_F(HostCommandsTest, IncompleteAnswerGivesNoText)
{
    FakeHost host("KMR-A", [](const MessagePtr&, int) {
        ScriptedAnswer answer = dataAnswer("C:\\temp\\order.json");
        answer.bytes.resize(answer.bytes.size() - 4); // the path loses its end
        // The host closes after the cut answer, so the client's read fails instead of waiting, and
        // nothing partial is returned.
        answer.hangUp = true;
        return answer;
    });
    TIPCResult result;
    EXPECT_EQ(SendCommandOnce("GETJSON", "KMR-A", "", result), "");
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.errorText, "ReadFile failed while reading message data");
}

TEST_F(HostCommandsTest, HostRequestWithoutKalmoraTriesThreeTimes)
{
    EXPECT_EQ(HostRequest("DBPATH"), "");
    EXPECT_EQ(m_waits.hostPauses(), (std::vector<long long>{50, 50, 50})) << "the pause also follows the last failure";
}

TEST_F(HostCommandsTest, HostRequestUsesTheFirstDiscoveryLineWithoutChangingTheChoice)
{
    FakeHost first("KMR-1", FakeHost::answering([](const std::string&) { return "/db/one/"; }));
    FakeHost second("KMR-2", FakeHost::answering([](const std::string&) { return "/db/two/"; }));
    writeDiscovery("KMR-1\r\nKMR-2\r\n");
    EXPECT_EQ(HostRequest("DBPATH"), "/db/one/");
    // Without a current pipe the first discovery line is used but not stored; once KMR-2 is set it
    // gets the request, and no pauses occur because both hosts answer first time.
    EXPECT_EQ(currentHostPipe(), "");
    setCurrentHostPipe("KMR-2");
    EXPECT_EQ(HostRequest("DBPATH"), "/db/two/");
    EXPECT_TRUE(m_waits.hostPauses().empty());
}

TEST_F(HostCommandsTest, HostRequestRetriesAfterAnIncompleteAnswer)
{
    FakeHost host("KMR-1", [](const MessagePtr&, int index) {
        // The first request gets only a cut answer and a hang-up, which counts as a failure: one
        // 50 ms pause, then the second request is answered, so the host saw two requests.
        if (index == 0)
            return ScriptedAnswer{le64(0), true};
        return dataAnswer("/db/one/");
    });
    setCurrentHostPipe("KMR-1");
    EXPECT_EQ(HostRequest("DBPATH"), "/db/one/");
    EXPECT_EQ(m_waits.hostPauses(), (std::vector<long long>{50}));
    EXPECT_EQ(host.waitForRequests(2).size(), 2u);
}

TEST_F(HostCommandsTest, AnswerWithoutDataIsEmptyAndNotRetried)
{
    // An answer of two zero values counts as complete, so the empty text is returned at once with
    // no pause and no retry.
    FakeHost host("KMR-1", [](const MessagePtr&, int) { return ScriptedAnswer{le64(0) + le64(0)}; });
    setCurrentHostPipe("KMR-1");
    EXPECT_EQ(HostRequest("GETJSON"), "");
    EXPECT_TRUE(m_waits.hostPauses().empty());
}

// --- choice of the Kalmora instance by parent process ---

class ParentProcessTest : public HostCommandsTest
{
protected:
    // An instance that answers "SERVERPROCESS" with the text and "DBPATH" with its own name.
    static FakeHost::Script instance(std::string serverProcess, std::string name)
    {
        // Copies are captured because the script outlives this call.
        return FakeHost::answering([serverProcess, name](const std::string& command) {
            return command == "SERVERPROCESS" ? serverProcess : "/db/" + name + "/";
        });
    }
};

TEST_F(ParentProcessTest, PicksTheInstanceThatStartedThisProcess)
{
    // KMR-2 reports 4242, the parent HostPlatform gives, so it is both returned and stored as the
    // current pipe.
    FakeHost first("KMR-1", instance("KMR-1" + kSep + "1111", "one"));
    FakeHost second("KMR-2", instance("KMR-2" + kSep + "4242", "two"));
    writeDiscovery("KMR-1\r\nKMR-2\r\n");
    EXPECT_EQ(FindHostByParentProcess(), "KMR-2");
    EXPECT_EQ(currentHostPipe(), "KMR-2");
    EXPECT_EQ(HostRequest("DBPATH"), "/db/two/") << "later commands go to the chosen instance";
}

struct NoMatchCase
{
    const char* label;
    std::string answer;
    friend void PrintTo(const NoMatchCase& c, std::ostream* out) { *out << c.label; }
};

// The id is compared as exact text in exactly two parts, so each of these misses 4242, while KMR-1
// reports 1111.
const NoMatchCase kNoMatch[] = {
    {"trailingSeparatorOnly", "KMR-2" + std::string(1, kCommandSeparator)},
    {"leadingZeros", "KMR-2" + std::string(1, kCommandSeparator) + "04242"},
    {"threeParts", "KMR-2" + std::string(1, kCommandSeparator) + "4242" + std::string(1, kCommandSeparator) + "x"},
    {"blankAroundId", "KMR-2" + std::string(1, kCommandSeparator) + " 4242"},
};

class ParentNoMatchTest : public ParentProcessTest, public testing::WithParamInterface<NoMatchCase>
{
};

TEST_P(ParentNoMatchTest, MatchesNothing)
{
    FakeHost first("KMR-1", instance("KMR-1" + kSep + "1111", "one"));
    FakeHost second("KMR-2", instance(GetParam().answer, "two"));
    writeDiscovery("KMR-1\r\nKMR-2\r\n");
    // A prior choice is set to show that a failed search leaves it in place.
    setCurrentHostPipe("KMR-OLD");
    EXPECT_EQ(FindHostByParentProcess(), "");
    EXPECT_EQ(currentHostPipe(), "KMR-OLD") << "a failed choice keeps the previous one";
}

INSTANTIATE_TEST_SUITE_P(All, ParentNoMatchTest, testing::ValuesIn(kNoMatch),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ParentProcessTest, TrailingSeparatorAnswerCountsAsOneAnswer)
{
    // One instance whose answer ends with the separator: the fallback finds no two parts and chooses nothing.
    FakeHost only("KMR-2", instance("KMR-2" + kSep, "two"));
    writeDiscovery("KMR-DEAD\r\nKMR-2\r\n");
    EXPECT_EQ(FindHostByParentProcess(), "");
    EXPECT_EQ(currentHostPipe(), "");
}

TEST_F(ParentProcessTest, StartedFromTheShellTakesThePipeNameThatTheOnlyInstanceReports)
{
    // Nobody reports the parent, but exactly one instance answers, so the pipe name it reports is
    // adopted.
    FakeHost only("KMR-2", instance("KMR-2" + kSep + "1111", "two"));
    writeDiscovery("KMR-DEAD\r\nKMR-2\r\n");
    EXPECT_EQ(FindHostByParentProcess(), "KMR-2");
    EXPECT_EQ(currentHostPipe(), "KMR-2");
    EXPECT_EQ(m_waits.hostPauses().size(), 3u) << "the default route (the dead first line) was tried first";
}

TEST_F(ParentProcessTest, StartedFromTheShellKeepsAWorkingDefaultRoute)
{
    // The first line KMR-1 answers, so the reported other name is not taken, nothing is chosen,
    // and requests still reach KMR-1.
    FakeHost only("KMR-1", instance("KMR-REPORTED" + kSep + "1111", "one"));
    writeDiscovery("KMR-1\r\n");
    EXPECT_EQ(FindHostByParentProcess(), "");
    EXPECT_EQ(currentHostPipe(), "");
    EXPECT_EQ(HostRequest("DBPATH"), "/db/one/");
}

TEST_F(ParentProcessTest, TwoOtherInstancesGiveNoChoice)
{
    // Neither instance reports 4242 and more than one answers, so there is no single instance to
    // fall back on.
    FakeHost first("KMR-1", instance("KMR-1" + kSep + "1111", "one"));
    FakeHost second("KMR-2", instance("KMR-2" + kSep + "2222", "two"));
    writeDiscovery("KMR-1\r\nKMR-2\r\n");
    EXPECT_EQ(FindHostByParentProcess(), "");
    EXPECT_EQ(currentHostPipe(), "");
}

TEST_F(ParentProcessTest, UnknownParentAsksNobody)
{
    FakeHost first("KMR-1", instance("KMR-1" + kSep + "0", "one"));
    writeDiscovery("KMR-1\r\n");
    // Parent id 0 counts as unknown; stopping the host before reading its request list makes that
    // list final.
    m_platform.parent = 0;
    EXPECT_EQ(FindHostByParentProcess(), "");
    first.stop();
    EXPECT_TRUE(first.requests().empty());
}

TEST_F(ParentProcessTest, ReportedPipeNameCannotLeaveThePipesFolder)
{
    // The reported name is returned and stored unchanged; a command sent to it ends with the
    // CreateFile error text and an empty answer.
    FakeHost only("KMR-2", instance("../../escape" + kSep + "1111", "two"));
    writeDiscovery("KMR-DEAD\r\nKMR-2\r\n");
    EXPECT_EQ(FindHostByParentProcess(), "../../escape");
    TIPCResult result;
    EXPECT_EQ(SendCommandOnce("DBPATH", currentHostPipe(), "", result), "");
    EXPECT_EQ(result.errorText, "CreateFile failed while creating new pipe handle");
}

// --- choice of the Kalmora instance by database path ---

TEST_F(HostCommandsTest, DatabasePathMatchesAfterNormalisation)
{
    FakeHost first("KMR-1", FakeHost::answering([](const std::string&) { return "/daten/Firma A/"; }));
    FakeHost second("KMR-2", FakeHost::answering([](const std::string&) { return "/DATEN/firma \xc4rger/"; }));
    writeDiscovery("KMR-1\r\nKMR-2\r\n");
    // Normalisation resolves "x/.." and ignores letter case, also for the non-ASCII letter, so
    // only KMR-2's path equals the request.
    EXPECT_EQ(FindHostByDatabasePath("/daten/x/../Firma \xe4rger/"), "KMR-2");
    EXPECT_EQ(currentHostPipe(), "KMR-2");
}

TEST_F(HostCommandsTest, DatabasePathOnAMappedDriveMatchesItsUncName)
{
    m_platform.identityPaths = true;
    FakeHost first("KMR-1", FakeHost::answering([](const std::string&) { return "C:\\Kalmora\\"; }));
    FakeHost second("KMR-2",
                    FakeHost::answering([](const std::string&) { return "\\\\FILESERVER\\KALMORA\\Daten\\"; }));
    writeDiscovery("KMR-1\r\nKMR-2\r\n");
    EXPECT_EQ(FindHostByDatabasePath("Z:\\Daten\\"), "KMR-2");
}

TEST_F(HostCommandsTest, NoMatchingDatabaseKeepsThePreviousChoice)
{
    FakeHost first("KMR-1", FakeHost::answering([](const std::string&) { return "/daten/a/"; }));
    writeDiscovery("KMR-DEAD\r\nKMR-1\r\n");
    setCurrentHostPipe("KMR-OLD");
    EXPECT_EQ(FindHostByDatabasePath("/daten/b/"), "");
    EXPECT_EQ(currentHostPipe(), "KMR-OLD");
    // Only the trailing separator differs, and that is enough to miss; a dead line is tried once
    // here, unlike HostRequest's three attempts.
    EXPECT_EQ(FindHostByDatabasePath("/daten/a"), "") << "the comparison is exact after normalisation";
    EXPECT_TRUE(m_waits.hostPauses().empty()) << "a dead line is tried once, without pauses";
}

TEST_F(HostCommandsTest, EmptyDatabasePathNeverMatchesADeadInstance)
{
    writeDiscovery("KMR-DEAD\r\n");
    // A failed request yields "", so an empty path must not count as equal to it.
    EXPECT_EQ(FindHostByDatabasePath(""), "");
    EXPECT_EQ(currentHostPipe(), "");
}

TEST_F(HostCommandsTest, ExpandingToTheUniversalFormKeepsTheLetterCase)
{
    m_platform.identityPaths = true;
    EXPECT_EQ(expandToUniversalPath("Z:\\Daten\\"), "\\\\FILESERVER\\kalmora\\Daten\\");
    // Expansion keeps the letter case, and normalisation then lowers the whole path.
    EXPECT_EQ(normaliseDatabasePath("Z:\\Daten\\"), "\\\\fileserver\\kalmora\\daten\\");
}

} // namespace
