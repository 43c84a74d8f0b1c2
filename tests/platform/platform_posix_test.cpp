/*
 * Tests the POSIX side of the platform layer. Named pipes are Unix domain sockets in a private
 * pipes folder below the program's temporary folder, and socket failures come back as the
 * platform's error codes. SyscallInjectionTest swaps the table of system calls so that recv, send
 * and poll can fail on demand. The last tests check process ids, path expansion and read-only file
 * mapping.
 */
#include "common/posix_syscalls.h"
#include "platform/pipe_test_support.h"
#include "platform/platform.h"

#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

IPlatform& os()
{
    return systemPlatform();
}

class PosixPipeTest : public testing::Test
{
protected:
    PrivateTempFolder m_temp;
};

// Opens a client end or fails the test.
PipeHandle mustOpen(std::string_view name)
{
    // A failed open is recorded with its error code, but the test goes on with the
    // kInvalidPipeHandle it gets back.
    PipeOpenResult r = os().openPipe(name);
    EXPECT_NE(r.handle, kInvalidPipeHandle) << "error " << r.error;
    return r.handle;
}

PipeHandle mustAccept(PipeHandle listener)
{
    PipeOpenResult r = acceptPipe(listener, 5000);
    EXPECT_NE(r.handle, kInvalidPipeHandle) << "error " << r.error;
    return r.handle;
}

struct NameCase
{
    const char* label;
    std::string name;
    bool valid;
    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }
};

// The nul row is built with an explicit length of three so the embedded zero byte stays in the
// name. Empty names, "." and names with a slash, a backslash or two dots in a row are refused.
const NameCase kNames[] = {
    {"plain", "KMR-EXCHANGELOCALSERVICE", true},
    {"dotted", "pipe.1", true},
    {"empty", "", false},
    {"dot", ".", false},
    {"parent", "..", false},
    {"parentInside", "a..b", false},
    {"slash", "a/b", false},
    {"escape", "../../etc/passwd", false},
    {"absolute", "/tmp/x", false},
    {"backslash", "a\\b", false},
    {"nul", std::string("a\0b", 3), false},
};

class PipeNameTest : public testing::TestWithParam<NameCase>
{
};

TEST_P(PipeNameTest, ValidatesBeforeTheFileSystem)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(isValidSocketPipeName(c.name), c.valid);
    if (!c.valid) {
        // Each refused name gets the invalid-name code from opening, waiting and listening alike.
        PrivateTempFolder temp;
        EXPECT_EQ(os().openPipe(c.name).error, kErrorInvalidName);
        EXPECT_EQ(os().waitPipe(c.name, 10), kErrorInvalidName);
        EXPECT_EQ(listenPipe(c.name, 1).error, kErrorInvalidName);
    }
}

INSTANTIATE_TEST_SUITE_P(All, PipeNameTest, testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PosixPipeTest, NoServerIsFileNotFoundAtOnce)
{
    EXPECT_EQ(os().openPipe("nobody").error, kErrorFileNotFound);
    // With no socket file the wait returns at once instead of using its 60-second limit.
    EXPECT_EQ(os().waitPipe("nobody", 60000), kErrorFileNotFound);
}

TEST_F(PosixPipeTest, StaleSocketIsFileNotFoundAndIsReplacedByANewServer)
{
    // A socket file without a listener, as a crashed server leaves it.
    const std::filesystem::path folder = programTempFolder() / "pipes";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "stale").string();
    // bind creates the socket file, but nothing listens on it. Closing the descriptor leaves the
    // file behind.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);

    EXPECT_EQ(os().openPipe("stale").error, kErrorFileNotFound);
    EXPECT_EQ(os().waitPipe("stale", 60000), kErrorFileNotFound);

    // A new server takes over the stale name instead of failing on the existing file.
    PipeOpenResult listener = listenPipe("stale", 1);
    ASSERT_NE(listener.handle, kInvalidPipeHandle);
    PipeHandle client = mustOpen("stale");
    os().closePipe(client);
    closeListener(listener.handle);
    EXPECT_FALSE(std::filesystem::exists(path)) << "closing the listener removes the socket";
}

TEST_F(PosixPipeTest, SecondServerOfTheSameNameIsRefused)
{
    PipeOpenResult first = listenPipe("twice", 1);
    ASSERT_NE(first.handle, kInvalidPipeHandle);
    // Unlike a stale file, a socket with a live listener is not replaced; the second server gets
    // the access-denied code.
    EXPECT_EQ(listenPipe("twice", 1).error, kErrorAccessDenied);
    closeListener(first.handle);
}

TEST_F(PosixPipeTest, PipesFolderIsPrivate)
{
    PipeOpenResult listener = listenPipe("private", 1);
    ASSERT_NE(listener.handle, kInvalidPipeHandle);
    struct stat info
    {
    };
    ASSERT_EQ(::stat((programTempFolder() / "pipes").c_str(), &info), 0);
    // Only the owner may read, write or enter the pipes folder; all group and other bits must be
    // clear.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    closeListener(listener.handle);
}

TEST_F(PosixPipeTest, BytesTravelBothWaysAndAClosedPeerIsReported)
{
    PipeOpenResult listener = listenPipe("echo", 1);
    ASSERT_NE(listener.handle, kInvalidPipeHandle);
    PipeHandle client = mustOpen("echo");
    PipeHandle server = mustAccept(listener.handle);

    ASSERT_TRUE(os().writePipe(client, "ping", 4).ok);
    char buffer[16] = {};
    PipeIoResult got = os().readPipe(server, buffer, sizeof(buffer));
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(std::string(buffer, got.bytes), "ping");
    ASSERT_TRUE(os().writePipe(server, "pong", 4).ok);
    got = os().readPipe(client, buffer, 4);
    EXPECT_EQ(std::string(buffer, got.bytes), "pong");

    os().closePipe(server);
    // After the server end closes, a read on the client ends with the broken-pipe code rather than
    // a zero-byte success.
    PipeIoResult eof = os().readPipe(client, buffer, sizeof(buffer));
    EXPECT_FALSE(eof.ok);
    EXPECT_EQ(eof.error, kErrorBrokenPipe);
    // Writing to a closed peer reports instead of raising SIGPIPE (which would end the test binary).
    PipeIoResult written{true, 0, 0};
    // Up to four writes are allowed because the first may still be taken by the socket before the
    // closed peer shows. The loop stops at the first failure.
    for (int i = 0; i < 4 && written.ok; ++i)
        written = os().writePipe(client, "x", 1);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, kErrorNoData);
    os().closePipe(client);
    closeListener(listener.handle);
}

TEST_F(PosixPipeTest, FullBacklogIsBusyAndTheWaitHandsOverOneConnection)
{
    PipeOpenResult listener = listenPipe("busy", 0);
    ASSERT_NE(listener.handle, kInvalidPipeHandle);
    PipeHandle filler = mustOpen("busy"); // fills the backlog of a listener that does not accept
    EXPECT_EQ(os().openPipe("busy").error, kErrorPipeBusy);
    // A busy pipe: the wait ends when its time is used up and leaves the decision to the caller.
    EXPECT_EQ(os().waitPipe("busy", 1), kErrorSuccess);
    EXPECT_EQ(os().openPipe("busy").error, kErrorPipeBusy);

    // Accepting the filler frees the backlog slot.
    PipeHandle first = mustAccept(listener.handle);
    // Now an instance is free: the wait's probing connection is the one that the next open returns.
    EXPECT_EQ(os().waitPipe("busy", 5000), kErrorSuccess);
    PipeHandle client = mustOpen("busy");
    PipeHandle second = mustAccept(listener.handle);
    // Zero timeout returns at once. kWaitTimeout shows that the wait's probe and the open did not
    // leave two connections.
    EXPECT_EQ(acceptPipe(listener.handle, 0).error, kWaitTimeout) << "no stray connection";
    ASSERT_TRUE(os().writePipe(client, "!", 1).ok);
    char c = 0;
    EXPECT_TRUE(os().readPipe(second, &c, 1).ok);
    EXPECT_EQ(c, '!');

    for (PipeHandle h : {filler, first, client, second})
        os().closePipe(h);
    closeListener(listener.handle);
}

TEST_F(PosixPipeTest, AcceptWithoutClientTimesOut)
{
    PipeOpenResult listener = listenPipe("quiet", 1);
    ASSERT_NE(listener.handle, kInvalidPipeHandle);
    EXPECT_EQ(acceptPipe(listener.handle, 0).error, kWaitTimeout);
    closeListener(listener.handle);
}

TEST_F(PosixPipeTest, OverlongSocketPathIsRefused)
{
    // Two hundred characters make the socket path longer than sun_path can hold, so both ends
    // refuse with the file-name-too-long code.
    const std::string name(200, 'n');
    EXPECT_EQ(os().openPipe(name).error, kErrorFilenameTooLong);
    EXPECT_EQ(listenPipe(name, 1).error, kErrorFilenameTooLong);
}

TEST_F(PosixPipeTest, InvalidHandlesAreReported)
{
    char c = 0;
    EXPECT_EQ(os().readPipe(kInvalidPipeHandle, &c, 1).error, kErrorInvalidHandle);
    EXPECT_EQ(os().writePipe(kInvalidPipeHandle, &c, 1).error, kErrorInvalidHandle);
    EXPECT_EQ(acceptPipe(kInvalidPipeHandle, 0).error, kErrorInvalidHandle);
    os().closePipe(kInvalidPipeHandle);
    closeListener(kInvalidPipeHandle);
}

// --- injected system call failures ---

int g_interruptsLeft = 0;
// The real system calls, so the injected functions can forward to them once their failures are
// used up.
PosixSyscalls g_real;

// Fails with EINTR while g_interruptsLeft is positive, counting it down, then receives at most one
// byte per call.
ssize_t interruptedOneByteRecv(int fd, void* buffer, size_t size, int flags)
{
    if (g_interruptsLeft > 0) {
        --g_interruptsLeft;
        errno = EINTR;
        return -1;
    }
    return g_real.recv(fd, buffer, std::min<size_t>(size, 1), flags);
}

// Like the receive side: interrupts first, then at most one byte per send, so the caller has to
// loop.
ssize_t interruptedOneByteSend(int fd, const void* data, size_t size, int flags)
{
    if (g_interruptsLeft > 0) {
        --g_interruptsLeft;
        errno = EINTR;
        return -1;
    }
    return g_real.send(fd, data, std::min<size_t>(size, 1), flags);
}

ssize_t resetRecv(int, void*, size_t, int)
{
    errno = ECONNRESET;
    return -1;
}

// EAGAIN is what recv reports when the socket's receive time limit runs out.
ssize_t timedOutRecv(int, void*, size_t, int)
{
    errno = EAGAIN;
    return -1;
}

ssize_t brokenSend(int, const void*, size_t, int)
{
    errno = EPIPE;
    return -1;
}

int interruptedPoll(pollfd* fds, nfds_t count, int timeoutMs)
{
    if (g_interruptsLeft > 0) {
        --g_interruptsLeft;
        errno = EINTR;
        return -1;
    }
    return g_real.poll(fds, count, timeoutMs);
}

class SyscallInjectionTest : public PosixPipeTest
{
protected:
    // Connects a client end and a server end before any fake is installed, so setup itself uses
    // the real calls. m_table starts as a copy of the real table, and each test overrides only the
    // calls it needs.
    void SetUp() override
    {
        g_real = realPosixSyscalls();
        m_table = g_real;
        PipeOpenResult listener = listenPipe("inject", 1);
        ASSERT_NE(listener.handle, kInvalidPipeHandle);
        m_listener = listener.handle;
        m_client = mustOpen("inject");
        m_server = mustAccept(m_listener);
    }
    void TearDown() override
    {
        // The real table goes back first so that closing the handles is not affected by the fakes.
        setPosixSyscallsForTesting(nullptr);
        os().closePipe(m_client);
        os().closePipe(m_server);
        closeListener(m_listener);
    }
    void install() { setPosixSyscallsForTesting(&m_table); }

    PosixSyscalls m_table{};
    PipeHandle m_listener = kInvalidPipeHandle;
    PipeHandle m_client = kInvalidPipeHandle;
    PipeHandle m_server = kInvalidPipeHandle;
};

TEST_F(SyscallInjectionTest, InterruptedAndShortWritesAreCompleted)
{
    m_table.send = &interruptedOneByteSend;
    install();
    // Three interrupts, then seven one-byte sends. writePipe reports all seven bytes only if it
    // retries on EINTR and continues after each short send.
    g_interruptsLeft = 3;
    PipeIoResult written = os().writePipe(m_client, "message", 7);
    setPosixSyscallsForTesting(nullptr);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.bytes, 7u);
    char buffer[7] = {};
    std::size_t got = 0;
    // The server may receive the message in several pieces, so reads are summed until seven bytes
    // have arrived.
    while (got < 7)
        got += os().readPipe(m_server, buffer + got, 7 - got).bytes;
    EXPECT_EQ(std::string(buffer, 7), "message");
}

TEST_F(SyscallInjectionTest, InterruptedReadIsRetriedAndMayBeShort)
{
    ASSERT_TRUE(os().writePipe(m_server, "abc", 3).ok);
    m_table.recv = &interruptedOneByteRecv;
    install();
    // The two interrupts are retried inside readPipe, but the one-byte receive after them is
    // returned as it is. A read of three bytes therefore gives one byte and ok.
    g_interruptsLeft = 2;
    char buffer[3] = {};
    PipeIoResult got = os().readPipe(m_client, buffer, 3);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.bytes, 1u);
    EXPECT_EQ(buffer[0], 'a');
}

TEST_F(SyscallInjectionTest, ResetAndBrokenPipeBecomeWindowsCodes)
{
    m_table.recv = &resetRecv;
    m_table.send = &brokenSend;
    install();
    char c = 0;
    // ECONNRESET maps to kErrorBrokenPipe and EPIPE to kErrorNoData, the same codes a closed peer
    // produced above.
    EXPECT_EQ(os().readPipe(m_client, &c, 1).error, kErrorBrokenPipe);
    EXPECT_EQ(os().writePipe(m_client, &c, 1).error, kErrorNoData);
}

TEST_F(SyscallInjectionTest, ReceiveTimeLimitOfTheSocketIsATimeOut)
{
    m_table.recv = &timedOutRecv;
    install();
    char c = 0;
    EXPECT_EQ(os().readPipe(m_client, &c, 1).error, kWaitTimeout);
}

TEST_F(SyscallInjectionTest, InterruptedPollOfAcceptContinues)
{
    m_table.poll = &interruptedPoll;
    install();
    // acceptPipe with timeout zero must keep polling through both interrupts before it reports
    // kWaitTimeout. The counter reaching zero shows both were consumed.
    g_interruptsLeft = 2;
    EXPECT_EQ(acceptPipe(m_listener, 0).error, kWaitTimeout);
    EXPECT_EQ(g_interruptsLeft, 0);
}

// --- processes, paths and files ---

TEST(PosixProcessTest, ProcessIdsAreThoseOfTheSystem)
{
    EXPECT_EQ(os().currentProcessId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(os().parentProcessId(), static_cast<std::uint32_t>(::getppid()));
}

struct PathCase
{
    const char* label;
    std::string in;
    std::string out;
    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }
};

// Paths are normalized as text. Dot and dot-dot parts and doubled separators go, while a trailing
// separator stays. Dot-dot above the root stays at the root, and bytes above 0x7F pass unchanged.
const PathCase kPaths[] = {
    {"plain", "/data/kalmora", "/data/kalmora"},
    {"trailingSeparatorKept", "/data/kalmora/", "/data/kalmora/"},
    {"parentRemoved", "/data/x/../kalmora/", "/data/kalmora/"},
    {"dotRemoved", "/data/./kalmora", "/data/kalmora"},
    {"doubleSeparator", "/data//kalmora", "/data/kalmora"},
    {"aboveRoot", "/../..", "/"},
    {"root", "/", "/"},
    {"empty", "", ""},
    {"latin1Kept", "/daten/Auftr\xe4ge/", "/daten/Auftr\xe4ge/"},
};

class FullPathTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(FullPathTest, ExpandsLikeGetFullPathName)
{
    EXPECT_EQ(os().fullPathName(GetParam().in), GetParam().out);
    EXPECT_EQ(os().universalName(GetParam().in), GetParam().in);
}

INSTANTIATE_TEST_SUITE_P(All, FullPathTest, testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PosixPathTest, RelativePathStartsAtTheWorkingFolder)
{
    const std::string cwd = std::filesystem::current_path().string();
    // When the working folder is the root the prefix is empty, so the expected value is "/db" and
    // not "//db".
    EXPECT_EQ(os().fullPathName("sub/../db"), (cwd == "/" ? "" : cwd) + "/db");
}

TEST_F(PosixPipeTest, MapsFilesReadOnly)
{
    const auto file = m_temp.path() / "data.vds";
    std::ofstream(file, std::ios::binary) << std::string("\x00\x01rows", 6);
    // Starts at 99 so the check below shows that the call set the error itself.
    std::uint32_t error = 99;
    MappedFile mapped = os().mapFileReadOnly(file, error);
    EXPECT_EQ(error, kErrorSuccess);
    ASSERT_TRUE(mapped.isOpen());
    EXPECT_EQ(mapped.bytes(), std::string_view("\x00\x01rows", 6));

    // Moving transfers the mapping: the source reports not open and the target keeps all six
    // bytes.
    MappedFile moved = std::move(mapped);
    EXPECT_FALSE(mapped.isOpen());
    EXPECT_EQ(moved.bytes().size(), 6u);

    const auto empty = m_temp.path() / "empty.vds";
    std::ofstream(empty, std::ios::binary).flush();
    // A zero-length file is reported open with an empty view, not as a failure.
    MappedFile none = os().mapFileReadOnly(empty, error);
    EXPECT_TRUE(none.isOpen());
    EXPECT_TRUE(none.bytes().empty());

    EXPECT_FALSE(os().mapFileReadOnly(m_temp.path() / "missing.vds", error).isOpen());
    EXPECT_EQ(error, kErrorFileNotFound);
    // Mapping a folder fails with the access-denied code, while a missing file fails with the
    // file-not-found code.
    EXPECT_FALSE(os().mapFileReadOnly(m_temp.path(), error).isOpen());
    EXPECT_EQ(error, kErrorAccessDenied);
}

} // namespace
