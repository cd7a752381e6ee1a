#pragma once
#include <array>
#include <optional>
#include <string>

namespace quillfen::input {

// Which input method belongs to this build of the app: the release and the staging app
// each have their own, so the two never answer for each other.
struct InputMethodIdentity {
    // The engine's IBus name and the prefix of the caret channel's notification names.
    std::string sourceID;
    std::string linkName;

    static const InputMethodIdentity& normal();
    static const InputMethodIdentity& staging();
    // Normal first, then staging.
    static const std::array<InputMethodIdentity, 2>& all();
    // The staging identity for the staging app's identifier, the normal one otherwise.
    static const InputMethodIdentity& forApp(const std::optional<std::string>& appBundleID);

    bool operator==(const InputMethodIdentity&) const = default;
};

} // namespace quillfen::input
