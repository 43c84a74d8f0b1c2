#include "platform/desktop_folders.h"

#include <windows.h>

#include <mmsystem.h>
#include <shlobj.h>

std::filesystem::path commonDocumentsFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return {};
    return std::filesystem::path(folder);
}

bool playCopySound()
{
    // The program's own short sound (resource "COPYSOUND"); without it the system's short notification sound.
    if (::PlaySoundW(L"COPYSOUND", ::GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT))
        return true;
    return ::MessageBeep(MB_ICONASTERISK) != FALSE;
}

bool playDefaultBeep()
{
    return ::MessageBeep(MB_OK) != FALSE;
}
