#include "QuillfenAutocomplete/ShellFolder.hpp"

#include "platform/Desktop/Text.hpp"

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::autocomplete {

std::optional<std::string> shellWorkingDirectory(std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string process = "/proc/" + std::to_string(pid);
    struct stat st {};
    // Only our own shells: even where the kernel would let us look (as root), another
    // user's folder is none of the popup's business.
    if (::stat(process.c_str(), &st) != 0 || st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink((process + "/cwd").c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
        return std::nullopt;
    }
    std::string path = platform::repairUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace quillfen::autocomplete
