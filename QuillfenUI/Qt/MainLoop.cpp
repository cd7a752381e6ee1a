#include "QuillfenUI/Qt/MainLoop.hpp"

#include <cstdlib>

namespace quillfen::ui {

namespace {
constexpr const char* kNoGLib = "QT_NO_GLIB";
}

OwnMainLoop::OwnMainLoop() {
    // Qt takes an empty value for none; any other is the user's own choice and stays.
    const char* given = std::getenv(kNoGLib);
    if (given && *given) {
        return;
    }
    set_ = true;
    wasEmpty_ = given != nullptr;
    ::setenv(kNoGLib, "1", 1);
}

void OwnMainLoop::restore() {
    if (!set_) {
        return;
    }
    set_ = false;
    if (wasEmpty_) {
        ::setenv(kNoGLib, "", 1);
    } else {
        ::unsetenv(kNoGLib);
    }
}

} // namespace quillfen::ui
