#include "mail/owner_only_file.h"

#include <random>
#include <string>
#include <system_error>

#include "common/file_replace.h"

bool saveOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::filesystem::path companion = path;
    companion += "." + std::to_string(generator() % 1000000000ull) + ".tmp";
    // Owner-only from the first byte on: a secret is never readable by others, not even for a moment.
    if (!writeNewFile(companion, bytes, NewFileAccess::OwnerOnly))
        return false;
    if (replaceFileWith(companion, path))
        return true;
    std::error_code ignored;
    std::filesystem::remove(companion, ignored);
    return false;
}
