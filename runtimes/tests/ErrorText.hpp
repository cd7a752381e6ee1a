#pragma once
#include <functional>
#include <string>

#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::testkit {

// The error text f throws, or "" when it succeeds.
inline std::string failure(const std::function<void()>& f) {
    try {
        f();
        return "";
    } catch (const Error& e) {
        return e.longText();
    }
}

} // namespace quillfen::runtimes::testkit
