/*
 * Decides whether a path names a non-link entry directly inside a folder by comparing its
 * canonical parent with the canonical folder. A relative path, a "." or ".." name, or any
 * filesystem error gives false.
 */
#include "sim_files.h"

#include <system_error>

namespace fs = std::filesystem;

bool isFileDirectlyInside(const fs::path& path, const fs::path& folder)
{
    if (!path.is_absolute() || !path.has_filename())
        return false;
    const fs::path name = path.filename();
    if (name == "." || name == "..")
        return false;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error)))
        return false;
    const fs::path parent = fs::canonical(path.parent_path(), error);
    if (error)
        return false;
    const fs::path expected = fs::canonical(folder, error);
    return !error && parent == expected;
}
