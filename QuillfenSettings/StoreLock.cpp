#include "QuillfenSettings/StoreLock.hpp"

#include "platform/AtomicFile.hpp"

namespace quillfen::settings {

platform::FileLock lockStore(const platform::UserPaths& paths, std::string_view name) {
    const auto folder = paths.configDirectory();
    platform::createDirectories(folder);
    return platform::FileLock(folder / (std::string(name) + ".lock"));
}

} // namespace quillfen::settings
