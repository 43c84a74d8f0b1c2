#include "platform/shell_items.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

namespace {

struct IdListFree
{
    void operator()(ITEMIDLIST* list) const { ::ILFree(list); }
};
using IdList = std::unique_ptr<ITEMIDLIST, IdListFree>;

// The absolute item ID list of a file; null when the shell does not know it. The shell parses only
// backslashes, and Qt hands over paths with forward slashes.
IdList itemIdList(const std::filesystem::path& file)
{
    if (file.empty())
        return nullptr;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error || absolute.empty())
        return nullptr;
    absolute.make_preferred();
    return IdList(::ILCreateFromPathW(absolute.c_str()));
}

} // namespace

std::string shellIdListArray(const std::filesystem::path& file)
{
    const IdList item = itemIdList(file);
    if (!item)
        return {};
    const IdList folder(::ILClone(item.get()));
    if (!folder || !::ILRemoveLastID(folder.get()))
        return {};
    const ITEMIDLIST* child = ::ILFindLastID(item.get());
    // The block: the item count, then count + 1 offsets from the block's start (the folder's list first, then
    // each item's), then the lists themselves, each with its two-byte terminator.
    const UINT folderSize = ::ILGetSize(folder.get());
    const UINT childSize = ::ILGetSize(child);
    const UINT header = 3 * sizeof(UINT);
    const UINT fields[3] = {1, header, header + folderSize};
    std::string block(header + folderSize + childSize, '\0');
    std::memcpy(block.data(), fields, header);
    std::memcpy(block.data() + header, folder.get(), folderSize);
    std::memcpy(block.data() + header + folderSize, child, childSize);
    return block;
}

std::string shellIdListArray(const std::vector<std::filesystem::path>& files)
{
    if (files.size() <= 1)
        return files.empty() ? std::string() : shellIdListArray(files.front());
    std::vector<IdList> items;
    bool oneFolder = true;
    std::error_code error;
    const std::filesystem::path firstFolder = std::filesystem::absolute(files.front(), error).parent_path();
    for (const std::filesystem::path& file : files) {
        IdList item = itemIdList(file);
        if (!item)
            return {};
        items.push_back(std::move(item));
        oneFolder = oneFolder && std::filesystem::absolute(file, error).parent_path() == firstFolder;
    }
    // In one folder the items are relative to it; otherwise to the desktop, whose list is empty (the terminator).
    IdList folder(oneFolder ? ::ILClone(items.front().get()) : nullptr);
    if (oneFolder && (!folder || !::ILRemoveLastID(folder.get())))
        return {};
    const USHORT emptyList = 0;
    const void* folderList = oneFolder ? static_cast<const void*>(folder.get()) : &emptyList;
    const UINT folderSize = oneFolder ? ::ILGetSize(folder.get()) : sizeof(emptyList);
    std::vector<const ITEMIDLIST*> children;
    std::vector<UINT> childSizes;
    for (const IdList& item : items) {
        const ITEMIDLIST* child = oneFolder ? ::ILFindLastID(item.get()) : item.get();
        children.push_back(child);
        childSizes.push_back(::ILGetSize(child));
    }
    const UINT count = static_cast<UINT>(children.size());
    const UINT header = (count + 2) * sizeof(UINT);
    std::vector<UINT> fields{count, header};
    UINT offset = header + folderSize;
    for (const UINT size : childSizes) {
        fields.push_back(offset);
        offset += size;
    }
    std::string block(offset, '\0');
    std::memcpy(block.data(), fields.data(), header);
    std::memcpy(block.data() + header, folderList, folderSize);
    UINT at = header + folderSize;
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::memcpy(block.data() + at, children[i], childSizes[i]);
        at += childSizes[i];
    }
    return block;
}

bool showFileSelected(const std::filesystem::path& file)
{
    const IdList item = itemIdList(file);
    if (!item)
        return false;
    // Explorer is asked over COM. Qt's thread has COM already; a thread without it gets it for the call.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // With no item array the list names the one item to select, and Explorer opens its parent folder.
    const HRESULT shown = ::SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return SUCCEEDED(shown);
}
