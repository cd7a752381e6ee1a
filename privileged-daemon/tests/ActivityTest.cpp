#include "privileged-daemon/Activity.hpp"

#include <functional>
#include <gtest/gtest.h>

#include "testing/ManualClock.hpp"

namespace qtest = quillfen::testing;
using quillfen::privileged::daemon::Activity;
using namespace std::chrono_literals;

namespace {

// Moves the clock a second at a time; the clock's second (it starts at 0) at which a
// timer first finds the daemon idle, or -1 within the limit.
int exitSecond(qtest::ManualClock& clock, Activity& activity, int limit,
               const std::function<void(int second)>& atSecond = {}) {
    for (int second = 1; second <= limit; ++second) {
        clock.advance(1s);
        if (atSecond) atSecond(second);
        if (activity.fireDue()) {
            return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
        }
    }
    return -1;
}

} // namespace

TEST(Activity, WithNoRequestTheDaemonEndsTheIdleTimeAfterStartUp) {
    qtest::ManualClock clock;
    Activity activity(clock, 60s);
    EXPECT_EQ(activity.nextDeadline(), clock.now() + 60s);
    EXPECT_EQ(exitSecond(clock, activity, 200), 60);
}

TEST(Activity, TwoRequestsThirtySecondsApartEndItSixtySecondsAfterTheSecondReply) {
    qtest::ManualClock clock;
    Activity activity(clock, 60s);
    auto request = [&](int second) {
        if (second == 10 || second == 40) {
            activity.begin();
            clock.advance(2s); // the step runs two seconds
            activity.end();
            activity.scheduleIdleExit();
        }
    };
    // On the clock the second request begins at 42 (the first step took two seconds) and
    // replies at 44.
    EXPECT_EQ(exitSecond(clock, activity, 300, request), 44 + 60);
    EXPECT_EQ(activity.generation(), 2);
    EXPECT_EQ(activity.running(), 0);
}

TEST(Activity, ATimerThatFiresDuringALongStepDoesNothing) {
    qtest::ManualClock clock;
    Activity activity(clock, 60s);
    clock.advance(5s);
    activity.begin();
    clock.advance(90s);
    EXPECT_FALSE(activity.fireDue()) << "the start-up timer fired while a step ran";
    activity.end();
    activity.scheduleIdleExit();
    EXPECT_EQ(exitSecond(clock, activity, 200), 95 + 60);
}

TEST(Activity, AStepStillRunningWhenItsOwnTimerWouldFireKeepsTheDaemon) {
    qtest::ManualClock clock;
    Activity activity(clock, 60s);
    activity.begin();
    activity.begin();
    activity.end();
    activity.scheduleIdleExit(); // armed while the other request still runs
    EXPECT_EQ(exitSecond(clock, activity, 120), -1);
    activity.end();
    activity.scheduleIdleExit();
    EXPECT_EQ(exitSecond(clock, activity, 120), 120 + 60);
}
