// Files as shell items under the real Windows shell: the "Shell IDList Array" block read back field by field
// and resolved to its file again.

#include "platform/shell_items.h"
#include "support/scratch_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deleter that frees ID lists with ILFree, used for the list that ILCombine allocates.
struct IdListFree
{
    void operator()(ITEMIDLIST* list) const { ::ILFree(list); }
};
using IdList = std::unique_ptr<ITEMIDLIST, IdListFree>;

// The file system path of an item ID list; empty when it names no file system object.
std::filesystem::path pathOf(const ITEMIDLIST* list)
{
    wchar_t path[MAX_PATH] = {};
    // SHGetPathFromIDListW fails for items outside the file system, and the empty path reports
    // that case.
    if (!::SHGetPathFromIDListW(list, path))
        return {};
    return std::filesystem::path(path);
}

UINT fieldAt(const std::string& block, std::size_t index)
{
    UINT value = 0;
    // memcpy reads the index-th UINT from a byte string that need not be aligned for UINT. For
    // example, index 2 reads bytes 8 to 11.
    std::memcpy(&value, block.data() + index * sizeof(UINT), sizeof value);
    return value;
}

std::filesystem::path makeFile(const std::filesystem::path& path)
{
    std::ofstream(path) << "<Invoice/>";
    return path;
}

// Reads the block as a shell reader does and checks every field against the file it must name.
void expectNamesFile(const std::string& block, const std::filesystem::path& file)
{
    // The block starts with three UINTs: the item count, then the offsets of the folder's list and
    // the child's list, so 12 bytes in all.
    const UINT header = 3 * sizeof(UINT);
    ASSERT_GE(block.size(), header);
    EXPECT_EQ(fieldAt(block, 0), 1u) << "item count";
    const UINT folderOffset = fieldAt(block, 1);
    const UINT childOffset = fieldAt(block, 2);
    ASSERT_EQ(folderOffset, header) << "the folder's list follows the offsets";
    ASSERT_GT(childOffset, folderOffset);
    ASSERT_LT(childOffset, block.size());

    const auto* folder = reinterpret_cast<const ITEMIDLIST*>(block.data() + folderOffset);
    const auto* child = reinterpret_cast<const ITEMIDLIST*>(block.data() + childOffset);
    // ILGetSize counts the 2-byte terminator, so the folder's list must end exactly where the
    // child's begins.
    EXPECT_EQ(::ILGetSize(folder), childOffset - folderOffset) << "the child's list follows the folder's";
    EXPECT_EQ(childOffset + ::ILGetSize(child), block.size()) << "nothing after the child's list";
    // The child is one item relative to the folder: one entry, then the terminator.
    ASSERT_GT(child->mkid.cb, 0);
    // A single-entry list is its entry's cb plus the terminator's USHORT.
    EXPECT_EQ(::ILGetSize(child), child->mkid.cb + sizeof(USHORT));

    const std::filesystem::path folderPath = pathOf(folder);
    ASSERT_FALSE(folderPath.empty()) << "the folder's list is absolute";
    // equivalent compares the files themselves, not their spelling, so differences in case or
    // short names still match.
    EXPECT_TRUE(std::filesystem::equivalent(folderPath, file.parent_path())) << folderPath;

    const IdList combined(::ILCombine(folder, child));
    ASSERT_TRUE(combined);
    const std::filesystem::path filePath = pathOf(combined.get());
    ASSERT_FALSE(filePath.empty());
    EXPECT_TRUE(std::filesystem::equivalent(filePath, file)) << filePath;
    // The file name is also compared as text, so the block must name the file's own name.
    EXPECT_EQ(filePath.filename(), file.filename());
}

TEST(ShellIdListArray, NamesTheFolderAndTheFileRelativeToIt)
{
    ScratchFolder scratch;
    const auto file = makeFile(scratch.path() / "xrechnung-rechnung-2024-0001.xml");
    expectNamesFile(shellIdListArray(file), file);
}

TEST(ShellIdListArray, NamesAFileWhoseNameNeedsUnicode)
{
    ScratchFolder scratch;
    const auto folder = scratch.path() / u8"Müller Ölmühle";
    std::filesystem::create_directories(folder);
    const auto file = makeFile(folder / u8"Rechnung-Größe-€-ł.xml");
    expectNamesFile(shellIdListArray(file), file);
}

TEST(ShellIdListArray, TakesForwardSlashesAsQtWritesThem)
{
    ScratchFolder scratch;
    const auto file = makeFile(scratch.path() / "xre.xml");
    // Turns every backslash into a slash, and the block must come out identical to the one built
    // from the native path.
    std::wstring slashed = file.wstring();
    for (wchar_t& c : slashed)
        if (c == L'\\')
            c = L'/';
    const std::string block = shellIdListArray(std::filesystem::path(slashed));
    expectNamesFile(block, file);
    EXPECT_EQ(block, shellIdListArray(file));
}

TEST(ShellIdListArray, NamesNothingForAMissingFile)
{
    ScratchFolder scratch;
    EXPECT_TRUE(shellIdListArray(scratch.path() / "fehlt.xml").empty());
    // An empty path and an empty list both give an empty block, just as a missing file does.
    EXPECT_TRUE(shellIdListArray(std::filesystem::path()).empty());
    EXPECT_TRUE(shellIdListArray(std::vector<std::filesystem::path>()).empty());
}

TEST(ShowFileSelected, RefusesAMissingFileWithoutAskingExplorer)
{
    ScratchFolder scratch;
    // The missing file is refused with false, before any shell window is involved.
    EXPECT_FALSE(showFileSelected(scratch.path() / "fehlt.xml"));
}

} // namespace
