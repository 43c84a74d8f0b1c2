/*
 * Decides whether a path names a regular file, not a link, whose folder resolves to the program
 * temporary folder or below it, and deletes only such a file through deleteFileRetry.
 */
#include "session/answered_file.h"

#include <system_error>

#include "common/file_routines.h"
#include "common/temp_folder.h"

namespace fs = std::filesystem;

bool isDeletableAnsweredFile(const fs::path& path)
{
    std::error_code error;
    if (path.empty() || fs::symlink_status(path, error).type() != fs::file_type::regular)
        return false;
    fs::path folder;
    try {
        folder = fs::canonical(programTempFolder(), error);
    } catch (const std::exception&) {
        return false;
    }
    const fs::path parent = fs::canonical(fs::absolute(path, error).parent_path(), error);
    if (error || folder.empty())
        return false;
    // The file's folder must be the temporary folder or lie below it.
    const fs::path relative = parent.lexically_relative(folder);
    // The result is empty for paths that share no root, starts with ".." when the folder lies
    // outside, and is "." for the temporary folder itself.
    return !relative.empty() && *relative.begin() != "..";
}

void deleteAnsweredFile(const fs::path& path, bool withRetries)
{
    if (isDeletableAnsweredFile(path))
        (void)deleteFileRetry(path, withRetries);
}
