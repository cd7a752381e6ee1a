#pragma once
#include <string_view>
#include <sys/types.h>

#include "privileged-protocol/CodeSignature.hpp"

namespace quillfen::privileged {

enum class PeerVerdict {
    satisfied,
    refused,
    // The kernel does not show this process the peer's program: a process that is not
    // root looking at one of root's.
    hidden,
};

// Whether the process at the other end of a connected unix socket runs an executable
// that satisfies the requirement, with no code loaded from elsewhere. The process is held
// by a pidfd while it is looked at and must still be alive afterwards, so a pid that was
// reused is never trusted. Nothing here blocks: a foreign peer's signature file is read
// only when it is a small regular file, and its executable is read only when the
// signature names the required signer.
PeerVerdict checkPeer(int connection, const CodeRequirement& requirement);
// The same for a process named by its pid (as a hello names the daemon).
PeerVerdict checkProcess(pid_t pid, const CodeRequirement& requirement);

inline bool peerSatisfies(int connection, const CodeRequirement& requirement) {
    return checkPeer(connection, requirement) == PeerVerdict::satisfied;
}

// Whether the process a pidfd holds has not ended.
bool processAlive(int pidfd);

// Whether a process's environment asks the dynamic loader for code of its choosing.
bool environmentLoadsCode(std::string_view environment);
// Whether a process's mappings (/proc/<pid>/maps) execute a file outside the folder of
// its executable (the bundle's Contents when it lies in Contents/MacOS) and the system's
// library folders.
bool mapsForeignCode(std::string_view maps, std::string_view executable);

} // namespace quillfen::privileged
