#pragma once
#include <chrono>
#include <functional>

class QWindow;

namespace quillfen::app {

// How bringing a window to the front ended.
enum class Activation {
    active,     // the window manager made it the active window by itself
    askedAgain, // it turned the request down; asked again, the window became active
    turnedDown, // asked again, it still is not the active window
    unavailable // no X server to ask (another platform, or the window went away)
};

// After a window was shown and asked for the focus: `settle` later, when the window
// manager has not made it the active window, asks once more the way the desktop's own
// taskbar does, and looks again `settle` after that. `done`, when given, gets the outcome
// on the main thread. Main thread only.
void ensureActivated(QWindow& window, std::function<void(Activation)> done = {},
                     std::chrono::milliseconds settle = std::chrono::milliseconds(300));

} // namespace quillfen::app
