#pragma once
#include <atomic>
#include <thread>

namespace quillfen::testing {

// The accessibility bus launcher's switch as at-spi-bus-launcher serves it on the
// session bus of the test (org.a11y.Bus, /org/a11y/bus, org.a11y.Status.IsEnabled):
// readable and writable, served by a thread of its own until destroyed.
class FakeAccessibilityLauncher {
public:
    explicit FakeAccessibilityLauncher(bool enabled);
    ~FakeAccessibilityLauncher();
    FakeAccessibilityLauncher(const FakeAccessibilityLauncher&) = delete;
    FakeAccessibilityLauncher& operator=(const FakeAccessibilityLauncher&) = delete;

    bool enabled() const { return enabled_; }
    void set(bool on) { enabled_ = on; }

private:
    void serve();

    std::atomic<bool> enabled_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace quillfen::testing
