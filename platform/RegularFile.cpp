#include "platform/RegularFile.hpp"

#include "platform/Posix.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::platform {
namespace {

double modifiedOf(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

RegularFile::Result failed(RegularFile::Failure failure, int error = 0) {
    return RegularFile::Result{.contents = std::nullopt, .failure = failure, .error = error};
}

// Reads at most limit + 1 bytes: one byte more than allowed tells that the file grew
// past the limit after the size check (or is a /proc file that reports size 0).
RegularFile::Result readCapped(int fd, const struct stat& st, std::int64_t limit) {
    const auto cap = static_cast<std::size_t>(limit) + 1;
    std::string data(std::min(cap, static_cast<std::size_t>(st.st_size) + 1), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() == cap) {
                break;
            }
            data.resize(std::min(cap, data.size() * 2));
        }
        ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(RegularFile::Failure::unreadable, errno);
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > static_cast<std::size_t>(limit)) {
        return failed(RegularFile::Failure::tooLarge);
    }
    data.resize(filled);
    return RegularFile::Result{.contents = RegularFile::Contents{std::move(data), modifiedOf(st)}};
}

} // namespace

std::string RegularFile::Result::reason(std::int64_t limit) const {
    switch (failure) {
    case Failure::notRegular:
        return "not a regular file";
    case Failure::tooLarge:
        return "larger than " + std::to_string(limit) + " bytes";
    case Failure::missing:
    case Failure::unreadable:
        break;
    }
    return std::strerror(error != 0 ? error : EIO);
}

std::optional<RegularFile::Attributes> RegularFile::attributes(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) < 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return Attributes{static_cast<std::int64_t>(st.st_size), modifiedOf(st)};
}

std::optional<RegularFile::Contents> RegularFile::read(const std::filesystem::path& path, std::int64_t limit) {
    return load(path, limit).contents;
}

RegularFile::Result RegularFile::load(const std::filesystem::path& path, std::int64_t limit) {
    if (limit < 0) {
        return failed(Failure::tooLarge);
    }
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return failed(errno == ENOENT || errno == ENOTDIR ? Failure::missing : Failure::unreadable, errno);
    }
    return load(fd.get(), limit);
}

RegularFile::Result RegularFile::load(int fd, std::int64_t limit) {
    struct stat st {};
    if (limit < 0) {
        return failed(Failure::tooLarge);
    }
    if (::fstat(fd, &st) < 0) {
        return failed(Failure::unreadable, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return failed(Failure::notRegular);
    }
    if (st.st_size > limit) {
        return failed(Failure::tooLarge);
    }
    return readCapped(fd, st, limit);
}

} // namespace quillfen::platform
