#pragma once

#include "common/file_routines.h"

#include <vector>

// Installs a retry wait that records each pause instead of sleeping, for the life of the object.
class RetryWaitRecorder
{
public:
    RetryWaitRecorder()
    {
        setRetryWaitForTesting([this](std::chrono::milliseconds pause) { m_pauses.push_back(pause.count()); });
    }
    ~RetryWaitRecorder() { setRetryWaitForTesting({}); }
    RetryWaitRecorder(const RetryWaitRecorder&) = delete;
    RetryWaitRecorder& operator=(const RetryWaitRecorder&) = delete;

    [[nodiscard]] const std::vector<long long>& pauses() const { return m_pauses; }

private:
    std::vector<long long> m_pauses;
};
