/*
 * POSIX forms of the folder helpers: "/" ends folders, and paths stay unchanged.
 */
#include "common/folder_end.h"

std::string withFolderEnd(std::string_view folder)
{
    return withPosixFolderEnd(folder);
}

std::string withNativeSeparators(std::string path)
{
    return path;
}
