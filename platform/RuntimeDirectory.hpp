#pragma once
#include <filesystem>
#include <optional>

#include "platform/UserPaths.hpp"

namespace quillfen::platform {

// XDG_RUNTIME_DIR when set to an absolute path; none otherwise (no fallback: the programs
// that keep sockets there choose their own).
inline std::optional<std::filesystem::path> runtimeDirectory(const UserPaths& paths) {
    auto value = paths.variable("XDG_RUNTIME_DIR");
    if (value && !value->empty() && value->front() == '/') {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

} // namespace quillfen::platform
