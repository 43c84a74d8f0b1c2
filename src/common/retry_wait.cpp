#include "common/retry_wait.h"

#include <condition_variable>
#include <thread>
#include <utility>

void RetryWaitSeam::wait(std::chrono::milliseconds pause) const
{
    // The function is copied out of the lock, so that a wait that replaces the seam cannot deadlock.
    RetryWait wait;
    {
        const std::lock_guard lock(m_mutex);
        wait = m_wait;
    }
    if (wait)
        wait(pause);
    else
        sleepFor(pause);
}

void RetryWaitSeam::wait(std::chrono::milliseconds pause, const std::stop_token& stop) const
{
    RetryWait wait;
    {
        const std::lock_guard lock(m_mutex);
        wait = m_wait;
    }
    if (wait) {
        wait(pause);
        return;
    }
    // Nobody notifies the variable: only the stop request or the end of the pause ends the wait.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    (void)woken.wait_for(lock, stop, pause, [] { return false; });
}

void RetryWaitSeam::replace(RetryWait wait)
{
    const std::lock_guard lock(m_mutex);
    m_wait = std::move(wait);
}

void sleepFor(std::chrono::milliseconds pause)
{
    std::this_thread::sleep_for(pause);
}

RetryWaitSeam& fileRetryWait()
{
    static RetryWaitSeam seam;
    return seam;
}

void retryWait(std::chrono::milliseconds pause)
{
    fileRetryWait().wait(pause);
}

void setRetryWaitForTesting(RetryWait wait)
{
    fileRetryWait().replace(std::move(wait));
}
