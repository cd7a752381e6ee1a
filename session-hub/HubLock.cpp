/*
 * Takes an exclusive flock on the directory's lock file and records the device and inode of both
 * file and directory. Later checks compare these with what the paths name now, because the lock
 * follows the opened file and not its name.
 */
#include "session-hub/HubLock.hpp"

#include "session-hub/ChannelError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quillfen::hub {

HubLock::HubLock(const ChannelDirectory& directory) : directory_(directory) {
    const std::string lockPath = directory_.lockPath();
    // Never through a symbolic link planted at the lock's name.
    fd_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
        throw ChannelError::system("open " + lockPath, errno);
    }
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) < 0) {
        // errno is saved first because closing the descriptor may overwrite it.
        const int error = errno;
        fd_.reset();
        if (error == EWOULDBLOCK) {
            throw ChannelError::hubAlreadyRunning(directory_.path);
        }
        throw ChannelError::system("flock " + lockPath, error);
    }
    // Read from the descriptor, so the identity is that of the file actually locked.
    struct stat st {};
    ::fstat(fd_.get(), &st);
    lockIdentity_ = Identity{.device = st.st_dev, .inode = st.st_ino};
    directoryIdentity_ = identityAt(directory_.path);
}

std::optional<HubLock::Identity> HubLock::identityAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) < 0) {
        return std::nullopt;
    }
    return Identity{.device = st.st_dev, .inode = st.st_ino};
}

// A missing path yields no identity, which never equals the recorded lock file's.
bool HubLock::stillHeld() const {
    return identityAt(directory_.path) == directoryIdentity_ && identityAt(directory_.lockPath()) == lockIdentity_;
}

} // namespace quillfen::hub
