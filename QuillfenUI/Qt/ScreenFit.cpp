#include "QuillfenUI/Qt/ScreenFit.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <cstdint>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <xcb/xcb.h>

namespace quillfen::ui {
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    auto cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// The root window's 32-bit cardinals under that name; empty when it has none.
std::vector<std::uint32_t> rootCardinals(xcb_connection_t* connection, xcb_window_t root, std::string_view name) {
    std::vector<std::uint32_t> values;
    const xcb_atom_t property = internAtom(connection, name);
    if (property == XCB_ATOM_NONE) {
        return values;
    }
    auto* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_CARDINAL, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

// The work area the window manager gives the current desktop, in root coordinates.
std::optional<QRect> workArea() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto areas = rootCardinals(connection, root, "_NET_WORKAREA");
    const auto current = rootCardinals(connection, root, "_NET_CURRENT_DESKTOP");
    const std::size_t desktop = current.empty() ? 0 : current.front();
    if (areas.size() < 4 * (desktop + 1)) {
        return std::nullopt;
    }
    const auto* area = &areas[4 * desktop];
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

// The window's place and size as the X server has them now. Qt learns of a move or resize
// only when it handles the server's event, which a busy main thread may not have done yet.
std::optional<QRect> serverGeometry(QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.handle()) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* size = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    auto* place = xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0),
                                                  nullptr);
    std::optional<QRect> geometry;
    if (size && place) {
        geometry = QRect(place->dst_x, place->dst_y, size->width, size->height);
    }
    free(size);
    free(place);
    return geometry;
}

} // namespace

QRect freeArea(QScreen& screen) {
    const QRect available = screen.availableGeometry();
    const auto desktop = workArea();
    if (!desktop) {
        return available;
    }
    const QRect both = available & *desktop;
    return both.isEmpty() ? available : both;
}

QRect fitRect(const QRect& frame, const QRect& area) {
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    int x = std::max(frame.x(), area.x());
    x = std::min(x, area.x() + area.width() - width);
    int y = std::max(frame.y(), area.y());
    y = std::min(y, area.y() + area.height() - height);
    return {x, y, width, height};
}

QRect shownGeometry(QWindow& window) {
    if (window.isVisible()) {
        if (auto geometry = serverGeometry(window)) {
            return *geometry;
        }
    }
    return window.geometry();
}

void fitOnScreen(QWindow& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // Before the window manager has framed the window its margins are 0: the next fit,
    // once it is shown, takes the title bar in.
    const QMargins margins = window.frameMargins();
    const QRect frame = shownGeometry(window).marginsAdded(margins);
    const QRect area = freeArea(*screen);
    // A screen smaller than the window's least size lowers it: the window manager would
    // otherwise keep the window at that size, past the screen's edge. A larger screen
    // gives the size asked for back.
    const char* wanted = "quillfenLeastSize";
    if (!window.property(wanted).isValid()) {
        window.setProperty(wanted, window.minimumSize());
    }
    const QSize least = window.property(wanted).toSize().boundedTo(area.marginsRemoved(margins).size());
    if (least != window.minimumSize()) {
        window.setMinimumSize(least);
    }
    const QRect fitted = fitRect(frame, area);
    if (fitted != frame) {
        window.setGeometry(fitted.marginsRemoved(margins));
    }
}

} // namespace quillfen::ui
