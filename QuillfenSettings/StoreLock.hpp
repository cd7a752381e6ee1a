#pragma once
#include <string_view>

#include "platform/FileLock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {

// One writer at a time for a look store ("colors", "theme") that the tool and the app
// both change: a read-modify-write holds the store's lock file in the configuration folder.
platform::FileLock lockStore(const platform::UserPaths& paths, std::string_view name);

} // namespace quillfen::settings
