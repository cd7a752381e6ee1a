#include "QuillfenUI/Qt/WindowSurface.hpp"

#include <gtest/gtest.h>

namespace quillfen::ui {
namespace {

TEST(WindowSurface, OpenGLAndAlphaOnlyWhereACompositorBlendsTheWindows) {
    using R = WindowSurface::Renderer;
    struct Case {
        const char* name;
        WindowSurface surface;
        R renderer;
        bool translucent;
    };
    const Case cases[] = {
        {"compositor and GLX", {.composited = true, .openGL = true}, R::openGL, true},
        // Mesa's OpenGL under a plain window manager can leave the window black.
        {"GLX without a compositor", {.composited = false, .openGL = true}, R::software, false},
        {"compositor without GLX", {.composited = true, .openGL = false}, R::software, true},
        {"neither", {.composited = false, .openGL = false}, R::software, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.surface.renderer(), c.renderer) << c.name;
        EXPECT_EQ(c.surface.translucent(), c.translucent) << c.name;
    }
    // Platforms that compose their windows themselves.
    EXPECT_EQ(WindowSurface{}.renderer(), R::openGL);
}

} // namespace
} // namespace quillfen::ui
