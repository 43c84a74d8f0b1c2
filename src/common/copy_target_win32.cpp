#include "common/copy_target.h"

#include <system_error>

namespace fs = std::filesystem;

void clearCopyTarget(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // libstdc++ on Windows has no inode numbers and takes every existing target for the source itself, so
    // overwrite_existing always fails there: another file in the way is removed first.
    if (fs::exists(to, ec) && !fs::equivalent(from, to, ec) && !ec)
        fs::remove(to, ec);
}
