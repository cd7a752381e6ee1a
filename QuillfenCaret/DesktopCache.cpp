/*
 * Keeps the desktop's answers in memory and forwards a question only when no answer is kept. The
 * getters look under the mutex, ask with it released, then take it again to store. A drop clears
 * entries and raises the epoch, which tells a getter still waiting for its answer that the answer
 * may be stale. placing() decides how much to drop, and knows() tells whether a later call would
 * have to ask.
 */
#include "QuillfenCaret/DesktopCache.hpp"

namespace quillfen::caret {

DesktopCache::DesktopCache(const WindowList* windows, TerminalSize terminalSize)
    : windows_(windows), terminalSize_(std::move(terminalSize)) {
    if (!terminalSize_) {
        terminalSize_ = [](std::int32_t shell) { return TerminalDevice::size(shell); };
    }
}

// Asked outside the lock: a slow desktop must not hold up the other thread, and an
// answer that a drop overtook is handed out but not kept.
template <class Map, class Key, class Ask>
static auto keptIn(std::mutex& mutex, const std::uint64_t& epoch, Map& map, const Key& key, Ask ask) {
    std::uint64_t asked = 0;
    {
        std::lock_guard guard(mutex);
        if (auto it = map.find(key); it != map.end()) {
            return it->second;
        }
        // Read under the same lock as the failed search, so a drop from here on is noticed below.
        asked = epoch;
    }
    auto answer = ask();
    std::lock_guard guard(mutex);
    if (asked == epoch) {
        map.insert_or_assign(key, answer);
    }
    return answer;
}

std::vector<WindowList::Window> DesktopCache::windows(std::int32_t ownerPID) const {
    return keptIn(mutex_, epoch_, windowsOf_, ownerPID,
                  [&] { return windows_ ? windows_->windows(ownerPID) : std::vector<Window>{}; });
}

std::optional<WindowList::Front> DesktopCache::frontmost() const {
    std::uint64_t asked = 0;
    {
        std::lock_guard guard(mutex_);
        // The outer optional says whether the question was asked; a kept inner none is an answer
        // too and is returned without asking again.
        if (front_) {
            return *front_;
        }
        asked = epoch_;
    }
    auto answer = windows_ ? windows_->frontmost() : std::nullopt;
    std::lock_guard guard(mutex_);
    if (asked == epoch_) {
        front_ = answer;
    }
    return answer;
}

std::optional<TerminalDevice::Size> DesktopCache::terminalSize(std::int32_t shell) const {
    return keptIn(mutex_, epoch_, sizes_, shell, [&] { return terminalSize_(shell); });
}

void DesktopCache::placing(std::int32_t shell, const std::optional<protocol::GridSize>& grid) {
    std::lock_guard guard(mutex_);
    if (shell != shell_) {
        shell_ = shell;
        grid_ = grid;
        dropLocked();
        return;
    }
    if (grid && grid != grid_) {
        // The cells changed while the window may not have: the device holds other pixels.
        grid_ = grid;
        // Keeps a size still being fetched for the old grid from being stored; windows and front
        // stay kept.
        ++epoch_;
        sizes_.clear();
    }
}

bool DesktopCache::knows(std::int32_t ownerPID, std::int32_t shell, Size size) const {
    std::lock_guard guard(mutex_);
    return front_ && windowsOf_.contains(ownerPID) && (size == Size::notNeeded || sizes_.contains(shell));
}

void DesktopCache::invalidate() {
    std::lock_guard guard(mutex_);
    dropLocked();
}

// The caller holds mutex_, which is not recursive.
void DesktopCache::dropLocked() {
    ++epoch_;
    front_.reset();
    windowsOf_.clear();
    sizes_.clear();
}

} // namespace quillfen::caret
