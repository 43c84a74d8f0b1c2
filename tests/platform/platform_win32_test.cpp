// The Win32 platform against real named pipes: a server written straight against the API, and the platform's
// own listener; paths and file mapping through the Windows calls.

#include "platform/pipe_test_support.h"
#include "platform/platform.h"
#include "platform/raw_pipe_server_win32.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using pipetest::RawPipeServer;
using pipetest::uniquePipeName;

namespace {

// Shorthand used by every test for the platform object that systemPlatform() returns.
IPlatform& os()
{
    return systemPlatform();
}

// Reads exactly size bytes through the platform; what arrived when the pipe failed first.
std::string readCount(PipeHandle pipe, std::size_t size, PipeIoResult& last)
{
    // Collects the counted bytes across as many reads as the platform needs; when size is 0 the
    // loop never runs and last keeps whatever the caller left in it.
    std::string all;
    std::vector<char> buffer(size);
    while (all.size() < size) {
        // Asking only for size - all.size() keeps the read from taking bytes that follow the
        // counted block. For example, with size 10 and 6 bytes already in, at most 4 more are
        // requested.
        last = os().readPipe(pipe, buffer.data(), size - all.size());
        // On a failed read, last carries the error and the caller gets the partial string, so a
        // test can see both how far the data came and why it stopped.
        if (!last.ok)
            break;
        all.append(buffer.data(), last.bytes);
    }
    return all;
}

// Builds a fixed byte pattern for comparing transfers. i*7 alone would repeat every 256 bytes, and
// the i/251 term shifts each later copy. For example, i = 300 gives (2100 + 1) & 0xFF = 53.
std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST(Win32PipeClient, ExchangesBytesWithAWin32ServerAndSeesItsClose)
{
    // More than one pipe buffer each way, so the writes and reads go in pieces.
    const std::string request = patternBytes(200000);
    std::string received;
    const std::string name = uniquePipeName("echo");
    // The handler reads the whole request before answering, so the client's write must finish
    // first. It answers with the bytes reversed, which checks their order as well as their
    // content.
    RawPipeServer server(name, [&](HANDLE pipe) {
        // Sized up front because readAll writes straight into received.data().
        received.resize(request.size());
        if (pipetest::readAll(pipe, received.data(), static_cast<DWORD>(received.size())))
            pipetest::writeAll(pipe, std::string(received.rbegin(), received.rend()));
    });

    PipeOpenResult opened = os().openPipe(name);
    ASSERT_NE(opened.handle, kInvalidPipeHandle) << "error " << opened.error;
    // A single writePipe call must report all 200000 bytes, so the platform itself has to loop
    // over the partial writes a 65536-byte pipe buffer forces.
    PipeIoResult written = os().writePipe(opened.handle, request.data(), request.size());
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.bytes, request.size());
    PipeIoResult last;
    const std::string answer = readCount(opened.handle, request.size(), last);
    EXPECT_EQ(answer, std::string(request.rbegin(), request.rend()));

    // The server closes its end after the answer.
    char byte = 0;
    // The server thread closes its handle once the handler returns, without disconnecting. The
    // next read must therefore fail with zero bytes and the broken-pipe code.
    PipeIoResult afterClose = os().readPipe(opened.handle, &byte, 1);
    EXPECT_FALSE(afterClose.ok);
    EXPECT_EQ(afterClose.bytes, 0u);
    EXPECT_EQ(afterClose.error, kErrorBrokenPipe);
    // A write toward a closed server end reports the no-data code, not broken pipe.
    PipeIoResult writeAfterClose = os().writePipe(opened.handle, "x", 1);
    EXPECT_FALSE(writeAfterClose.ok);
    EXPECT_EQ(writeAfterClose.error, kErrorNoData);
    os().closePipe(opened.handle);
    // received is filled on the server thread; it is checked only after the reversed answer
    // arrived, which the handler sends once its read is complete.
    EXPECT_EQ(received, request);
}

TEST(Win32PipeClient, ReadsAMessageModePipeInPiecesInByteMode)
{
    const std::string message = patternBytes(1000);
    const std::string name = uniquePipeName("message");
    RawPipeServer server(
        name,
        [&](HANDLE pipe) {
            pipetest::writeAll(pipe, message);
            char ignored = 0;
            pipetest::readAll(pipe, &ignored, 1); // until the client closes
        },
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);

    PipeOpenResult opened = os().openPipe(name);
    ASSERT_NE(opened.handle, kInvalidPipeHandle) << "error " << opened.error;
    std::string all;
    char buffer[100];
    while (all.size() < message.size()) {
        PipeIoResult piece = os().readPipe(opened.handle, buffer, sizeof buffer);
        ASSERT_TRUE(piece.ok) << "error " << piece.error << " after " << all.size() << " bytes";
        all.append(buffer, piece.bytes);
    }
    EXPECT_EQ(all, message);
    os().closePipe(opened.handle);
}

TEST(Win32PipeClient, NoServerIsFileNotFoundForOpenAndWait)
{
    const std::string name = uniquePipeName("nobody");
    // Each field is checked on its own call; neither call leaves a handle behind.
    EXPECT_EQ(os().openPipe(name).error, kErrorFileNotFound);
    EXPECT_EQ(os().openPipe(name).handle, kInvalidPipeHandle);
    EXPECT_EQ(os().waitPipe(name, 5000), kErrorFileNotFound) << "returns at once without a server";
}

TEST(Win32PipeClient, NamesThatWouldLeaveThePipesAreRefusedBeforeTheSystem)
{
    // Windows resolves "." and ".." parts (also behind "/") before it opens the path: "\\.\pipe\..\C:\x" is a file.
    for (const std::string& name : {std::string(), std::string("a\0b", 3), std::string(1, '\0'), std::string(".."),
                                    std::string("."), std::string("..\\C:\\x"), std::string("../../etc"),
                                    std::string("a/../b"), std::string("a\\.\\b"), std::string("a/..")}) {
        // All three entry points must reject every name in the list the same way: the empty name,
        // an embedded NUL, lone dot parts, and dot parts behind either separator.
        EXPECT_EQ(os().openPipe(name).error, kErrorInvalidName) << name;
        EXPECT_EQ(os().waitPipe(name, 1), kErrorInvalidName) << name;
        EXPECT_EQ(listenPipe(name, 1).error, kErrorInvalidName) << name;
    }
}

TEST(Win32PipeClient, NamesThatNoSocketFileCouldHaveAreWindowsPipeNames)
{
    // "/", "\" and dots inside a part only matter for socket files in a folder; a Windows pipe name may hold them.
    for (const std::string part : {"a/b", "a\\b", "x..y", "..y", "y..", ".hidden", "Kalmora 2024/Mandant 1"}) {
        // The odd part is appended to a per-process name, so a slash or backslash lands inside the
        // pipe namespace rather than in a folder.
        const std::string name = uniquePipeName("odd") + part;
        PipeOpenResult listener = listenPipe(name, 1);
        ASSERT_NE(listener.handle, kInvalidPipeHandle) << name << ": error " << listener.error;
        // The listener already holds a free instance, so the wait succeeds at once.
        EXPECT_EQ(os().waitPipe(name, 1000), kErrorSuccess) << name;
        PipeOpenResult client = os().openPipe(name);
        ASSERT_NE(client.handle, kInvalidPipeHandle) << name << ": error " << client.error;
        // The client opened before this accept, so the accept finds the connection already made.
        PipeOpenResult served = acceptPipe(listener.handle, 5000);
        ASSERT_NE(served.handle, kInvalidPipeHandle) << name << ": error " << served.error;
        ASSERT_TRUE(os().writePipe(client.handle, "ping", 4).ok) << name;
        PipeIoResult last;
        EXPECT_EQ(readCount(served.handle, 4, last), "ping") << name;
        os().closePipe(client.handle);
        os().closePipe(served.handle);
        // Every handle is closed per name, so each iteration starts with no instance left over.
        closeListener(listener.handle);
    }
}

TEST(Win32PipeClient, BusyInstanceIsPipeBusyAndTheWaitTimesOut)
{
    const std::string name = uniquePipeName("busy");
    RawPipeServer server(name, [](HANDLE pipe) {
        char ignored = 0;
        pipetest::readAll(pipe, &ignored, 1); // holds the only instance until its client closes
    });
    PipeOpenResult first = os().openPipe(name);
    ASSERT_NE(first.handle, kInvalidPipeHandle) << "error " << first.error;

    // The server offers a single instance and the first client holds it, so a second open is
    // refused as busy rather than not found.
    PipeOpenResult second = os().openPipe(name);
    EXPECT_EQ(second.handle, kInvalidPipeHandle);
    EXPECT_EQ(second.error, kErrorPipeBusy);
    // The wait runs its full 1 ms and ends with the semaphore-timeout code, because the instance
    // never becomes free.
    EXPECT_EQ(os().waitPipe(name, 1), kErrorSemTimeout);
    os().closePipe(first.handle);
}

TEST(Win32PipeListener, AcceptsClientsOneAfterTheOtherWithoutAGap)
{
    const std::string name = uniquePipeName("listener");
    PipeOpenResult listener = listenPipe(name, 1);
    ASSERT_NE(listener.handle, kInvalidPipeHandle) << "error " << listener.error;
    // A timeout of 0 checks once and returns the wait-timeout code instead of blocking.
    EXPECT_EQ(acceptPipe(listener.handle, 0).error, kWaitTimeout) << "no client yet";

    PipeOpenResult client = os().openPipe(name);
    ASSERT_NE(client.handle, kInvalidPipeHandle) << "error " << client.error;
    PipeOpenResult served = acceptPipe(listener.handle, 5000);
    ASSERT_NE(served.handle, kInvalidPipeHandle) << "error " << served.error;
    // The next instance is ready as soon as a client was accepted.
    PipeOpenResult next = os().openPipe(name);
    EXPECT_NE(next.handle, kInvalidPipeHandle) << "error " << next.error;

    // The accepted end reads and writes in blocking byte mode.
    ASSERT_TRUE(os().writePipe(client.handle, "ping", 4).ok);
    PipeIoResult last;
    EXPECT_EQ(readCount(served.handle, 4, last), "ping");
    ASSERT_TRUE(os().writePipe(served.handle, "pong!", 5).ok);
    EXPECT_EQ(readCount(client.handle, 5, last), "pong!");

    os().closePipe(next.handle);
    os().closePipe(client.handle);
    os().closePipe(served.handle);
    closeListener(listener.handle);
    // Once the listener and every handle are closed, no instance of the name is left, so opening
    // gives not-found.
    EXPECT_EQ(os().openPipe(name).error, kErrorFileNotFound) << "the name is gone with the listener";
}

TEST(Win32PipeListener, AClientThatLeftBeforeTheAcceptIsHandedOverWithItsBytes)
{
    const std::string name = uniquePipeName("left");
    PipeOpenResult listener = listenPipe(name, 1);
    ASSERT_NE(listener.handle, kInvalidPipeHandle) << "error " << listener.error;
    PipeOpenResult client = os().openPipe(name);
    ASSERT_NE(client.handle, kInvalidPipeHandle) << "error " << client.error;
    // The bytes are written and the client closes before any accept. The accept must still hand
    // over the connection, together with the buffered bytes.
    ASSERT_TRUE(os().writePipe(client.handle, "last words", 10).ok);
    os().closePipe(client.handle);

    PipeOpenResult served = acceptPipe(listener.handle, 5000);
    ASSERT_NE(served.handle, kInvalidPipeHandle) << "error " << served.error;
    PipeIoResult last;
    EXPECT_EQ(readCount(served.handle, 10, last), "last words");
    char byte = 0;
    // After the buffered 10 bytes, the departed client shows as a broken pipe.
    PipeIoResult end = os().readPipe(served.handle, &byte, 1);
    EXPECT_FALSE(end.ok);
    EXPECT_EQ(end.error, kErrorBrokenPipe);
    os().closePipe(served.handle);
    closeListener(listener.handle);
}

TEST(Win32PipeListener, SecondServerOfTheSameNameIsRefused)
{
    if (pipetest::runsUnderWine())
        GTEST_SKIP() << "Wine 8 creates a second instance despite FILE_FLAG_FIRST_PIPE_INSTANCE";
    const std::string name = uniquePipeName("twice");
    PipeOpenResult first = listenPipe(name, 1);
    ASSERT_NE(first.handle, kInvalidPipeHandle) << "error " << first.error;
    // The listener's first instance is created exclusively, so another listener on the same name
    // is refused with access denied instead of adding an instance.
    PipeOpenResult second = listenPipe(name, 1);
    EXPECT_EQ(second.handle, kInvalidPipeHandle);
    EXPECT_EQ(second.error, kErrorAccessDenied);
    closeListener(first.handle);
}

struct FullPathCase
{
    const char* label;
    const char* in;
    const char* out;
    // gtest prints the label for a failing case, not the struct's raw bytes.
    friend void PrintTo(const FullPathCase& c, std::ostream* out) { *out << c.label; }
};

// Each in must come back exactly as out: forward slashes turned into backslashes, dot parts
// resolved, a trailing separator kept, a UNC prefix kept, and a byte above 0x7F passed through
// unchanged.
const FullPathCase kFullPaths[] = {
    {"absolute", "C:\\Kalmora\\db", "C:\\Kalmora\\db"},
    {"trailingSeparatorKept", "C:\\Kalmora\\db\\", "C:\\Kalmora\\db\\"},
    {"dotsRemoved", "C:\\Kalmora\\.\\x\\..\\db\\", "C:\\Kalmora\\db\\"},
    {"forwardSlashes", "C:/Kalmora/db", "C:\\Kalmora\\db"},
    {"unc", "\\\\srv\\share\\db\\", "\\\\srv\\share\\db\\"},
    {"umlaut", "C:\\Auftr\xe4ge\\", "C:\\Auftr\xe4ge\\"},
};

class Win32FullPathTest : public testing::TestWithParam<FullPathCase>
{
};

TEST_P(Win32FullPathTest, ExpandsWithGetFullPathName)
{
    EXPECT_EQ(os().fullPathName(GetParam().in), GetParam().out);
}

// The label becomes the test name suffix, for example
// All/Win32FullPathTest.ExpandsWithGetFullPathName/unc.
INSTANTIATE_TEST_SUITE_P(All, Win32FullPathTest, testing::ValuesIn(kFullPaths),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Win32PathTest, RelativePathStartsAtTheWorkingFolderAndEmptyStaysEmpty)
{
    std::string folder(MAX_PATH, '\0');
    // GetCurrentDirectoryA returns the length it wrote, without the terminator, so the resize
    // trims the buffer to the folder. A return of 0 leaves it empty, which the assert catches.
    folder.resize(::GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data()));
    ASSERT_FALSE(folder.empty());
    if (folder.back() != '\\')
        folder += '\\';
    EXPECT_EQ(os().fullPathName("order.json"), folder + "order.json");
    // An empty input must give an empty result, not the working folder.
    EXPECT_EQ(os().fullPathName(""), "");
}

TEST(Win32PathTest, LocalPathsHaveNoUniversalName)
{
    // Each input, including a path that is already UNC, a relative one and the empty string, must
    // come back unchanged.
    for (const char* path : {"C:\\Kalmora\\db\\", "\\\\srv\\share\\db\\", "relative", ""})
        EXPECT_EQ(os().universalName(path), path);
}

TEST(Win32FileTest, MapsFilesReadOnly)
{
    PrivateTempFolder temp;
    const std::filesystem::path file = temp.path() / "data.bin";
    const std::string bytes = patternBytes(100000);
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before it is mapped.
    std::ofstream(file, std::ios::binary) << bytes;
    std::uint32_t error = 0;
    {
        // mapped is destroyed at the closing brace, so the remove below runs with no view open.
        MappedFile mapped = os().mapFileReadOnly(file, error);
        ASSERT_TRUE(mapped.isOpen()) << "error " << error;
        EXPECT_EQ(mapped.bytes(), bytes);
        // A successful map sets error to success, so a stale value from an earlier call cannot
        // remain.
        EXPECT_EQ(error, kErrorSuccess);
    }
    // The view holds no handle that keeps the file from being deleted.
    EXPECT_TRUE(std::filesystem::remove(file));

    const std::filesystem::path empty = temp.path() / "empty.bin";
    std::ofstream(empty, std::ios::binary).close();
    MappedFile none = os().mapFileReadOnly(empty, error);
    // A zero-length file counts as open with no bytes, not as a failure.
    EXPECT_TRUE(none.isOpen());
    EXPECT_TRUE(none.bytes().empty());

    MappedFile missing = os().mapFileReadOnly(temp.path() / "missing.bin", error);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(error, kErrorFileNotFound);
}

// Opens the file as its writer would: for writing, sharing reads only.
HANDLE openForWriting(const std::filesystem::path& file)
{
    // OPEN_EXISTING reuses the file the test wrote rather than creating one.
    return ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

TEST(Win32FileTest, AFileStillOpenForWritingIsNotMappedUntilItsWriterClosesIt)
{
    PrivateTempFolder temp;
    const std::filesystem::path file = temp.path() / "result";
    std::ofstream(file, std::ios::binary) << "rows";
    HANDLE writer = openForWriting(file);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << ::GetLastError();
    std::uint32_t error = 0;
    // The writer shares reading only, so the platform's open, which does not share writing, is
    // refused with a sharing violation.
    EXPECT_FALSE(os().mapFileReadOnly(file, error).isOpen());
    EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    ::CloseHandle(writer);

    // The same call succeeds once the writer's handle is closed, with nothing else changed.
    MappedFile mapped = os().mapFileReadOnly(file, error);
    ASSERT_TRUE(mapped.isOpen()) << "error " << error;
    EXPECT_EQ(mapped.bytes(), "rows");
}

TEST(Win32FileTest, AFileAnotherReaderHoldsIsMapped)
{
    PrivateTempFolder temp;
    const std::filesystem::path file = temp.path() / "result";
    std::ofstream(file, std::ios::binary) << "rows";
    // This handle reads and shares reading, which is compatible with a read-only open.
    HANDLE reader = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE) << ::GetLastError();
    std::uint32_t error = 0;
    MappedFile mapped = os().mapFileReadOnly(file, error);
    ::CloseHandle(reader);
    ASSERT_TRUE(mapped.isOpen()) << "error " << error;
    EXPECT_EQ(mapped.bytes(), "rows");
}

} // namespace
