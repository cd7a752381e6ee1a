#pragma once
#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::platform {
class UserPaths;
}

namespace quillfen::runtimes::xcode {

// `xcode session status|clear|set`: the Apple developer session kept in the secret store.
void run_session(const SessionCommand& command, const platform::UserPaths& paths, ProgressReporter& reporter);

} // namespace quillfen::runtimes::xcode
