#pragma once
#include <chrono>
#include <memory>
#include <optional>

namespace quillfen::platform {

// Whether the desktop is dark now: the override stored under "AppleInterfaceStyle" in the
// global defaults domain ("Dark" is dark, any other value light), else what the desktop
// portal answers for its color-scheme, else light.
bool desktopPrefersDark();

// The portal's answer on the session bus: true for "prefer dark", false for any other
// preference; none when there is no bus or no portal answered within the time.
std::optional<bool> portalPrefersDark(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// The desktop's "enable-animations" of org.gnome.desktop.interface through the portal;
// none when there is no bus or no portal answered within the time.
std::optional<bool> portalEnablesAnimations(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
// Whether the desktop asks for reduced motion: animations switched off there; on when
// nothing answers.
bool desktopReducesMotion();

// Follows the desktop portal's color-scheme on its own session-bus connection, for a
// caller's event loop: wait for fd() to be readable, then call process().
class AppearanceWatch {
public:
    // None without a session bus.
    static std::unique_ptr<AppearanceWatch> open();
    ~AppearanceWatch();
    AppearanceWatch(const AppearanceWatch&) = delete;
    AppearanceWatch& operator=(const AppearanceWatch&) = delete;

    int fd() const;
    // Handles what arrived; whether the desktop is dark now when the portal announced a
    // new color-scheme (the stored override still wins), else none.
    std::optional<bool> process();

private:
    struct Impl;
    explicit AppearanceWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace quillfen::platform
