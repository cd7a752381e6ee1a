#pragma once
#include <memory>
#include <string_view>

#include "platform/FileLock.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::settings {

// One writer at a time for a look store ("colors", "theme", "tab-title") that the tool
// and the app both change: a read-modify-write, the read included, holds the store's
// lock file in the configuration folder. A thread that already holds a store's lock
// gets the same lock again, so a whole batch can hold its stores while the steps it
// runs take them once more (an flock on a second descriptor would wait for itself).
class StoreLock {
public:
    StoreLock(const platform::UserPaths& paths, std::string_view name);

private:
    std::shared_ptr<platform::FileLock> held_;
};

StoreLock lockStore(const platform::UserPaths& paths, std::string_view name);

} // namespace quillfen::settings
