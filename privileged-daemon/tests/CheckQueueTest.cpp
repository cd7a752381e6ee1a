/*
 * Takes one queue through the arrivals and finished checks of two users; each expectation builds
 * on the state the earlier calls left.
 */
#include "privileged-daemon/CheckQueue.hpp"

#include <gtest/gtest.h>

using quillfen::privileged::daemon::CheckQueue;

namespace {

TEST(CheckQueue, OneCheckPerUserAtATimeInTheOrderTheyCame) {
    CheckQueue queue;
    EXPECT_TRUE(queue.arrive(10, 1000));
    EXPECT_FALSE(queue.arrive(11, 1000)) << "the user already has a check running";
    EXPECT_FALSE(queue.arrive(12, 1000));
    EXPECT_TRUE(queue.arrive(20, 1001)) << "another user's caller is checked beside them";
    EXPECT_EQ(queue.checked(1000), 11);
    EXPECT_EQ(queue.checked(1000), 12);
    // The waiting list is empty here, but the entry of user 1000 stays until checked() finds
    // nobody to hand on, so 13 has to wait.
    EXPECT_FALSE(queue.arrive(13, 1000)) << "12 is still being checked";
    EXPECT_EQ(queue.checked(1000), 13);
    EXPECT_EQ(queue.checked(1000), std::nullopt);
    EXPECT_TRUE(queue.arrive(14, 1000)) << "nothing of the user's runs any more";
    EXPECT_EQ(queue.checked(1001), std::nullopt);
    EXPECT_TRUE(queue.arrive(21, 1001));
}

} // namespace
