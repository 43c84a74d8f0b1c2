/*
 * Tests the retrying file helpers against a scratch folder. m_waits collects each pause the
 * helpers ask for, in milliseconds. onFilePause runs a hook at each pause, so a test can remove an
 * obstacle part way through the retries. The tests pin down which failures are retried: an
 * unreadable file, a blocked save, a folder to delete with retries on, and a missing copy source.
 * Others fail at once: a missing file to read, a folder or FIFO to read, or a path holding a NUL.
 * Saves and copies must replace a link rather than write through it.
 */
#include "common/file_routines.h"
#include "support/file_text.h"
#include "testkit/system_env.h"

#include "support/scoped_waits.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A hundred tries leave 99 gaps between them, each of 100 ms.
const std::vector<long long> kHundredTriesPauses(99, 100);

class FileRoutinesTest : public testing::Test
{
protected:
    ScratchFolder m_folder;
    ScopedWaits m_waits;
};

TEST_F(FileRoutinesTest, SaveCreatesFoldersAndWritesBytesExactly)
{
    const fs::path file = m_folder.path() / "a" / "b" / "c.json";
    // The length argument keeps the embedded NUL and the three bytes after it, 15 bytes in all.
    const std::string bytes("{\"x\":\"\xe4\"}\r\n\0end", 15);
    ASSERT_TRUE(saveFileBytes(file, bytes));
    EXPECT_EQ(fileText(file), bytes);
    ASSERT_TRUE(saveFileBytes(file, "short"));
    EXPECT_EQ(fileText(file), "short"); // truncated, not overlaid
    EXPECT_TRUE(m_waits.filePauses().empty());
}

TEST_F(FileRoutinesTest, SaveGivesUpAfterHundredTriesHundredMillisecondsApart)
{
    writeFile(m_folder.path() / "plain", "x");
    // A regular file where a folder is needed blocks every try. This obstacle is retried the full
    // hundred times, unlike the folder in the target's place further down.
    EXPECT_FALSE(saveFileBytes(m_folder.path() / "plain" / "below.json", "data"));
    EXPECT_EQ(m_waits.filePauses(), kHundredTriesPauses);
}

TEST_F(FileRoutinesTest, ReadReturnsBytesOfExistingFile)
{
    const std::string bytes("a\r\nb\0c\xff", 7);
    writeFile(m_folder.path() / "f.txt", bytes);
    EXPECT_EQ(readFileBytes(m_folder.path() / "f.txt"), bytes);
    writeFile(m_folder.path() / "empty.txt", "");
    // An empty file reads as an empty string, which is distinct from std::nullopt, the failure
    // result.
    EXPECT_EQ(readFileBytes(m_folder.path() / "empty.txt"), std::string());
    EXPECT_TRUE(m_waits.filePauses().empty());
}

TEST_F(FileRoutinesTest, ReadOfMissingFileFailsAtOnce)
{
    // Reading does not wait for a missing file, whereas copyFileRetry does wait for a missing
    // source.
    EXPECT_EQ(readFileBytes(m_folder.path() / "missing.txt"), std::nullopt);
    EXPECT_TRUE(m_waits.filePauses().empty());
}

TEST_F(FileRoutinesTest, ReadOfSomethingThatIsNoFileFailsAtOnce)
{
    // Waiting does not turn a folder or a FIFO into a file; a FIFO is never opened (that would block).
    fs::create_directory(m_folder.path() / "folder");
    std::vector<fs::path> entries = {m_folder.path() / "folder"};
    if (!onWindows()) {
        // makeFifo is used only off Windows; folders are checked on every system.
        ASSERT_TRUE(makeFifo(m_folder.path() / "fifo"));
        entries.push_back(m_folder.path() / "fifo");
    }
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.filename().string());
        EXPECT_EQ(readFileBytes(entry), std::nullopt);
        EXPECT_TRUE(m_waits.filePauses().empty());
    }
}

TEST_F(FileRoutinesTest, PathsWithANulCharacterAreRefusedNotCutShort)
{
    writeFile(m_folder.path() / "order.json", "{}");
    fs::path cut = m_folder.path() / "order.json";
    // fs::path keeps the NUL, so a call that took the path as a C string would see only
    // order.json. Each helper must refuse the whole path.
    cut += std::string("\0.secret", 8);
    EXPECT_EQ(readFileBytes(cut), std::nullopt);
    EXPECT_FALSE(saveFileBytes(cut, "overwritten"));
    EXPECT_FALSE(deleteFileRetry(cut, true));
    EXPECT_FALSE(copyFileRetry(cut, m_folder.path() / "copy.json"));
    EXPECT_FALSE(copyFileRetry(m_folder.path() / "order.json", cut));
    // The real file is unchanged and no copy appeared, so none of the calls acted on the part
    // before the NUL.
    EXPECT_EQ(fileText(m_folder.path() / "order.json"), "{}");
    EXPECT_FALSE(fs::exists(m_folder.path() / "copy.json"));
    EXPECT_TRUE(m_waits.filePauses().empty());
}

// An entry that exists as a regular file but cannot be read (as a file held by another program): a file without
// read permission, or, where that does not stop this user, a link to a file of Linux that fails every read.
// Empty when neither can be had.
fs::path unreadableEntry(const fs::path& folder)
{
    const fs::path locked = folder / "locked";
    writeFile(locked, "x");
    fs::permissions(locked, fs::perms::none);
    // If the file still opens, removing every permission had no effect for this user, so the
    // fallback is tried.
    if (!std::ifstream(locked, std::ios::binary).is_open())
        return locked;
    std::error_code ec;
    const fs::path failing = "/proc/self/mem";
    // The error-code overloads keep a system without this entry from throwing; in that case the
    // empty path is returned.
    if (!fs::is_regular_file(failing, ec))
        return {};
    fs::create_symlink(failing, folder / "failing", ec);
    return ec ? fs::path() : folder / "failing";
}

TEST_F(FileRoutinesTest, ReadOfUnreadableEntryRetriesHundredTimes)
{
    const fs::path entry = unreadableEntry(m_folder.path());
    // An empty path means neither kind of entry could be made on this system.
    if (entry.empty())
        GTEST_SKIP() << "no unreadable file can be made here";
    EXPECT_EQ(readFileBytes(entry), std::nullopt);
    EXPECT_EQ(m_waits.filePauses(), kHundredTriesPauses);
}

TEST_F(FileRoutinesTest, ReadSucceedsWhenFileBecomesReadableDuringRetries)
{
    const fs::path entry = unreadableEntry(m_folder.path());
    if (entry.empty())
        GTEST_SKIP() << "no unreadable file can be made here";
    int waits = 0;
    // On the third pause the entry is replaced by a readable file. Removing it first drops the
    // link or locked file instead of writing through it.
    m_waits.onFilePause([&](std::chrono::milliseconds) {
        if (++waits == 3) {
            fs::remove(entry);
            writeFile(entry, "ready");
        }
    });
    EXPECT_EQ(readFileBytes(entry), "ready");
    // The read then succeeds on the fourth try, so exactly three pauses were taken.
    EXPECT_EQ(waits, 3);
}

TEST_F(FileRoutinesTest, DeleteRemovesFileAndCountsMissingAsDeleted)
{
    writeFile(m_folder.path() / "f", "x");
    EXPECT_TRUE(deleteFileRetry(m_folder.path() / "f", false));
    EXPECT_FALSE(fs::exists(m_folder.path() / "f"));
    // Deleting a file that is already gone succeeds at once, even with retries on.
    EXPECT_TRUE(deleteFileRetry(m_folder.path() / "f", true));
    EXPECT_TRUE(m_waits.filePauses().empty());
}

TEST_F(FileRoutinesTest, DeleteWithoutRetriesTriesOnce)
{
    fs::create_directory(m_folder.path() / "folder");
    // With retries off, the single failed try ends the call.
    EXPECT_FALSE(deleteFileRetry(m_folder.path() / "folder", false));
    EXPECT_TRUE(m_waits.filePauses().empty());
    EXPECT_TRUE(fs::is_directory(m_folder.path() / "folder")); // folders are never deleted as files
}

TEST_F(FileRoutinesTest, DeleteWithRetriesTriesHundredTimes)
{
    fs::create_directory(m_folder.path() / "folder");
    EXPECT_FALSE(deleteFileRetry(m_folder.path() / "folder", true));
    EXPECT_EQ(m_waits.filePauses(), kHundredTriesPauses);
}

TEST_F(FileRoutinesTest, DeleteSucceedsWhenObstacleGoesAwayDuringRetries)
{
    const fs::path target = m_folder.path() / "held";
    fs::create_directory(target);
    int waits = 0;
    m_waits.onFilePause([&](std::chrono::milliseconds) {
        // Removing the folder on the fifth pause lets the next try find nothing, which counts as
        // deleted.
        if (++waits == 5)
            fs::remove(target);
    });
    EXPECT_TRUE(deleteFileRetry(target, true));
    EXPECT_EQ(waits, 5);
}

TEST_F(FileRoutinesTest, DeleteRemovesSymlinkNotItsTarget)
{
    if (onWindows())
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and libstdc++ there cannot create them";
    writeFile(m_folder.path() / "target", "keep");
    fs::create_symlink(m_folder.path() / "target", m_folder.path() / "link");
    // Only the link goes; the file it points to keeps its contents.
    EXPECT_TRUE(deleteFileRetry(m_folder.path() / "link", false));
    EXPECT_FALSE(fs::is_symlink(m_folder.path() / "link"));
    EXPECT_EQ(fileText(m_folder.path() / "target"), "keep");
}

// Only the file itself is left in the folder: no companion of the write stays behind.
std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileRoutinesTest, SaveAndCopyReplaceALinkInsteadOfFollowingIt)
{
    if (onWindows())
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and libstdc++ there cannot create them";
    const fs::path outside = m_folder.path() / "outside";
    const fs::path order = m_folder.path() / "order";
    fs::create_directories(outside);
    fs::create_directories(order);
    writeFile(outside / "precious.txt", "keep");
    writeFile(order / "source.txt", "copied");
    struct Case
    {
        const char* name;
        std::function<bool(const fs::path&)> write;
        const char* expected;
    };
    const Case cases[] = {
        {"save", [](const fs::path& target) { return saveFileBytes(target, "written"); }, "written"},
        {"copy", [&](const fs::path& target) { return copyFileRetry(order / "source.txt", target); }, "copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = order / "lesen!.txt";
        // Each case starts from a fresh link, since the first case has already replaced it with a
        // regular file.
        fs::remove(target);
        fs::create_symlink(outside / "precious.txt", target);
        ASSERT_TRUE(c.write(target));
        EXPECT_EQ(fileText(outside / "precious.txt"), "keep");
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(fileText(target), c.expected);
        // Exactly these two names remain, so no leftover entry beside the target is left after the
        // replace.
        EXPECT_EQ(folderNames(order), (std::vector<std::string>{"lesen!.txt", "source.txt"}));
    }
}

TEST_F(FileRoutinesTest, AFailedSaveLeavesTheOldFileWholeAndNoCompanion)
{
    // A folder in the target's place makes every try fail; nothing beside it is left over.
    fs::create_directories(m_folder.path() / "setup.json");
    EXPECT_FALSE(saveFileBytes(m_folder.path() / "setup.json", "{}"));
    EXPECT_EQ(folderNames(m_folder.path()), std::vector<std::string>{"setup.json"});
    EXPECT_TRUE(fs::is_directory(m_folder.path() / "setup.json"));
    // A folder does not go away by waiting: the save fails at once.
    EXPECT_TRUE(m_waits.filePauses().empty());
}

TEST_F(FileRoutinesTest, CopyCreatesTargetFolderAndOverwrites)
{
    writeFile(m_folder.path() / "src.xml", "new content");
    const fs::path target = m_folder.path() / "x" / "y" / "dst.xml";
    ASSERT_TRUE(copyFileRetry(m_folder.path() / "src.xml", target));
    EXPECT_EQ(fileText(target), "new content");
    writeFile(m_folder.path() / "src.xml", "second");
    ASSERT_TRUE(copyFileRetry(m_folder.path() / "src.xml", target));
    EXPECT_EQ(fileText(target), "second");
    EXPECT_TRUE(m_waits.filePauses().empty());
}

TEST_F(FileRoutinesTest, CopyFromMissingSourceWaitsLongerEachTime)
{
    EXPECT_FALSE(copyFileRetry(m_folder.path() / "missing", m_folder.path() / "out" / "dst"));
    // Each pause grows by 100 ms, from 100 through 900: nine pauses for ten tries.
    const std::vector<long long> expected = {100, 200, 300, 400, 500, 600, 700, 800, 900};
    EXPECT_EQ(m_waits.filePauses(), expected);
    EXPECT_TRUE(fs::is_directory(m_folder.path() / "out")); // the target folder is made all the same
}

TEST_F(FileRoutinesTest, CopySucceedsWhenSourceAppearsDuringRetries)
{
    const fs::path source = m_folder.path() / "late";
    int waits = 0;
    m_waits.onFilePause([&](std::chrono::milliseconds) {
        // The source appears during the second pause, so the third try copies it.
        if (++waits == 2)
            writeFile(source, "arrived");
    });
    EXPECT_TRUE(copyFileRetry(source, m_folder.path() / "dst"));
    EXPECT_EQ(fileText(m_folder.path() / "dst"), "arrived");
    EXPECT_EQ(waits, 2);
}

} // namespace
