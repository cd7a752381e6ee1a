/*
 * Locks a store's file once per thread and shares that lock among nested StoreLock objects, which
 * find it through a thread-local map.
 */
#include "QuillfenSettings/StoreLock.hpp"

#include "platform/AtomicFile.hpp"

#include <map>
#include <string>

namespace quillfen::settings {

StoreLock::StoreLock(const platform::UserPaths& paths, std::string_view name) {
    // The locks this thread holds now, by lock file.
    thread_local std::map<std::string, std::weak_ptr<platform::FileLock>> heldByThread;
    const auto folder = paths.configDirectory();
    const auto file = (folder / (std::string(name) + ".lock")).string();
    // The map holds weak pointers, so the lock ends with its last StoreLock; an expired entry
    // gives null here and is locked afresh.
    held_ = heldByThread[file].lock();
    if (!held_) {
        platform::createDirectories(folder);
        held_ = std::make_shared<platform::FileLock>(file);
        heldByThread[file] = held_;
    }
}

StoreLock lockStore(const platform::UserPaths& paths, std::string_view name) { return StoreLock(paths, name); }

} // namespace quillfen::settings
