/*
 * Picks the per-user directory, then checks it and the FIFOs inside before frames are written to
 * them. The object stores just the path string, so pipes are listed, checked and opened afresh on
 * each call. Sending goes from encoding, through checks of the directory and the pipe by name, to
 * opening the pipe and checking the descriptor, and then to the write. A failed check throws
 * ChannelError, which broadcast absorbs to go on with the next shell.
 */
#include "session-hub/ChannelDirectory.hpp"

#include "session-hub/ChannelError.hpp"
#include "session-hub/PipeFrameWriter.hpp"
#include "shell-protocol/Frame.hpp"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::hub {
namespace {

using platform::UniqueFd;

// The link test comes first so a link gets its own error, not one about type. It can match only
// for lstat results, since fstat describes the file already opened.
void checkStat(const struct stat& st, const std::string& path, bool expectDirectory) {
    if (S_ISLNK(st.st_mode)) {
        throw ChannelError::symlink(path);
    }
    if (expectDirectory && !S_ISDIR(st.st_mode)) {
        throw ChannelError::notADirectory(path);
    }
    if (!expectDirectory && !S_ISFIFO(st.st_mode)) {
        throw ChannelError::notAFIFO(path);
    }
    if (st.st_uid != ::getuid()) {
        throw ChannelError::wrongOwner(path);
    }
    // Any group or other bit refuses the path: 0750 & 077 leaves 050, while 0700 and 0600 leave 0.
    if ((st.st_mode & 077) != 0) {
        throw ChannelError::insecureMode(path, static_cast<std::uint16_t>(st.st_mode & 0777));
    }
}

// Decimal, optional sign, leading zeros allowed, greater than 0, fits 32 bits.
std::int32_t parsePid(std::string_view text) {
    // from_chars accepts a minus sign but no plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return 0;
        }
    }
    // Parsing in 64 bits lets 2147483648 be read and then refused by the range test. Trailing text
    // such as "12x" stops the parse early and is refused too. Zero can signal failure because no
    // accepted pid is 0.
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0 ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

UniqueFd openWriteOnly(const std::string& path) {
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO instead of
    // blocking until one appears.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        throw ChannelError::system("open " + path, errno);
    }
    ChannelDirectory::verifyOpenedPipe(fd.get(), path);
    return fd;
}

// The user's runtime folder: an absolute path to a directory of theirs. A terminal
// installed setgid (urxvt) starts its shell without TMPDIR, but with this.
std::optional<std::string> runtimeFolder(const platform::UserPaths& paths) {
    auto folder = paths.variable("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!folder || !folder->starts_with('/') || ::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    // "/run/user/1000//" becomes "/run/user/1000"; the size test keeps a bare "/" from becoming
    // empty.
    while (folder->size() > 1 && folder->back() == '/') {
        folder->pop_back();
    }
    return folder;
}

} // namespace

ChannelDirectory::ChannelDirectory(const platform::UserPaths& paths) {
    if (auto runtime = runtimeFolder(paths)) {
        path = *runtime == "/" ? "/quillfen" : *runtime + "/quillfen";
        return;
    }
    // Not temporaryDirectory(): an empty or relative TMPDIR is taken as it is, like the
    // shell integration takes it, so both sides meet in the same directory.
    std::string base = paths.variable("TMPDIR").value_or("/tmp");
    // One slash at most is removed: with uid 1000, "/tmp/" gives "/tmp/quillfen-1000", and an
    // empty base gives "/quillfen-1000".
    if (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    path = base + "/quillfen-" + std::to_string(::getuid());
}

ChannelDirectory ChannelDirectory::prepare() const {
    // An existing entry of any type gets past mkdir, so verify below decides whether it is usable.
    // Parents are not created.
    if (::mkdir(path.c_str(), 0700) < 0 && errno != EEXIST) {
        throw ChannelError::system("mkdir " + path, errno);
    }
    verify(path, true);
    return *this;
}

std::string ChannelDirectory::pipePath(std::int32_t pid, Direction direction) const {
    std::string out = path;
    out += '/';
    out += std::to_string(pid);
    out += '.';
    out += rawValue(direction);
    return out;
}

std::vector<std::int32_t> ChannelDirectory::pids(Direction direction) const {
    std::vector<std::int32_t> result;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        return result;
    }
    std::string suffix = "." + std::string(rawValue(direction));
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        // The size test drops a name that is just the suffix, such as ".dn", which has no pid
        // part.
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
            continue;
        }
        if (auto pid = parsePid(name.substr(0, name.size() - suffix.size())); pid > 0) {
            result.push_back(pid);
        }
    }
    ::closedir(dir);
    return result;
}

void ChannelDirectory::verify(const std::string& path, bool expectDirectory) {
    struct stat st {};
    // lstat does not follow a link in the last component, which lets checkStat see and refuse it.
    if (::lstat(path.c_str(), &st) < 0) {
        throw ChannelError::system("lstat " + path, errno);
    }
    checkStat(st, path, expectDirectory);
}

void ChannelDirectory::verifyOpenedPipe(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) < 0) {
        throw ChannelError::system("fstat " + path, errno);
    }
    checkStat(st, path, false);
}

UniqueFd ChannelDirectory::openDownPipe(std::int32_t pid) const {
    verify(path, true);
    std::string pipe = pipePath(pid, Direction::down);
    verifyPipe(pipe);
    return openWriteOnly(pipe);
}

void ChannelDirectory::write(std::string_view frame, std::int32_t pid) const {
    UniqueFd fd = openDownPipe(pid);
    writeWholeFrame(fd.get(), frame, pipePath(pid, Direction::down), sendPatience);
}

void ChannelDirectory::send(const protocol::AppMessage& message, std::int32_t pid) const {
    // Encoding comes first, so a message that cannot be encoded fails before any pipe is opened.
    std::string frame = protocol::Frame{message.fields()}.encode();
    write(frame, pid);
}

std::int64_t ChannelDirectory::broadcast(const protocol::AppMessage& message) const {
    std::string frame;
    // A failure here returns 0 before any shell is tried. The one encoded frame then serves every
    // shell in the loop.
    try {
        frame = protocol::Frame{message.fields()}.encode();
        verify(path, true);
    } catch (const std::exception&) {
        return 0;
    }
    std::int64_t count = 0;
    for (std::int32_t pid : pids(Direction::down)) {
        try {
            std::string pipe = pipePath(pid, Direction::down);
            verifyPipe(pipe);
            UniqueFd fd = openWriteOnly(pipe);
            // A shell without room now is skipped rather than waited for.
            writeWholeFrame(fd.get(), frame, pipe, std::chrono::milliseconds(0));
            // Reached only when the checks, the open and the write all returned without throwing.
            ++count;
        } catch (const ChannelError&) {
            // a shell that is gone or a pipe that fails the checks is skipped
        }
    }
    return count;
}

} // namespace quillfen::hub
