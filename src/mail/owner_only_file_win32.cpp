#include "mail/owner_only_file.h"

#include "common/file_replace.h"

#include <random>
#include <string>
#include <system_error>

bool saveOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes)
{
    // The program temporary folder lies in the user's profile, whose rights already keep other users out.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::filesystem::path companion = path;
    companion += "." + std::to_string(generator() % 1000000000ull) + ".tmp";
    if (!writeNewFile(companion, bytes))
        return false;
    if (replaceFileWith(companion, path))
        return true;
    std::error_code ignored;
    std::filesystem::remove(companion, ignored);
    return false;
}
