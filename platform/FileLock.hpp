#pragma once
#include <filesystem>

#include "platform/Posix.hpp"

namespace quillfen::platform {

// An exclusive flock on a lock file, held until destruction: two processes that read,
// change and write the same files take turns instead of undoing each other's change.
// The lock file is created 0600, never followed through a link, and must be regular.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);

private:
    UniqueFd fd_;
};

} // namespace quillfen::platform
