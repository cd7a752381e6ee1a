#pragma once
#include <filesystem>

#include "runtimes/src/Cli.hpp"
#include "runtimes/src/Out.hpp"

namespace quillfen::platform {
class UserPaths;
}

namespace quillfen::runtimes::xcode {

// Runs one `xcode` subcommand; failures are thrown as runtimes::Error.
void runCommand(const XcodeCommand& command, const platform::UserPaths& paths, const std::filesystem::path& root,
                 ProgressReporter& reporter);

} // namespace quillfen::runtimes::xcode
