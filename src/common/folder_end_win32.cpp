/*
 * Windows forms of the folder helpers: a backslash ends folders, and every "/" becomes "\".
 */
#include "common/folder_end.h"

#include <algorithm>

std::string withFolderEnd(std::string_view folder)
{
    return withWindowsFolderEnd(folder);
}

std::string withNativeSeparators(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}
