/*
 * Keeps a shared discovery file of pipe names. Additions and removals take an exclusive lock on a
 * side file, read all non-empty lines, change the list in memory and write the whole list to a
 * temporary file, which is then renamed over the original. readDiscoveryLines takes no lock of its
 * own; the rename ensures a reader sees either the old list or the new one. The lock is held only
 * while the DiscoveryLock object lives, so the read, change and write steps all run inside its
 * scope.
 */
#include "sim_discovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "common/error.h"
#include "common/file_routines.h"
#include "common/text_lines.h"

namespace fs = std::filesystem;

namespace {

// Holds an exclusive flock on "<discovery file>.lock" for its lifetime.
class DiscoveryLock
{
public:
    explicit DiscoveryLock(const fs::path& discoveryFile)
    {
        const fs::path lockPath = discoveryFile.string() + ".lock";
        // O_NOFOLLOW refuses a lock path that is a symbolic link. When open fails, m_fd stays
        // negative and locked() reports false. flock blocks until another holder closes its
        // descriptor.
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~DiscoveryLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    DiscoveryLock(const DiscoveryLock&) = delete;
    DiscoveryLock& operator=(const DiscoveryLock&) = delete;
    [[nodiscard]] bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool writeLines(const fs::path& discoveryFile, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    const fs::path temporary = discoveryFile.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(temporary, discoveryFile, error);
    return !error;
}

} // namespace

std::vector<std::string> readDiscoveryLines(const fs::path& discoveryFile)
{
    std::vector<std::string> lines;
    if (const auto bytes = readFileBytes(discoveryFile)) {
        // Empty lines are dropped, so a trailing line end or a blank line adds no entry.
        for (std::string& line : splitLines(*bytes))
            if (!line.empty())
                lines.push_back(std::move(line));
    }
    return lines;
}

void addDiscoveryLine(const fs::path& discoveryFile, const std::string& pipeName)
{
    DiscoveryLock lock(discoveryFile);
    if (!lock.locked())
        throw EKMError("Die Datei " + cp1252FromPath(discoveryFile) + " kann nicht gesperrt werden.");
    std::vector<std::string> lines = readDiscoveryLines(discoveryFile);
    lines.push_back(pipeName);
    if (!writeLines(discoveryFile, lines))
        throw EKMError("Die Datei " + cp1252FromPath(discoveryFile) + " kann nicht geschrieben werden.");
}

void removeDiscoveryLine(const fs::path& discoveryFile, const std::string& pipeName) noexcept
{
    try {
        DiscoveryLock lock(discoveryFile);
        std::vector<std::string> lines = readDiscoveryLines(discoveryFile);
        // Only the first matching line is removed, and the file is rewritten only in that case.
        // With no match, the file is left as it is.
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (*it == pipeName) {
                lines.erase(it);
                (void)writeLines(discoveryFile, lines);
                return;
            }
        }
    } catch (...) {
        // Leaving a stale line behind is harmless: the companion skips instances that do not answer.
    }
}
