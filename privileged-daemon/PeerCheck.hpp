#pragma once
#include "privileged-protocol/CodeSignature.hpp"

namespace quillfen::privileged::daemon {

// Whether the process at the other end of a connected unix socket runs an executable
// that satisfies the requirement. The process is held by a pidfd while its executable
// is read and must still be alive afterwards, so a pid that was reused is never trusted.
bool peerSatisfies(int connection, const CodeRequirement& requirement);

} // namespace quillfen::privileged::daemon
