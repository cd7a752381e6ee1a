#pragma once
#include <cstdint>
#include <optional>

#include <QQuickWindow>
#include <QRect>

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

    // Sets the frame at once, without animation; all of the window shows.
    void setFrame(const Rect& frame);
    // A new size whose top edge stays at top.
    void setFrameKeepingTop(Size size, double left, double top);
    // The part of the window that shows.
    Rect frame() const;
    // The whole window, of which a cut may show only a part.
    Rect windowFrame() const;

    // Whether a cut of the window, as it is, can show this frame: one inside it, as wide
    // and at its left edge, where the X server cuts windows to a shape.
    bool canCutTo(const Rect& frame) const;
    // Shows only that part of the window, which keeps its size: a change of height then
    // needs no new size, no new picture of the whole window and no second render.
    void cutTo(const Rect& frame);
    // Where the part shown starts, down from the window's top edge.
    double cutOffset() const;

    // Shows the panel without activating it or taking focus from anyone.
    void showWithoutActivating();

    // The height that flips between the two spaces: the main screen's bottom edge.
    static double mainScreenBottom();

private:
    void markAsCompletionList();
    void fillBeforeFirstFrame();
    // Drops the cut: all of the window shows.
    void showWhole();

    WindowTraits traits_;
    // The part shown, in the window's own top-left space; none while all of it shows.
    std::optional<QRect> cut_;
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
