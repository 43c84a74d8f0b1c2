#include "common/file_routines.h"

#include "common/copy_target.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kSaveTries = 100;
constexpr int kReadTries = 100;
constexpr int kDeleteTries = 100;
constexpr int kCopyTries = 10;
constexpr std::chrono::milliseconds kRetryPause{100};

bool writeOnce(const fs::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec); // a failure shows when the file cannot be opened
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

std::optional<std::string> readOnce(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // One sized read for the common case; the loop also copes with a file that grows or shrinks
    // while it is read (Kalmora may still be writing it).
    std::string bytes;
    const auto expected = fs::file_size(path, ec);
    if (!ec)
        bytes.reserve(static_cast<std::size_t>(expected));
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

bool deleteOnce(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return true;
    // Only files are deleted here; a folder of the same name is a failure, not something to remove.
    if (ec || status.type() == fs::file_type::directory)
        return false;
    fs::remove(path, ec);
    return !ec;
}

bool copyOnce(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    if (to.has_parent_path())
        fs::create_directories(to.parent_path(), ec);
    if (!fs::is_regular_file(from, ec))
        return false;
    clearCopyTarget(from, to);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace

bool saveFileBytes(const fs::path& path, std::string_view bytes)
{
    // Another program (a virus scanner, the file manager, Kalmora) may hold the file for a moment.
    for (int attempt = 1;; ++attempt) {
        if (writeOnce(path, bytes))
            return true;
        if (attempt == kSaveTries)
            return false;
        retryWait(kRetryPause);
    }
}

std::optional<std::string> readFileBytes(const fs::path& path)
{
    for (int attempt = 1;; ++attempt) {
        if (!fileExists(path))
            return std::nullopt;
        if (auto bytes = readOnce(path))
            return bytes;
        if (attempt == kReadTries)
            return std::nullopt;
        retryWait(kRetryPause);
    }
}

bool deleteFileRetry(const fs::path& path, bool withRetries)
{
    const int tries = withRetries ? kDeleteTries : 1;
    for (int attempt = 1;; ++attempt) {
        if (deleteOnce(path))
            return true;
        if (attempt == tries)
            return false;
        retryWait(kRetryPause);
    }
}

bool copyFileRetry(const fs::path& from, const fs::path& to)
{
    // The pause grows: 100 ms after the first failure, 100 ms more after each further one.
    for (int attempt = 1;; ++attempt) {
        if (copyOnce(from, to))
            return true;
        if (attempt == kCopyTries)
            return false;
        retryWait(kRetryPause * attempt);
    }
}
