#include "QuillfenCompletion/RegularFileAccess.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/ustring.h>

#include "platform/Posix.hpp"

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

std::string repairUtf8(std::string_view bytes) {
    // Fast path: already well-formed.
    {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_ARGUMENT_ERROR) {
            return std::string(bytes);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr,
                         &status);
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(wide.data(), length, &length, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD,
                         nullptr, &status);
    std::string out;
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &outLength, wide.data(), length, &status);
    out.resize(static_cast<std::size_t>(outLength));
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), outLength, &outLength, wide.data(), length, &status);
    return out;
}

} // namespace quillfen::completion::detail
