#include "privileged-protocol/PeerCheck.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Posix.hpp"

namespace quillfen::privileged {

namespace {

// Linux 6.5 hands out the peer's pidfd taken at connect time; older headers lack the name.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

// More than any environment exec accepts, and than the maps of a large Qt program.
constexpr size_t kMaxEnviron = 4 << 20;
constexpr size_t kMaxMaps = 32 << 20;

int peerPidfd(int connection, pid_t pid) {
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0) return pidfd;
    if (errno != ENOPROTOOPT) return -1;
    return platform::pidfdOpen(pid);
}

bool deniedByKernel(int error) { return error == EACCES || error == EPERM; }

// The whole of a /proc file, or none when it cannot be read or is larger than the cap.
std::optional<std::string> readProcFile(pid_t pid, const char* name, size_t cap) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    std::string text;
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(file.get(), chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        if (text.size() + static_cast<size_t>(n) > cap) return std::nullopt;
        text.append(chunk, static_cast<size_t>(n));
    }
}

bool carriesForeignCode(pid_t pid, const std::string& executable) {
    auto environment = readProcFile(pid, "environ", kMaxEnviron);
    auto maps = readProcFile(pid, "maps", kMaxMaps);
    return !environment || !maps || environmentLoadsCode(*environment) || mapsForeignCode(*maps, executable);
}

bool under(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

} // namespace

// A process of root's that a user may not signal is there all the same.
bool processAlive(int pidfd) { return platform::pidfdSendSignal(pidfd, 0) == 0 || errno == EPERM; }

bool environmentLoadsCode(std::string_view environment) {
    static constexpr std::array<std::string_view, 3> names = {"LD_PRELOAD=", "LD_LIBRARY_PATH=", "LD_AUDIT="};
    while (!environment.empty()) {
        size_t end = environment.find('\0');
        std::string_view entry = environment.substr(0, end);
        for (auto name : names) {
            if (entry.starts_with(name) && entry.size() > name.size()) return true;
        }
        if (end == std::string_view::npos) break;
        environment.remove_prefix(end + 1);
    }
    return false;
}

bool mapsForeignCode(std::string_view maps, std::string_view executable) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(executable).parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") folder = folder.parent_path();
    const std::string own = folder.native();
    static constexpr std::array<std::string_view, 4> system = {"/usr/lib", "/lib", "/usr/lib64", "/lib64"};
    while (!maps.empty()) {
        size_t end = maps.find('\n');
        std::string_view line = maps.substr(0, end);
        maps.remove_prefix(end == std::string_view::npos ? maps.size() : end + 1);
        // address perms offset device inode, then the name after the padding.
        size_t at = 0;
        std::string_view perms;
        for (int field = 0; field < 5 && at != std::string_view::npos; ++field) {
            size_t next = line.find(' ', at);
            if (field == 1) perms = line.substr(at, next - at);
            at = next == std::string_view::npos ? next : line.find_first_not_of(' ', next);
        }
        if (perms.size() < 3 || perms[2] != 'x' || at == std::string_view::npos) continue;
        std::string_view name = line.substr(at);
        // Anonymous code (a JIT's), [vdso] and the like are not files.
        if (!name.starts_with('/')) continue;
        if (name.ends_with(" (deleted)")) name.remove_suffix(10);
        bool allowed = under(name, own);
        for (auto lib : system) allowed = allowed || under(name, lib);
        if (!allowed) return true;
    }
    return false;
}

namespace {

PeerVerdict checkHeld(int pidfd, pid_t pid, const CodeRequirement& requirement) {
    if (pidfd < 0 || !processAlive(pidfd)) return PeerVerdict::refused;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    platform::UniqueFd executable(::open(exe.c_str(), O_RDONLY | O_CLOEXEC));
    if (executable.get() < 0) return deniedByKernel(errno) ? PeerVerdict::hidden : PeerVerdict::refused;
    char target[PATH_MAX];
    ssize_t n = ::readlink(exe.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return PeerVerdict::refused;
    std::string path(target, static_cast<size_t>(n));
    // A replaced or removed executable has no signature file of its own any more.
    if (path.ends_with(" (deleted)") || !path.starts_with('/')) return PeerVerdict::refused;
    auto signer = CodeSignature::verify(executable.get(), CodeSignature::signaturePath(path), &requirement);
    if (!signer || !requirement.isSatisfiedBy(*signer)) return PeerVerdict::refused;
    // Our signature covers the executable alone: code the loader was told to bring in, or
    // that is mapped from elsewhere, would act under it.
    if (carriesForeignCode(pid, path)) return PeerVerdict::refused;
    return processAlive(pidfd) ? PeerVerdict::satisfied : PeerVerdict::refused;
}

} // namespace

PeerVerdict checkPeer(int connection, const CodeRequirement& requirement) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0) {
        return PeerVerdict::refused;
    }
    platform::UniqueFd pidfd(peerPidfd(connection, credentials.pid));
    return checkHeld(pidfd.get(), credentials.pid, requirement);
}

PeerVerdict checkProcess(pid_t pid, const CodeRequirement& requirement) {
    platform::UniqueFd pidfd(platform::pidfdOpen(pid));
    return checkHeld(pidfd.get(), pid, requirement);
}

} // namespace quillfen::privileged
