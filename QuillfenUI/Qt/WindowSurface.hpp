#pragma once
#include <optional>
#include <string>

namespace quillfen::ui {

// How this display can draw the app's windows. A window's alpha shows only where a
// compositing manager blends it; elsewhere the see-through parts of an ARGB window come
// out black, so windows there are opaque. OpenGL through an X server without a
// compositor (Mesa under openbox, i3, Xvfb) can leave a mapped window black, and with no
// GLX there is no OpenGL at all: the scene graph then draws with the CPU.
struct WindowSurface {
    enum class Renderer { openGL, software };

    bool composited = true;
    bool openGL = true;

    Renderer renderer() const { return composited && openGL ? Renderer::openGL : Renderer::software; }
    // Whether windows are made with an alpha channel, to be blended by the compositor.
    bool translucent() const { return composited; }

    // The X server of this application (Qt's connection); both true on other platforms,
    // whose windows Qt composes itself.
    static WindowSurface detect();
    // The same, on a connection of its own to `display` ($DISPLAY when null): before Qt's.
    static WindowSurface probe(const char* display);
    // Detected once, on first use, on the main thread.
    static const WindowSurface& current();
    // Chooses the scene graph's backend of renderer() before the first window is made,
    // unless the user chose one (QT_QUICK_BACKEND, which the caller read); only which
    // renderer, not when it starts.
    static void chooseRenderer(bool userChoseBackend);
    // Told by the app when Qt started without the GL driver (it draws in software): no
    // OpenGL context can then be made.
    static void leaveOutGLDriver();
    static bool glDriverLeftOut();
};

// Whether a compositing manager owns the selection "_NET_WM_CM_S<screen>" on the X
// server of this display name ("" for $DISPLAY); false without an X server.
bool compositorOwnsScreen(const std::string& display = "");

// Why Qt's X11 platform could not start here, as one line; nullopt when it can: the X
// server of `display` ($DISPLAY) answers, or the user chose another Qt platform
// (`qtPlatform`, $QT_QPA_PLATFORM). Without it Qt would abort the program.
std::optional<std::string> missingDisplay(const char* display, const char* qtPlatform);

} // namespace quillfen::ui
