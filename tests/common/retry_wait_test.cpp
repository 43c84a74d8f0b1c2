/*
 * Tests that RetryWaitSeam::wait returns as soon as its stop token is stopped, and that a function
 * installed with replace receives each pause instead of a real wait. With a 24-hour pause, a
 * failure shows as a hung test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>
#include <vector>

#include "common/retry_wait.h"

namespace {

// A pause that would outlast any test run: the wait can only end through the stop request.
constexpr std::chrono::milliseconds kEndlessPause = std::chrono::hours(24);

TEST(RetryWaitSeamTest, StoppedWaitEndsWithoutSleepingThePause)
{
    const RetryWaitSeam seam;
    std::stop_source stop;
    // The stop is requested before the wait begins, so wait must look at the token before pausing.
    stop.request_stop();
    seam.wait(kEndlessPause, stop.get_token());
}

TEST(RetryWaitSeamTest, StopRequestFromAnotherThreadEndsARunningWait)
{
    const RetryWaitSeam seam;
    std::stop_source stop;
    std::jthread waiter([&seam, token = stop.get_token()] { seam.wait(kEndlessPause, token); });
    // The stop may land before or after the thread enters wait; join returns in both cases only if
    // the wait honours the token.
    stop.request_stop();
    waiter.join();
}

TEST(RetryWaitSeamTest, InstalledFunctionIsCalledWithThePause)
{
    RetryWaitSeam seam;
    std::vector<long long> pauses;
    seam.replace([&pauses](std::chrono::milliseconds pause) { pauses.push_back(pause.count()); });
    seam.wait(std::chrono::milliseconds(1000), std::stop_token());
    // This call passes no token; both calls reach the installed function, in order.
    seam.wait(std::chrono::milliseconds(100));
    EXPECT_EQ(pauses, (std::vector<long long>{1000, 100}));
}

} // namespace
