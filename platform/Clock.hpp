#pragma once
#include <chrono>
#include <stop_token>

namespace quillfen::platform {

// The time a delayed task waits on, passed in so that tests move it by hand instead of
// sleeping. Monotonic: setting the wall clock does not move it.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Blocks until now() reaches the deadline or a stop is requested on the token.
    virtual void sleepUntil(TimePoint deadline, std::stop_token stop) = 0;
};

class SteadyClock : public Clock {
public:
    TimePoint now() const override;
    void sleepUntil(TimePoint deadline, std::stop_token stop) override;
};

} // namespace quillfen::platform
