#pragma once
#include <cstdint>

namespace quillfen::ui {

// How a floating panel behaves among other windows, kept as the numbers other parts of
// the app speak in. On X11 the panel is a window no window manager manages, which by
// itself floats over every desktop and stays out of window cycling.
struct WindowTraits {
    // Window levels.
    static constexpr int floating = 3;
    static constexpr int popUpMenu = 101;
    // Collection behaviour bits.
    static constexpr std::uint32_t canJoinAllSpaces = 1;
    static constexpr std::uint32_t moveToActiveSpace = 2;
    static constexpr std::uint32_t transient = 8;
    static constexpr std::uint32_t ignoresCycle = 64;
    static constexpr std::uint32_t fullScreenAuxiliary = 256;
    // What every floating panel adds to the behaviour it is given.
    static constexpr std::uint32_t panelBehavior = transient | ignoresCycle | fullScreenAuxiliary;

    int level = floating;
    std::uint32_t collectionBehavior = panelBehavior;

    // A panel's traits: the given behaviour plus transient, ignores-cycle and
    // full-screen-auxiliary.
    static WindowTraits panel(int level, std::uint32_t extraBehavior) {
        return {level, extraBehavior | panelBehavior};
    }
    bool operator==(const WindowTraits&) const = default;
};

} // namespace quillfen::ui
