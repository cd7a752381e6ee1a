#pragma once
#include <chrono>
#include <stop_token>

namespace quillfen::platform {

// The time a delayed task waits on and the calendar time stamped on backups, records
// and rankings, passed in (or put in place for the process) so that tests move it by
// hand instead of sleeping or reading the machine's.
class Clock {
public:
    // Monotonic: setting the wall clock does not move it.
    using TimePoint = std::chrono::steady_clock::time_point;
    using Date = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual Date date() const = 0;
    // Blocks until now() reaches the deadline or a stop is requested on the token.
    virtual void sleepUntil(TimePoint deadline, std::stop_token stop) = 0;

    // The process's clock: the machine's, unless a test has put another in its place.
    static Clock& current();
    // Puts clock in place of the process's (nullptr: the machine's again); returns the
    // one it replaces. The clock must outlive its use.
    static Clock* replaceCurrent(Clock* clock);
};

class SteadyClock : public Clock {
public:
    TimePoint now() const override;
    Date date() const override;
    void sleepUntil(TimePoint deadline, std::stop_token stop) override;
};

} // namespace quillfen::platform
