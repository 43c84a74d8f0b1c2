#include "common/folder_end.h"

std::string withFolderEnd(std::string_view folder)
{
    return withWindowsFolderEnd(folder);
}
