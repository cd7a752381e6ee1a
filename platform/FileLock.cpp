#include "platform/FileLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/SystemError.hpp"

namespace quillfen::platform {

FileLock::FileLock(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (!fd_) {
        throwSystemError("opening", lockFile.string());
    }
    if (struct stat st {}; ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throwSystemError("locking", lockFile.string(), EINVAL);
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throwSystemError("locking", lockFile.string());
        }
    }
}

} // namespace quillfen::platform
