// The Runtimes section's sign-in sheet runs its web engine in this program.
#include "QuillfenApp/XcodeSignIn/tests/WebEngineUnderTest.hpp"
