#include "common/file_replace.h"

#include "common/posix_syscalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeNewFile(const std::filesystem::path& path, std::string_view bytes, NewFileAccess access)
{
    const PosixSyscalls& calls = posixSyscalls();
    const bool ownerOnly = access == NewFileAccess::OwnerOnly;
    const int fd =
        calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return false;
    // The umask can only narrow the mode; fchmod makes an owner-only file exactly 0600 before a byte is written.
    bool ok = !ownerOnly || ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t written = calls.write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
            done += static_cast<std::size_t>(written);
    }
    // On disk before the rename, so that a crash leaves the old file or the new one, never half a file.
    ok = ok && calls.fsync(fd) == 0;
    ok = calls.close(fd) == 0 && ok;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

bool replaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}
