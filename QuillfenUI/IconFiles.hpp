#pragma once
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/UserPaths.hpp"

namespace quillfen::ui {

// Where the pictures imported for kind icons are kept.
std::filesystem::path iconsFolder(const platform::UserPaths& paths);

// Deletes every ".png" of the folder whose name is not in `keep`, telling `removed` each
// name deleted; ignores every file-system error. The app's icon store and the command
// line's settings changes both prune with it.
void removeUnusedIconFiles(const std::filesystem::path& folder, const std::set<std::string>& keep,
                           const std::function<void(const std::string& name)>& removed = {});

} // namespace quillfen::ui
