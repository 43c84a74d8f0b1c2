#include "common/encoding.h"
#include "common/file_routines.h"

#include <algorithm>

std::filesystem::path pathFromCp1252(std::string_view name)
{
    // File names of the core follow Windows: the backslash separates folders.
    std::string utf8 = toUtf8FromCp1252(name);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return std::filesystem::path(utf8);
}

std::string cp1252FromPath(const std::filesystem::path& path)
{
    return toCp1252FromUtf8(path.native());
}
