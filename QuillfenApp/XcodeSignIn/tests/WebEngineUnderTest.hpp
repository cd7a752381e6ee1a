#pragma once
// Included once by a test program that runs the sign-in's web engine.
#include <cstdlib>

// Chromium frees some of its objects through a base type of another size; the address
// checker would stop at the first.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace quillfen::xcodesignin::testing {
// CI runs as root, where Chromium refuses its sandbox; the tests alone run without it
// (the app never turns it off itself).
inline const bool sandboxOff = ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1) == 0;
} // namespace quillfen::xcodesignin::testing
