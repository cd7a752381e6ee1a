#pragma once
#include <string_view>

#include "QuillfenRuntimes/RuntimeTool.hpp"

namespace quillfen::runtimespane {

// How a runtime is drawn wherever it appears: a symbol and an opaque sRGB tint.
struct Tint {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Tint&) const = default;
};
std::string_view symbol(runtimesclient::RuntimeTool tool);
Tint tint(runtimesclient::RuntimeTool tool);

} // namespace quillfen::runtimespane
