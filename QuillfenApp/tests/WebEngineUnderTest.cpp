// The Runtimes section's sign-in sheet runs its web engine in this program.
#include "QuillfenApp/XcodeSignIn/tests/WebEngineUnderTest.hpp"

#include <gtest/gtest.h>

namespace {

// Under xcb the engine would open the X server's GL driver, which is unloaded before the
// leak checker runs and leaves its allocations unnamed (the views here draw in software).
// Only this process's X connection goes without GL: programs the tests start get their
// environment as it was.
const bool noGl = ::setenv("QT_XCB_GL_INTEGRATION", "none", 1) == 0;

class RestoreGl : public ::testing::Environment {
public:
    void SetUp() override { ::unsetenv("QT_XCB_GL_INTEGRATION"); }
};
::testing::Environment* const restoreGl = ::testing::AddGlobalTestEnvironment(new RestoreGl);

} // namespace
