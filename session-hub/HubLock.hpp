#pragma once
#include "platform/Posix.hpp"
#include "session-hub/ChannelDirectory.hpp"

#include <optional>
#include <string>
#include <sys/types.h>

namespace quillfen::hub {

// A hub's exclusive hold on its directory's "hub.lock": a regular file created with
// mode 600 when missing, never written and never removed, locked with a non-blocking
// flock for as long as this object lives.
class HubLock {
public:
    // Throws ChannelError: hubAlreadyRunning when another process holds the lock.
    explicit HubLock(const ChannelDirectory& directory);

    // False once the directory or the lock file at their paths is no longer the one
    // locked (removed, renamed or replaced): another hub could then start beside us.
    bool stillHeld() const;

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identityAt(const std::string& path);

    ChannelDirectory directory_;
    platform::UniqueFd fd_;
    std::optional<Identity> directoryIdentity_;
    Identity lockIdentity_;
};

} // namespace quillfen::hub
