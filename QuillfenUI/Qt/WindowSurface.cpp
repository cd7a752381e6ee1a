/*
 * Asks an X server whether a compositing manager runs and whether it offers GLX, and picks the Qt
 * Quick renderer from the two answers. The questions go through selectionOwned and hasGlx, on a
 * connection opened for the one call (probe, compositorOwnsScreen) or on the one Qt already holds
 * (detect). current() keeps the first detect() result for the life of the process, so it has to
 * run first after the QGuiApplication exists: before that, detect() answers with the defaults, and
 * they would stick.
 */
#include "QuillfenUI/Qt/WindowSurface.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QGuiApplication>
#include <QQuickWindow>
#include <xcb/xcb.h>

#include "platform/Utf8.hpp"

namespace quillfen::ui {
namespace {

// xcb_connect returns an object even when it fails, and that one has to be disconnected too, so
// the deleter runs on every path.
struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

bool selectionOwned(xcb_connection_t* connection, int screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 1 means "only if it exists": asking leaves no new atom on the server, and an unknown
    // name comes back as XCB_ATOM_NONE.
    auto cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                         &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false; // never interned: nobody ever owned it
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool hasGlx(xcb_connection_t* connection) {
    constexpr char name[] = "GLX";
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(connection, xcb_query_extension(connection, std::strlen(name), name), nullptr), &std::free);
    return reply && reply->present;
}

int screenOfDisplay(const char* display) {
    int screen = 0;
    char* host = nullptr;
    int number = 0;
    // Zero means the name did not parse. ":1.2" gives screen 2, and ":1" gives screen 0.
    if (xcb_parse_display(display, &host, &number, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    return screen;
}

} // namespace

WindowSurface WindowSurface::probe(const char* display) {
    int screen = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display, &screen));
    if (xcb_connection_has_error(connection.get())) {
        // Both fields keep their default of true here, while compositorOwnsScreen answers false
        // for the same failure.
        return {};
    }
    return {.composited = selectionOwned(connection.get(), screen), .openGL = hasGlx(connection.get())};
}

bool compositorOwnsScreen(const std::string& display) {
    const char* name = display.empty() ? nullptr : display.c_str();
    int screen = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(name, &screen));
    if (xcb_connection_has_error(connection.get())) {
        return false;
    }
    return selectionOwned(connection.get(), screen);
}

std::optional<std::string> missingDisplay(const char* display, const char* qtPlatform) {
    // Only the prefix counts, so "xcb:" with options is still checked, while "offscreen" returns
    // without connecting. Unset and empty both go on to the X11 check.
    if (qtPlatform && *qtPlatform && std::strncmp(qtPlatform, "xcb", 3) != 0) {
        return std::nullopt;
    }
    if (!display || !*display) {
        return std::string("Quillfen needs an X11 display and DISPLAY is not set: start it from a desktop session "
                           "(under Wayland it runs through XWayland)");
    }
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(display, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        return "Quillfen can't open the X11 display \"" + platform::escapingControlCharacters(display) + "\"";
    }
    return std::nullopt;
}

WindowSurface WindowSurface::detect() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return {};
    }
    // This connection belongs to Qt, so it is never put into a Disconnect pointer.
    xcb_connection_t* connection = x11->connection();
    // No name: xcb takes the screen number from $DISPLAY, as Qt's connection did.
    return {.composited = selectionOwned(connection, screenOfDisplay(nullptr)),
            .openGL = hasGlx(connection)};
}

const WindowSurface& WindowSurface::current() {
    static const WindowSurface surface = detect();
    return surface;
}

namespace {
bool withoutGLDriver = false;
} // namespace

void WindowSurface::leaveOutGLDriver() {
    withoutGLDriver = true;
}

bool WindowSurface::glDriverLeftOut() {
    return withoutGLDriver;
}

void WindowSurface::chooseRenderer(bool userChoseBackend) {
    // The order matters: when the user chose, current() is not called and no detection runs.
    if (userChoseBackend || current().renderer() == Renderer::openGL) {
        return;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace quillfen::ui
