#include "platform/Posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

using quillfen::platform::UniqueFd;

TEST(UniqueFd, ClosesOnceAndMovesOwnership) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd writer(fds[1]);
    {
        UniqueFd reader(fds[0]);
        UniqueFd moved(std::move(reader));
        EXPECT_FALSE(reader);
        EXPECT_EQ(moved.get(), fds[0]);
    }
    // The read end is closed, so writing now fails with EPIPE rather than blocking.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    EXPECT_EQ(::write(writer.get(), "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    struct timespec zero {};
    sigtimedwait(&set, nullptr, &zero);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
