#pragma once
#include <cstdint>

#include <QQuickWindow>

#include "QuillfenUI/Geometry.hpp"
#include "QuillfenUI/WindowTraits.hpp"

namespace quillfen::ui {

// A frameless window that floats above other windows without ever taking focus. The
// window manager does not manage it (override-redirect, as completion lists and tooltips
// are): it is mapped, moved and resized by the X server alone, with no round trip through
// the window manager, and it is in no task bar, pager or window cycle and on every
// desktop. It raises itself whenever it is shown, and accepts no focus. Frames are in
// bottom-left screen space (origin at the bottom left of the main screen, y up),
// flipped to Qt's top-left space here only.
class FloatingPanel : public QQuickWindow {
    Q_OBJECT
public:
    FloatingPanel(int level, std::uint32_t collectionBehavior);

    const WindowTraits& traits() const { return traits_; }
    void setLevel(int level);
    // The colour behind the content: see-through where a compositor blends windows,
    // this colour, opaque, where none does.
    void setBackdrop(const QColor& color);
    // Whether the backdrop fills the window, opaque: no compositor blends it.
    static bool backdropFills();

    // Sets the frame at once, without animation.
    void setFrame(const Rect& frame);
    // A new size whose top edge stays at top.
    void setFrameKeepingTop(Size size, double left, double top);
    Rect frame() const;

    // Shows the panel without activating it or taking focus from anyone.
    void showWithoutActivating();

    // The height that flips between the two spaces: the main screen's bottom edge.
    static double mainScreenBottom();

private:
    void markAsCompletionList();
    void fillBeforeFirstFrame();

    WindowTraits traits_;
    std::uint32_t typeAtom_ = 0;
    std::uint32_t comboAtom_ = 0;
};

// The completion popup's panel: floating level, on every desktop.
class CompletionPanel : public FloatingPanel {
    Q_OBJECT
public:
    CompletionPanel() : FloatingPanel(WindowTraits::floating, WindowTraits::canJoinAllSpaces) {}
};

} // namespace quillfen::ui
