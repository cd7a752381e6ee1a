#pragma once
#include <chrono>
#include <optional>

namespace quillfen::platform {

// The desktop's accessibility switch: the "IsEnabled" property of org.a11y.Status on the
// accessibility bus launcher that the session bus names (org.a11y.Bus). Toolkits build
// their trees for readers only while it is on, so it stands for the permission to read
// other applications.

// None without a session bus or when no launcher answered within the time.
std::optional<bool> accessibilityEnabled(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));

// Turns the switch on; whether the launcher took it.
bool enableAccessibility(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace quillfen::platform
