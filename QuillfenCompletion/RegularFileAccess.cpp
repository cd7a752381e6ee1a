#include "QuillfenCompletion/RegularFileAccess.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include "platform/Posix.hpp"
#include "platform/Text.hpp"

namespace quillfen::completion::detail {

namespace {
double modifiedOf(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}
} // namespace

std::optional<FileContents> readRegularFile(const std::string& path, std::int64_t limit) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        return std::nullopt;
    }
    std::string buffer(static_cast<std::size_t>(limit) + 1, '\0');
    std::size_t got = 0;
    while (got < buffer.size()) {
        ssize_t n = ::read(fd.get(), buffer.data() + got, buffer.size() - got);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > static_cast<std::size_t>(limit)) {
        return std::nullopt;
    }
    buffer.resize(got);
    return FileContents{std::move(buffer), modifiedOf(st)};
}

std::optional<FileAttributes> regularFileAttributes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileAttributes{static_cast<std::int64_t>(st.st_size), modifiedOf(st)};
}

std::string repairUtf8(std::string_view bytes) { return platform::repairUtf8(bytes); }

} // namespace quillfen::completion::detail
