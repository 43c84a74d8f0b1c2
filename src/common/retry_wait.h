#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>

// Waits between retries. Tests install a function that records instead of sleeping.
using RetryWait = std::function<void(std::chrono::milliseconds)>;

// One replaceable wait: sleeps the calling thread unless a test installed a function. Thread-safe.
class RetryWaitSeam
{
public:
    // Waits for the pause through the installed function, or sleeps.
    void wait(std::chrono::milliseconds pause) const;
    // The same, but a sleep ends early when stop is requested (an installed function is called as it is).
    void wait(std::chrono::milliseconds pause, const std::stop_token& stop) const;
    // Installs the function; an empty one restores the real sleep.
    void replace(RetryWait wait);

private:
    mutable std::mutex m_mutex;
    RetryWait m_wait;
};

// Sleeps the calling thread for real: the wait of every seam that no test replaced.
void sleepFor(std::chrono::milliseconds pause);

// The wait between the tries of the file routines (and of what retries like them).
[[nodiscard]] RetryWaitSeam& fileRetryWait();
// Waits between two file tries through fileRetryWait().
void retryWait(std::chrono::milliseconds pause);
void setRetryWaitForTesting(RetryWait wait); // empty restores the real sleep
