/*
 * Saves a secret by writing it to a fresh, randomly named companion file beside the target, opened
 * with owner-only rights, and then letting replaceFileWith put that file in the target's place.
 * companionOf supplies the name, and any failure after the file is created removes it.
 */
#include "mail/owner_only_file.h"

#include "common/file_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path companionOf(const std::filesystem::path& path)
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::filesystem::path companion = path;
    // Up to nine random digits are appended, so "acc.json" may become "acc.json.123456789.tmp".
    companion += "." + std::to_string(generator() % 1000000000ull) + ".tmp";
    return companion;
}

} // namespace

bool saveOwnerOnlyFile(const std::filesystem::path& path, std::string_view bytes)
{
    const std::filesystem::path companion = companionOf(path);
    // Created 0600 from the first byte on: a secret is never readable by others, whatever the umask.
    const int fd = ::open(companion.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    // The loop is needed because write may take only part of the bytes; a zero return ends it as a
    // failure.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            done += static_cast<std::size_t>(written);
    }
    ok = ::close(fd) == 0 && ok;
    if (ok && replaceFileWith(companion, path))
        return true;
    ::unlink(companion.c_str());
    return false;
}
