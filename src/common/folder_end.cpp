/*
 * Gives a folder text the trailing separator of either system, leaving texts that already end in
 * one as they are.
 */
#include "common/folder_end.h"

#include <cctype>

std::string withWindowsFolderEnd(std::string_view folder)
{
    // A bare letter such as "C" becomes "C:\", whereas "C:" is returned unchanged.
    if (folder.size() == 1 && std::isalpha(static_cast<unsigned char>(folder[0])))
        return std::string(folder) + ":\\";
    if (folder.empty() || folder.back() == ':' || folder.back() == '\\')
        return std::string(folder);
    return std::string(folder) + '\\';
}

std::string withPosixFolderEnd(std::string_view folder)
{
    if (folder.empty() || folder.back() == '/')
        return std::string(folder);
    return std::string(folder) + '/';
}
