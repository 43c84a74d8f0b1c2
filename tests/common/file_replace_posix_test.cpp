/*
 * Tests writeNewFile by swapping its write and fsync calls through setPosixSyscallsForTesting.
 * Global counters steer the replacement calls: EINTR a set number of times and then one byte per
 * call, a disk that fills after a set number of bytes, or a failing fsync. Each fixture copies the
 * real table and replaces only the entries a test needs. TearDown puts the real calls back so
 * later tests are not affected.
 */
#include "common/file_replace.h"
#include "common/posix_syscalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// What the injected write call does: EINTR before every byte, one byte per call, or a full disk after
// some bytes; the fsync call may fail too.
int g_interruptsLeft = 0;
std::size_t g_bytesBeforeFullDisk = 0;
bool g_fsyncFails = false;

ssize_t interruptedOneByteWrite(int fd, const void* data, size_t size)
{
    if (g_interruptsLeft > 0) {
        --g_interruptsLeft;
        errno = EINTR;
        return -1;
    }
    // Passing at most one byte forces a short write on every call, so the caller must loop; a zero
    // size stays zero.
    return realPosixSyscalls().write(fd, data, size > 0 ? 1 : 0);
}

ssize_t fullDiskWrite(int fd, const void* data, size_t size)
{
    if (g_bytesBeforeFullDisk == 0) {
        errno = ENOSPC;
        return -1;
    }
    // Example: with 1000 bytes left, a 4096-byte write stores 1000 and the budget drops to 0, so
    // the next call fails with ENOSPC.
    const size_t part = std::min(size, g_bytesBeforeFullDisk);
    g_bytesBeforeFullDisk -= part;
    return realPosixSyscalls().write(fd, data, part);
}

int failingFsync(int fd)
{
    if (g_fsyncFails) {
        errno = EIO;
        return -1;
    }
    return realPosixSyscalls().fsync(fd);
}

class NewFileWriteTest : public testing::Test
{
protected:
    void TearDown() override { setPosixSyscallsForTesting(nullptr); }
    void install() { setPosixSyscallsForTesting(&m_table); }

    ScratchFolder m_folder;
    // This is a copy of the real table, so any entry a test leaves alone still calls the real
    // function.
    PosixSyscalls m_table = realPosixSyscalls();
};

TEST_F(NewFileWriteTest, InterruptedAndShortWritesAreCompleted)
{
    m_table.write = &interruptedOneByteWrite;
    g_interruptsLeft = 3;
    install();
    const fs::path file = m_folder.path() / "rechnung.xml";
    EXPECT_TRUE(writeNewFile(file, "<Invoice/>\r\n"));
    EXPECT_EQ(fileText(file), "<Invoice/>\r\n");
    // Reaching zero shows that each of the three EINTR failures was met and retried.
    EXPECT_EQ(g_interruptsLeft, 0);
}

struct WriteFailure
{
    const char* name;
    std::size_t bytesBeforeFullDisk; // with the fsync failing when the disk never fills
    bool fsyncFails;
};

class NewFileFailureTest : public NewFileWriteTest, public testing::WithParamInterface<WriteFailure>
{
};

TEST_P(NewFileFailureTest, LeavesNoFileBehind)
{
    m_table.write = &fullDiskWrite;
    m_table.fsync = &failingFsync;
    g_bytesBeforeFullDisk = GetParam().bytesBeforeFullDisk;
    g_fsyncFails = GetParam().fsyncFails;
    install();
    const fs::path file = m_folder.path() / "rechnung.xml";
    // 4096 bytes fail at once in the zero case and run past the 1000-byte case. In the fsync case,
    // 1u << 20 bytes never run out, so only the fsync fails.
    EXPECT_FALSE(writeNewFile(file, std::string(4096, 'x'), NewFileAccess::OwnerOnly));
    // symlink_status also sees a dangling link, so no entry of any kind may stay.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "a half-written file stays behind";
}

INSTANTIATE_TEST_SUITE_P(All, NewFileFailureTest,
                         testing::Values(WriteFailure{"full_at_once", 0, false},
                                         WriteFailure{"full_after_some_bytes", 1000, false},
                                         WriteFailure{"fsync_fails", 1u << 20, true}),
                         [](const testing::TestParamInfo<WriteFailure>& info) { return info.param.name; });

} // namespace
