#include "QuillfenUI/Qt/FloatingPanel.hpp"

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>
#include <xcb/xcb.h>

#include "QuillfenUI/PopupPlacement.hpp"
#include "QuillfenUI/Qt/WindowSurface.hpp"

namespace quillfen::ui {
namespace {

QRect pixels(const Rect& r) {
    return QRect(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                 static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
}

Rect inBottomLeft(const QRect& g) {
    return fromTopLeft(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}, FloatingPanel::mainScreenBottom());
}

} // namespace

FloatingPanel::FloatingPanel(int level, std::uint32_t collectionBehavior)
    : traits_(WindowTraits::panel(level, collectionBehavior)) {
    // Not Qt::Popup, which would take the keyboard from the terminal.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    if (WindowSurface::current().translucent()) {
        // An alpha channel, for the compositor to blend the see-through parts.
        QSurfaceFormat withAlpha = format();
        withAlpha.setAlphaBufferSize(8);
        setFormat(withAlpha);
    }
    setBackdrop(QColor::fromRgbF(0.11f, 0.11f, 0.13f));
}

void FloatingPanel::setLevel(int level) { traits_.level = level; }

bool FloatingPanel::backdropFills() { return !WindowSurface::current().translucent(); }

void FloatingPanel::setBackdrop(const QColor& color) {
    if (!backdropFills()) {
        setColor(Qt::transparent);
        return;
    }
    // Nothing would blend a see-through window: it is filled with the content's own colour.
    QColor opaque = color;
    opaque.setAlphaF(1);
    setColor(opaque);
    if (handle()) {
        fillBeforeFirstFrame();
    }
}

// The X server paints a window's background pixel the moment it is mapped or grows, before
// the scene graph's first frame: the backdrop then, never black.
void FloatingPanel::fillBeforeFirstFrame() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || WindowSurface::current().translucent()) {
        return;
    }
    const QColor c = color();
    const uint32_t pixel = static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
                           static_cast<uint32_t>(c.blue());
    xcb_change_window_attributes(x11->connection(), static_cast<xcb_window_t>(winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(x11->connection());
}

double FloatingPanel::mainScreenBottom() {
    QScreen* main = QGuiApplication::primaryScreen();
    return main ? main->geometry().y() + main->geometry().height() : 0;
}

void FloatingPanel::setFrame(const Rect& frame) {
    showWhole();
    setGeometry(pixels(toTopLeft(frame, mainScreenBottom())));
}

void FloatingPanel::setFrameKeepingTop(Size size, double left, double top) {
    setFrame(keepingTopLeft(Rect{left, top, 0, 0}, size));
}

Rect FloatingPanel::frame() const { return inBottomLeft(cut_ ? cut_->translated(geometry().topLeft()) : geometry()); }

Rect FloatingPanel::windowFrame() const { return inBottomLeft(geometry()); }

bool FloatingPanel::canCutTo(const Rect& frame) const {
    // Only X windows take a shape; where the window is not drawn by the X server, or is not
    // on screen, the window takes its frame.
    if (!isVisible() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    const QRect part = pixels(toTopLeft(frame, mainScreenBottom()));
    const QRect whole = geometry();
    return part.x() == whole.x() && part.width() == whole.width() && part.top() >= whole.top() &&
           part.bottom() <= whole.bottom() && !part.isEmpty();
}

void FloatingPanel::cutTo(const Rect& frame) {
    const QRect part = pixels(toTopLeft(frame, mainScreenBottom())).translated(-geometry().topLeft());
    if (part == QRect(QPoint(), geometry().size())) {
        showWhole();
        return;
    }
    if (cut_ != part) {
        cut_ = part;
        setMask(QRegion(part));
    }
}

void FloatingPanel::showWhole() {
    if (cut_) {
        cut_.reset();
        setMask(QRegion());
    }
}

double FloatingPanel::cutOffset() const { return cut_ ? cut_->y() : 0; }

// No window manager stacks the panel: it goes above every window, the terminal's too, each
// time it is shown or moved. Raising is a request to the X server alone and never asks for
// the focus.
void FloatingPanel::showWithoutActivating() {
    // Offscreen windows do not stack.
    const bool stacks = QGuiApplication::platformName() != QLatin1String("offscreen");
    if (isVisible()) {
        if (stacks) {
            raise();
        }
        return;
    }
    create();
    markAsCompletionList();
    fillBeforeFirstFrame();
    if (stacks) {
        raise();
    }
    showNormal();
}

// The window type tells a compositor what the window is, to draw it as a completion list
// (no shadow of a dialog, no open animation). Qt writes the type when it makes the window,
// from its flags; this replaces it before each map. The names are interned once, together.
void FloatingPanel::markAsCompletionList() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    if (typeAtom_ == XCB_ATOM_NONE || comboAtom_ == XCB_ATOM_NONE) {
        const auto intern = [&](std::string_view name) {
            return xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data());
        };
        const auto type = intern("_NET_WM_WINDOW_TYPE");
        const auto combo = intern("_NET_WM_WINDOW_TYPE_COMBO");
        for (auto [cookie, into] : {std::pair{type, &typeAtom_}, std::pair{combo, &comboAtom_}}) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            *into = reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
            free(reply);
        }
    }
    if (typeAtom_ == XCB_ATOM_NONE || comboAtom_ == XCB_ATOM_NONE) {
        return;
    }
    const xcb_atom_t combo = comboAtom_;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(winId()), typeAtom_, XCB_ATOM_ATOM,
                        32, 1, &combo);
}

} // namespace quillfen::ui
