#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "QuillfenUI/Geometry.hpp"
#include "QuillfenUI/PopupStyle.hpp"

// Where the completion popup goes. Everything here is in bottom-left screen space
// (origin at the bottom left of the main screen, y up), the space the caret locator's
// rectangles are converted to; toTopLeft flips a frame for the window system.
namespace quillfen::ui {

// The level of floating windows; the popup never goes below it.
inline constexpr int floatingWindowLevel = 3;

struct ScreenArea {
    Rect frame;
    // Without menu bars, docks and panels.
    Rect visibleFrame;
    bool operator==(const ScreenArea&) const = default;
};

struct PopupPlacement {
    Rect frame;
    int level = floatingWindowLevel;
    bool operator==(const PopupPlacement&) const = default;
};

struct PlacementRequest {
    size_t suggestionCount = 0;
    // Characters of the word being completed, left of the caret.
    int queryLength = 0;
    // The level of the terminal window holding the caret, when known.
    std::optional<int> windowLevel{};
    Rect caret{};
};

// The width of one character cell: a plausible caret's own width, else 8 points.
double cellWidth(const Rect& caret);

// Sizes the popup from the style, puts the first character of each name under the
// first character of the word, below the caret or above it when there is no room, and
// keeps it on the caret's screen (the main screen when no screen holds the caret;
// screens[mainScreen], or unclamped when there are no screens).
PopupPlacement placePopup(const PopupStyle& style, const PlacementRequest& request,
                          const std::vector<ScreenArea>& screens, size_t mainScreen = 0);

// A new size with the top-left corner of base kept, growing right and down.
Rect keepingTopLeft(const Rect& base, Size size);

// A bottom-left frame in top-left coordinates, given the main screen's height.
Rect toTopLeft(const Rect& frame, double mainScreenHeight);
Rect fromTopLeft(const Rect& frame, double mainScreenHeight);

} // namespace quillfen::ui
