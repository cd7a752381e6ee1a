#pragma once
#include <filesystem>

#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::migration::Trash {

// The user's freedesktop Trash: $XDG_DATA_HOME/Trash.
std::filesystem::path folder(const platform::UserPaths& paths);

// Moves the item into Trash/files under a free name and writes its Trash/info record
// (original path and deletion date). Returns where it went; throws
// platform::SystemError when it cannot be moved (for example from another file system).
std::filesystem::path moveToTrash(const std::filesystem::path& item, const platform::UserPaths& paths, shell::Date date);

} // namespace quillfen::migration::Trash
