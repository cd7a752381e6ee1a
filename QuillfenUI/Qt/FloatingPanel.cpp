#include "QuillfenUI/Qt/FloatingPanel.hpp"

#include <cmath>
#include <vector>

#include <QGuiApplication>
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

} // namespace

FloatingPanel::FloatingPanel(int level, std::uint32_t collectionBehavior)
    : traits_(WindowTraits::panel(level, collectionBehavior)) {
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    if (WindowSurface::current().translucent()) {
        // An alpha channel, for the compositor to blend the see-through parts.
        QSurfaceFormat withAlpha = format();
        withAlpha.setAlphaBufferSize(8);
        setFormat(withAlpha);
    }
    setBackdrop(QColor::fromRgbF(0.11f, 0.11f, 0.13f));
    // Read by the X11 platform: the window is mapped with a user time of 0, so the
    // window manager does not hand it the focus.
    setProperty("_q_showWithoutActivating", true);
    connect(this, &QWindow::xChanged, this, &FloatingPanel::keepPlace);
    connect(this, &QWindow::yChanged, this, &FloatingPanel::keepPlace);
}

void FloatingPanel::setLevel(int level) { traits_.level = level; }

void FloatingPanel::setBackdrop(const QColor& color) {
    if (WindowSurface::current().translucent()) {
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
    wanted_ = pixels(toTopLeft(frame, mainScreenBottom()));
    corrections_ = 0;
    setGeometry(wanted_);
}

// A window manager may place a panel that is shown again right after it was hidden by its
// own rules; the panel goes back to its frame, a few times at most, never to fight it.
void FloatingPanel::keepPlace() {
    constexpr int most = 3;
    if (isVisible() && wanted_.isValid() && position() != wanted_.topLeft() && corrections_ < most) {
        ++corrections_;
        setPosition(wanted_.topLeft());
    }
}

void FloatingPanel::setFrameKeepingTop(Size size, double left, double top) {
    setFrame(keepingTopLeft(Rect{left, top, 0, 0}, size));
}

Rect FloatingPanel::frame() const {
    QRect g = geometry();
    return fromTopLeft(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}, mainScreenBottom());
}

void FloatingPanel::showWithoutActivating() {
    if (isVisible()) {
        // Only restacked: raising never asks for the focus. Offscreen windows do not stack.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            raise();
        }
        return;
    }
    create();
    applyWindowStates();
    fillBeforeFirstFrame();
    showNormal();
}

// Before the first map the window manager reads _NET_WM_STATE from the window itself.
void FloatingPanel::applyWindowStates() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    std::vector<xcb_atom_t> states;
    for (auto name : ewmhStates(traits_)) {
        states.push_back(atom(connection, name));
    }
    auto window = static_cast<xcb_window_t>(winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(states.size()), states.data());
    if (onAllDesktops(traits_)) {
        // Window managers that keep no sticky state read the desktop number instead.
        const uint32_t allDesktops = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_DESKTOP"),
                            XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    }
    xcb_flush(connection);
}

// The names a panel asks for are interned together, in one round trip, the first time
// one is needed: a popup shown again at a keystroke waits for no reply.
std::uint32_t FloatingPanel::atom(xcb_connection_t* connection, std::string_view name) {
    if (auto known = atoms_.find(name); known != atoms_.end()) {
        return known->second;
    }
    // Every state a panel can take.
    std::vector<std::string_view> names = ewmhStates(WindowTraits::panel(WindowTraits::floating, ~0u));
    names.insert(names.end(), {"_NET_WM_STATE", "_NET_WM_DESKTOP", name});
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (auto n : names) {
        cookies.push_back(xcb_intern_atom(connection, 0, static_cast<uint16_t>(n.size()), n.data()));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        if (reply) {
            atoms_.emplace(std::string(names[i]), reply->atom);
        }
        free(reply);
    }
    auto found = atoms_.find(name);
    return found != atoms_.end() ? found->second : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

} // namespace quillfen::ui
