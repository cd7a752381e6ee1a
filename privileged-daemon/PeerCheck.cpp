/*
 * Decides whether a connection's peer may be served by going from the socket to its process, from
 * there to the running executable, and on to that file's signer. A step that fails gives false.
 */
#include "privileged-daemon/PeerCheck.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Posix.hpp"

namespace quillfen::privileged::daemon {

namespace {

// Linux 6.5 hands out the peer's pidfd taken at connect time; older headers lack the name.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

int peerPidfd(int connection, pid_t pid) {
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0) return pidfd;
    // Only a kernel without this option falls back to opening by pid; other errors leave the peer
    // refused.
    if (errno != ENOPROTOOPT) return -1;
    return platform::pidfdOpen(pid);
}

// Signal 0 is never delivered; it only tests whether the process can still be signalled.
bool alive(int pidfd) { return platform::pidfdSendSignal(pidfd, 0) == 0; }

} // namespace

bool peerSatisfies(int connection, const CodeRequirement& requirement) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0) {
        return false;
    }
    platform::UniqueFd pidfd(peerPidfd(connection, credentials.pid));
    if (pidfd.get() < 0 || !alive(pidfd.get())) return false;
    const std::string exe = "/proc/" + std::to_string(credentials.pid) + "/exe";
    // Opening through /proc reaches the running file itself, even if its path now names another;
    // the link's text below only locates the signature file.
    platform::UniqueFd executable(::open(exe.c_str(), O_RDONLY | O_CLOEXEC));
    char target[PATH_MAX];
    ssize_t n = ::readlink(exe.c_str(), target, sizeof(target) - 1);
    if (executable.get() < 0 || n <= 0) return false;
    std::string path(target, static_cast<size_t>(n));
    // A replaced or removed executable has no signature file of its own any more.
    if (path.ends_with(" (deleted)") || !path.starts_with('/')) return false;
    auto signer = CodeSignature::verify(executable.get(), CodeSignature::signaturePath(path));
    bool satisfied = signer && requirement.isSatisfiedBy(*signer);
    // This second probe must follow the last use of /proc, since the pid cannot pass to another
    // process while this one lives.
    return satisfied && alive(pidfd.get());
}

} // namespace quillfen::privileged::daemon
