#pragma once
#include <cstdint>
#include <string_view>
#include <vector>


namespace quillfen::ui {

// How a floating panel behaves among other windows, kept as the numbers other parts of
// the app speak in; the X11 window maps them to EWMH states.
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

// Whether the panel shows on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF).
inline bool onAllDesktops(const WindowTraits& traits) {
    return (traits.collectionBehavior & WindowTraits::canJoinAllSpaces) != 0;
}

// The _NET_WM_STATE atoms for these traits: above normal windows for any level over 0,
// on every desktop for can-join-all-spaces, out of task bars and pagers when it ignores
// window cycling.
std::vector<std::string_view> ewmhStates(const WindowTraits& traits);

} // namespace quillfen::ui
