/*
 * Swaps the file-retry, host and mail waits for recorders that store each pause in milliseconds
 * and then call the test's action for it. Objects stack through g_innermost and m_outer: the
 * newest object's recorders are installed. When it ends, the enclosing object's recorders come
 * back, or empty functions once none is left, so objects must end in the reverse order of their
 * creation.
 */
#include "support/scoped_waits.h"

#include "common/file_routines.h"
#include "hostlink/host_commands.h"
#include "mail/mail_handoff.h"

std::function<void(std::chrono::milliseconds)> ScopedWaits::recorder(std::vector<long long>& pauses,
                                                                     const OnPause& action)
{
    // Captures the list and the action by reference, so an action set after install still takes
    // effect.
    return [this, &pauses, &action](std::chrono::milliseconds pause) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            pauses.push_back(pause.count());
        }
        // The action is called outside the lock, so it may read the pauses without deadlocking on
        // the non-recursive mutex.
        if (action)
            action(pause);
    };
}

namespace {
ScopedWaits* g_innermost = nullptr;
} // namespace

ScopedWaits::ScopedWaits() : m_outer(g_innermost)
{
    g_innermost = this;
    install();
}

ScopedWaits::~ScopedWaits()
{
    g_innermost = m_outer;
    if (m_outer != nullptr) {
        m_outer->install();
        return;
    }
    setMailWaitForTesting({});
    setHostWaitForTesting({});
    setRetryWaitForTesting({});
}

void ScopedWaits::install()
{
    setRetryWaitForTesting(recorder(m_filePauses, m_onFilePause));
    setHostWaitForTesting(recorder(m_hostPauses, m_onHostPause));
    setMailWaitForTesting(recorder(m_mailPauses, m_onMailPause));
}

std::vector<long long> ScopedWaits::filePauses() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_filePauses;
}

std::vector<long long> ScopedWaits::hostPauses() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_hostPauses;
}

std::vector<long long> ScopedWaits::mailPauses() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_mailPauses;
}

void ScopedWaits::clear()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_filePauses.clear();
    m_hostPauses.clear();
    m_mailPauses.clear();
}
