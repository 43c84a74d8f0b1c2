#include "common/file_routines.h"

#include "common/file_replace.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kSaveTries = 100;
constexpr int kReadTries = 100;
constexpr int kDeleteTries = 100;
constexpr int kCopyTries = 10;
constexpr std::chrono::milliseconds kRetryPause{100};

// A name beside the target that no other writer uses: the target's name, a random part and ".tmp".
fs::path companionName(const fs::path& path)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix = ".";
    for (std::uint64_t bits = generator(), i = 0; i < 12; ++i, bits >>= 4)
        suffix += kHex[bits & 15];
    suffix += ".tmp";
    fs::path companion = path;
    companion += suffix;
    return companion;
}

// The bytes go into a new file beside the target, which then replaces the target in one step: the target is
// never opened, so a link of that name is replaced and not followed, and a crash leaves the old content or
// the new one.
bool writeOnce(const fs::path& path, std::string_view bytes)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec); // a failure shows when the file cannot be created
    if (fs::is_directory(fs::symlink_status(path, ec)))
        return false;
    const fs::path companion = companionName(path);
    if (!writeNewFile(companion, bytes))
        return false;
    if (replaceFileWith(companion, path))
        return true;
    fs::remove(companion, ec);
    return false;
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

// A NUL inside a name would cut it short at the system call and name another file: such a path is refused.
bool hasNul(const fs::path& path)
{
    const auto& native = path.native();
    return std::find(native.begin(), native.end(), fs::path::value_type(0)) != native.end();
}

// Something that exists but is no regular file (a folder, a FIFO, a device) does not become one by waiting.
bool existsButIsNoFile(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status);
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
    const std::optional<std::string> bytes = readOnce(from);
    return bytes && writeOnce(to, *bytes);
}

} // namespace

bool saveFileBytes(const fs::path& path, std::string_view bytes)
{
    if (hasNul(path))
        return false;
    // A folder in the file's place never goes away by itself: no reason to wait for it.
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return false;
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
    if (hasNul(path))
        return std::nullopt;
    for (int attempt = 1;; ++attempt) {
        if (!fileExists(path) || existsButIsNoFile(path))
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
    if (hasNul(path))
        return false;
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
    if (hasNul(from) || hasNul(to))
        return false;
    // The pause grows: 100 ms after the first failure, 100 ms more after each further one.
    for (int attempt = 1;; ++attempt) {
        if (copyOnce(from, to))
            return true;
        if (attempt == kCopyTries)
            return false;
        retryWait(kRetryPause * attempt);
    }
}
