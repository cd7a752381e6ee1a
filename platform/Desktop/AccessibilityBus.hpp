#pragma once
#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/UserPaths.hpp"

namespace quillfen::platform {

// The desktop's accessibility switch: the "IsEnabled" property of org.a11y.Status on the
// accessibility bus launcher that the session bus names (org.a11y.Bus). Toolkits build
// their trees for readers only while it is on, so it stands for the permission to read
// other applications.

// None without a session bus or when no launcher answered within the time.
std::optional<bool> accessibilityEnabled(std::chrono::milliseconds timeout = std::chrono::milliseconds(250));

// Turns the switch on; whether the launcher took it.
bool enableAccessibility(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// The note that Quillfen turned the switch on (the launcher keeps it on in the desktop's
// settings, toolkit-accessibility), so that a complete uninstall turns off only a switch
// Quillfen turned on.
std::filesystem::path accessibilityNote(const UserPaths& paths);

// "Allow…": turns the switch on and notes it when it was off; whether the launcher took it.
bool allowAccessibility(const UserPaths& paths, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// Turns off the switch Quillfen turned on, and forgets the note once it is off.
enum class AccessibilityUndo { notOurs, turnedOff, noAnswer };
AccessibilityUndo undoAllowAccessibility(const UserPaths& paths,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

} // namespace quillfen::platform
