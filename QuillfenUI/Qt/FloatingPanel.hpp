#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <QQuickWindow>

#include "QuillfenUI/Geometry.hpp"
#include "QuillfenUI/WindowTraits.hpp"

struct xcb_connection_t;

namespace quillfen::ui {

// A frameless window that floats above other windows without ever taking focus: a
// tool window that stays on top and accepts no focus, shown without activation, kept
// out of task bars and pagers. Frames are in bottom-left screen space (origin at the
// bottom left of the main screen, y up), flipped to Qt's top-left space here only.
class FloatingPanel : public QQuickWindow {
    Q_OBJECT
public:
    FloatingPanel(int level, std::uint32_t collectionBehavior);

    const WindowTraits& traits() const { return traits_; }
    void setLevel(int level);
    // The colour behind the content: see-through where a compositor blends windows,
    // this colour, opaque, where none does.
    void setBackdrop(const QColor& color);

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
    void applyWindowStates();
    void fillBeforeFirstFrame();
    void keepPlace();
    std::uint32_t atom(xcb_connection_t* connection, std::string_view name);

    WindowTraits traits_;
    std::map<std::string, std::uint32_t, std::less<>> atoms_;
    QRect wanted_; // the last frame asked for, in pixels
    int corrections_ = 0;
};

// The completion popup's panel: floating level, on every desktop.
class CompletionPanel : public FloatingPanel {
    Q_OBJECT
public:
    CompletionPanel() : FloatingPanel(WindowTraits::floating, WindowTraits::canJoinAllSpaces) {}
};

} // namespace quillfen::ui
