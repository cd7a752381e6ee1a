#pragma once
#include "QuillfenCaret/TerminalDevice.hpp"
#include "QuillfenCaret/WindowList.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfen::caret {

// What placing one shell's popup asks of the desktop, kept from one keystroke to the next:
// the application in front, its windows and the shell's terminal size. Asking the X server
// and the terminal device anew costs round trips on every key, while none of it changes
// unless the window does. The owner drops it whenever it learns of a change (the window's
// focus, place or size; the popup of another shell; a window no longer followed); the grid
// itself always comes fresh with the shell's reports, and a report of another grid (the
// terminal's font size changed inside the same window) drops the terminal size.
// Thread-safe: the locator's queue reads it as well as the main thread.
class DesktopCache final : public WindowList {
public:
    using TerminalSize = std::function<std::optional<TerminalDevice::Size>(std::int32_t shell)>;

    // The desktop it stands in front of; a null windows list has no windows.
    DesktopCache(const WindowList* windows, TerminalSize terminalSize);

    std::vector<Window> windows(std::int32_t ownerPID) const override;
    std::optional<Front> frontmost() const override;
    std::optional<TerminalDevice::Size> terminalSize(std::int32_t shell) const;

    // What follows is about this shell's popup, on the grid it reported (none without a
    // report): another shell's drops what is kept, another grid the terminal size.
    void placing(std::int32_t shell, const std::optional<protocol::GridSize>& grid);
    void invalidate();
    // Whether the application in front and its windows are kept, with the shell's terminal
    // size where it is needed: asking for them then reads only memory.
    enum class Size { needed, notNeeded };
    bool knows(std::int32_t ownerPID, std::int32_t shell, Size size) const;

private:
    void dropLocked();

    const WindowList* windows_;
    TerminalSize terminalSize_;
    mutable std::mutex mutex_;
    std::int32_t shell_ = 0;
    std::optional<protocol::GridSize> grid_;
    // Bumped by every drop: an answer fetched before one is not kept.
    std::uint64_t epoch_ = 0;
    mutable std::optional<std::optional<Front>> front_;
    mutable std::map<std::int32_t, std::vector<Window>> windowsOf_;
    mutable std::map<std::int32_t, std::optional<TerminalDevice::Size>> sizes_;
};

} // namespace quillfen::caret
