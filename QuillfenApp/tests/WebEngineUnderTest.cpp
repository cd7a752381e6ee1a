// The Runtimes section's sign-in sheet runs its web engine in this program, and so can
// the app program these tests start.
#include "QuillfenApp/XcodeSignIn/tests/WebEngineUnderTest.hpp"

#include <cstdlib>

namespace {

// A GL context (the web engine's, or the scene graph's) under xcb loads the X server's GL
// driver, which is unloaded before the leak checker runs and leaves its
// allocations unnamed. The views here draw in software, and so do the programs the tests
// start, which inherit this.
const bool noGl = ::setenv("QT_XCB_GL_INTEGRATION", "none", 1) == 0;

} // namespace
