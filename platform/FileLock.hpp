#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/MessageError.hpp"
#include "platform/Posix.hpp"

namespace quillfen::platform {

// A lock another program kept too long, or whose wait a termination signal ended.
class LockWaitError : public MessageError {
public:
    enum class Reason { timedOut, interrupted };
    LockWaitError(Reason reason, const std::filesystem::path& lockFile, std::chrono::milliseconds waited);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// An exclusive flock on a lock file, held until destruction: two processes that read,
// change and write the same files take turns instead of undoing each other's change.
// The lock file is created 0600, never followed through a link, and must be regular.
// A lock held elsewhere is waited for in a blocking flock, at most `wait`: a holder that
// hangs or was stopped (Ctrl-Z) ends the wait with LockWaitError, and so does a
// termination signal that the thread blocks to read it later, or one whose handler
// called requestTermination, so the caller can go on and quit.
class FileLock {
public:
    static constexpr std::chrono::milliseconds defaultWait{std::chrono::seconds(10)};

    explicit FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait = defaultWait);

private:
    UniqueFd fd_;
};

// For a termination signal's handler (async-signal-safe): lock waits end from now on.
void requestTermination() noexcept;
bool terminationRequested() noexcept;

} // namespace quillfen::platform
