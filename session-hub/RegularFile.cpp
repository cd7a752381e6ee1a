/*
 * Looks up the size and date of a regular file, and loads a small one whole into memory. A missing
 * or non-regular file gives nothing. read checks type, size and date on the open descriptor, so
 * they belong to the very file whose bytes it returns.
 */
#include "session-hub/RegularFile.hpp"

#include "platform/Posix.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::hub {
namespace {

double modifiedOf(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

} // namespace

std::optional<RegularFile::Attributes> RegularFile::attributes(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) < 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return Attributes{static_cast<std::int64_t>(st.st_size), modifiedOf(st)};
}

std::optional<RegularFile::Contents> RegularFile::read(const std::filesystem::path& path, std::int64_t limit) {
    if (limit < 0) {
        return std::nullopt;
    }
    // Without O_NONBLOCK, opening a FIFO nobody writes to would hang here, before the type check
    // below could turn it away.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
        return std::nullopt;
    }
    // The buffer starts at the reported size and grows only if the file does, never
    // past limit + 1 bytes: one byte more than allowed tells that it grew too far.
    const auto cap = static_cast<std::size_t>(limit) + 1;
    // The spare byte lets the end of the file show without growing: 10 bytes under a limit of 100
    // get an 11-byte buffer, and the second read returns 0.
    std::string data(std::min(cap, static_cast<std::size_t>(st.st_size) + 1), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (data.size() == cap) {
                break;
            }
            data.resize(std::min(cap, data.size() * 2));
        }
        ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
    if (filled > static_cast<std::size_t>(limit)) {
        return std::nullopt;
    }
    data.resize(filled);
    // The date was taken before the bytes were read, so a write during the read leaves the file
    // with a later date than this stamp.
    return Contents{std::move(data), modifiedOf(st)};
}

} // namespace quillfen::hub
