#include "platform/stop_request.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// SIGTERM no longer ends the process while the watch lives: it is reported, and taken once.
TEST(StopRequest, SigtermIsReportedInsteadOfEndingTheProcess)
{
    const auto watch = watchStopRequests();
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watchStopRequests(), nullptr); // one watch at a time
    EXPECT_FALSE(readable(watch->fd()));
    EXPECT_FALSE(watch->take());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(readable(watch->fd()));
    EXPECT_TRUE(watch->take());
    EXPECT_FALSE(readable(watch->fd()));
    EXPECT_FALSE(watch->take());
}

TEST(StopRequest, EndingTheWatchRestoresThePreviousAction)
{
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        const auto watch = watchStopRequests();
        ASSERT_NE(watch, nullptr);
        struct sigaction during = {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &during), 0);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_NE(watchStopRequests(), nullptr); // a new watch may start
}

// A stop with nothing to keep ends the process as SIGTERM always did.
TEST(StopRequest, StopAsRequestedEndsTheProcessBySigterm)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto watch = watchStopRequests();
        if (watch)
            watch->stopAsRequested();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
