/*
 * Hands out the process's clock through one atomic pointer, falling back to a steady machine clock
 * when it is null, and sleeps on a condition variable that a stop token can interrupt.
 */
#include "platform/Clock.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quillfen::platform {

namespace {

std::atomic<Clock*> replacement{nullptr};

} // namespace

Clock& Clock::current() {
    static SteadyClock machine;
    Clock* clock = replacement.load(std::memory_order_acquire);
    return clock ? *clock : machine;
}

Clock* Clock::replaceCurrent(Clock* clock) { return replacement.exchange(clock, std::memory_order_acq_rel); }

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

Clock::Date SteadyClock::date() const { return std::chrono::system_clock::now(); }

void SteadyClock::sleepUntil(TimePoint deadline, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is constantly false, so a spurious wakeup goes back to waiting and only the
    // deadline or a stop request ends the call.
    wake.wait_until(lock, stop, deadline, [] { return false; });
}

} // namespace quillfen::platform
