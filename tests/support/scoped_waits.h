#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// Replaces the three waits of the system for the object's life: between file tries (common), between tries
// to reach Kalmora (hostlink) and while the mail service takes a mail (mail). No wait sleeps; each records its
// pause in milliseconds (also from other threads), and a test may act on each pause (make the next try succeed,
// hold a wait); set the actions before the waits can run. At the end the waits of an enclosing object come back,
// or the real ones.
class ScopedWaits
{
public:
    using OnPause = std::function<void(std::chrono::milliseconds)>;

    ScopedWaits();
    ~ScopedWaits();
    ScopedWaits(const ScopedWaits&) = delete;
    ScopedWaits& operator=(const ScopedWaits&) = delete;

    void onFilePause(OnPause action) { m_onFilePause = std::move(action); }
    void onHostPause(OnPause action) { m_onHostPause = std::move(action); }
    void onMailPause(OnPause action) { m_onMailPause = std::move(action); }

    [[nodiscard]] std::vector<long long> filePauses() const;
    [[nodiscard]] std::vector<long long> hostPauses() const;
    [[nodiscard]] std::vector<long long> mailPauses() const;
    // Forgets the pauses recorded so far.
    void clear();

private:
    void install();
    [[nodiscard]] std::function<void(std::chrono::milliseconds)> recorder(std::vector<long long>& pauses,
                                                                          const OnPause& action);

    mutable std::mutex m_lock;
    std::vector<long long> m_filePauses;
    std::vector<long long> m_hostPauses;
    std::vector<long long> m_mailPauses;
    OnPause m_onFilePause;
    OnPause m_onHostPause;
    OnPause m_onMailPause;
    ScopedWaits* m_outer;
};
