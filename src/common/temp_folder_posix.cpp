#include "common/temp_folder.h"

#include "common/cp1252_literal.h"
#include "common/error.h"
#include "common/file_routines.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a descriptor on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void fail(const std::string& folder, const char* what, int error = 0)
{
    std::string message = "Der temporäre Programmordner \""_cp1252 + folder + "\" " + what;
    if (error != 0)
        message += std::string(" (") + std::strerror(error) + ")";
    throw EKMError(message);
}

} // namespace

std::filesystem::path programTempFolder()
{
    // The folder holds query results and mail account files, so it must be private to the user:
    // it is created with mode 0700, and an existing one is only used when it is a real folder of the
    // same user (never a symbolic link that another user could have planted in a shared /tmp).
    const char* tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    const uid_t uid = ::geteuid();
    const std::filesystem::path folder = base / ("KMTempDir-" + std::to_string(uid));
    const std::string shown = cp1252FromPath(folder);

    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(shown, "kann nicht angelegt werden.", errno);

    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0)
        fail(shown, "kann nicht gelesen werden.", errno);
    if (S_ISLNK(info.st_mode))
        fail(shown, "ist ein symbolischer Link und wird aus Sicherheitsgründen nicht benutzt."_cp1252);
    if (!S_ISDIR(info.st_mode))
        fail(shown, "ist kein Ordner.");

    // Checked again on the opened folder itself, so that nothing can be swapped in between.
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        fail(shown, "kann nicht geöffnet werden."_cp1252, errno);
    if (::fstat(fd.get(), &info) != 0)
        fail(shown, "kann nicht gelesen werden.", errno);
    if (!S_ISDIR(info.st_mode))
        fail(shown, "ist kein Ordner.");
    if (info.st_uid != uid)
        fail(shown, "gehört einem anderen Benutzer und wird aus Sicherheitsgründen nicht benutzt."_cp1252);
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0)
        fail(shown, "kann nicht auf die Rechte 0700 eingeschränkt werden."_cp1252, errno);

    return folder / "";
}
