// Loading a result file on Windows while Kalmora still holds it open for writing.

#include "hostlink/dataset_format.h"

#include "dataset_test_support.h"
#include "hostlink/virtual_dataset.h"
#include "platform/pipe_test_support.h"
#include "testkit/dataset_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <windows.h>

namespace {

// The only field the tests define; the single row in writeHeldResult's file fills it.
const TFieldDef kId{"ID", 3, 0, false};

// The system's platform, but each wait between two attempts is recorded, and the writer's handle is closed at
// the wait numbered `releaseAt` (counting from 1; 0 never).
class WriterReleasingPlatform : public pipetest::ForwardingPlatform
{
public:
    WriterReleasingPlatform(HANDLE writer, int releaseAt) : m_writer(writer), m_releaseAt(releaseAt) {}
    // Closing in the destructor frees the writer even when releaseAt is never reached, as with 0.
    ~WriterReleasingPlatform() override { release(); }
    MappedFile mapFileReadOnly(const std::filesystem::path& path, std::uint32_t& error) override
    {
        MappedFile mapped = os().mapFileReadOnly(path, error);
        // Each attempt's error code is kept, so a test can count the attempts and see which ones
        // failed.
        errors.push_back(error);
        return mapped;
    }
    void sleepMs(std::uint32_t ms) override
    {
        sleeps.push_back(ms);
        // The size is compared after the push, so releaseAt counts from 1; with 2 the handle
        // closes during the second wait.
        if (static_cast<int>(sleeps.size()) == m_releaseAt)
            release();
    }
    void release()
    {
        if (m_writer != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_writer);
        // Resetting the handle makes a later release, such as the destructor's, close nothing
        // twice.
        m_writer = INVALID_HANDLE_VALUE;
    }

    std::vector<std::uint32_t> errors;
    std::vector<std::uint32_t> sleeps;

private:
    HANDLE m_writer;
    int m_releaseAt;
};

// A result file with one row (ID 42), held open by a writer as Kalmora holds it while writing.
HANDLE writeHeldResult(const std::filesystem::path& path)
{
    std::ofstream(path, std::ios::binary)
        << dstest::datasetFile([](TDatasetEncoder& e) { e.beginList().int8(0).boolean(false).int8(42).endList(); });
    // The handle grants others only read sharing, so mapping the file fails with a sharing
    // violation while it stays open, as the expected error lists show.
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

TEST(DatasetFileWin32, AFileStillBeingWrittenIsReadOnceItsWriterClosesIt)
{
    PrivateTempFolder dir;
    const auto path = dir.path() / "result";
    HANDLE writer = writeHeldResult(path);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << ::GetLastError();
    // Trace: attempt 1 fails, wait 1; attempt 2 fails, wait 2 closes the writer; attempt 3
    // succeeds, giving errors {32-style violation, violation, 0} and two 50 ms waits.
    WriterReleasingPlatform platform(writer, 2);
    pipetest::ScopedPlatform installed(platform);
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    format.loadFile(table, path);
    EXPECT_EQ(dstest::dumpRows(table), (std::vector<std::vector<std::string>>{{"42"}}));
    EXPECT_EQ(platform.errors, (std::vector<std::uint32_t>{ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, 0}));
    EXPECT_EQ(platform.sleeps, (std::vector<std::uint32_t>{50, 50}));
}

TEST(DatasetFileWin32, AFileHeldByItsWriterThroughoutReadsAsEmpty)
{
    PrivateTempFolder dir;
    const auto path = dir.path() / "result";
    HANDLE writer = writeHeldResult(path);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << ::GetLastError();
    // The writer never closes: five failed attempts with four waits between them, after which
    // loading gives up, leaving the table open and empty without throwing.
    WriterReleasingPlatform platform(writer, 0);
    pipetest::ScopedPlatform installed(platform);
    TVirtualDataSet table;
    dstest::defineAndOpen(table, {kId});
    TBinaryStreamFormat format;
    format.loadFile(table, path);
    EXPECT_TRUE(table.active());
    EXPECT_EQ(table.recordCount(), 0u);
    EXPECT_EQ(platform.errors.size(), 5u);
    EXPECT_EQ(platform.sleeps, (std::vector<std::uint32_t>{50, 50, 50, 50}));
}

} // namespace
