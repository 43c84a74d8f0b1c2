#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "sim_process.h"

// The child-process helper must never leave a test waiting for the CTest time limit.

TEST(ChildProcessTest, AChildThatIgnoresTerminationIsKilledAfterTheGracePeriod)
{
    // An ignored SIGTERM stays ignored across exec, so only SIGKILL stops this child.
    ChildProcess child({"/bin/sh", "-c", "trap '' TERM; echo ready; exec tail -f /dev/null"});
    ASSERT_EQ(child.readLine(), "ready");
    EXPECT_EQ(child.terminate(std::chrono::milliseconds(100)), 128 + SIGKILL);
    EXPECT_FALSE(child.running());
}

TEST(ChildProcessTest, AChildThatStopsOnTerminationIsNotKilled)
{
    ChildProcess child({"/bin/sh", "-c", "echo ready; exec tail -f /dev/null"});
    ASSERT_EQ(child.readLine(), "ready");
    EXPECT_EQ(child.terminate(), 128 + SIGTERM);
}

TEST(ChildProcessTest, ALineThatDoesNotComeEndsTheReadAtTheLimit)
{
    ChildProcess child({"/bin/sh", "-c", "printf 'no line end'; exec tail -f /dev/null"});
    EXPECT_EQ(child.readLine(std::chrono::milliseconds(100)), std::nullopt);
    EXPECT_TRUE(child.timedOut());
    EXPECT_TRUE(child.running()) << "the child is stopped by its owner, not by the read";
}

TEST(ChildProcessTest, TheEndOfTheOutputIsNoTimeOut)
{
    ChildProcess child({"/bin/sh", "-c", "exit 3"});
    EXPECT_EQ(child.readLine(std::chrono::milliseconds(10000)), std::nullopt);
    EXPECT_FALSE(child.timedOut());
    EXPECT_EQ(child.wait(), 3);
}
