/*
 * Implements the move-only owner of a mapped view and the switch that lets tests replace the
 * system platform. A MappedFile calls its release function only from reset, which runs on
 * destruction or before a move assignment overwrites it. A moved-from object is left closed with
 * no release function, so a view is released at most once. platform() returns the installed test
 * object while one is set, and otherwise the system object.
 */
#include "platform/platform.h"

#include <utility>

MappedFile::MappedFile(const char* data, std::size_t size, Release release, std::intptr_t extra)
    : m_data(data), m_size(size), m_release(release), m_extra(extra), m_open(true)
{
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_release(std::exchange(other.m_release, nullptr)), m_extra(std::exchange(other.m_extra, 0)),
      m_open(std::exchange(other.m_open, false))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_release = std::exchange(other.m_release, nullptr);
        m_extra = std::exchange(other.m_extra, 0);
        m_open = std::exchange(other.m_open, false);
    }
    return *this;
}

MappedFile::~MappedFile()
{
    reset();
}

void MappedFile::reset() noexcept
{
    // An empty-file view carries no release function, so nothing is unmapped for it.
    if (m_release)
        m_release(m_data, m_size, m_extra);
    m_data = nullptr;
    m_size = 0;
    m_release = nullptr;
    m_extra = 0;
    m_open = false;
}

namespace {

IPlatform* g_replacement = nullptr;

} // namespace

IPlatform& platform()
{
    return g_replacement ? *g_replacement : systemPlatform();
}

void setPlatformForTesting(IPlatform* replacement)
{
    g_replacement = replacement;
}
