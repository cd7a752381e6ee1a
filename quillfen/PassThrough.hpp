#pragma once
#include "cli-commands/CommandNode.hpp"
#include "quillfen/Tool.hpp"
#include "platform/UserPaths.hpp"

#include <filesystem>
#include <string>

namespace quillfen::tool {

// The route for words beginning with `runtime` or `xcode`; fails when there is none.
cli::HelperRoute runtimesRoute(const Words& words, const std::string& programName);
// Becomes quillfen-runtimes (same pid) with QUILLFEN_RUNTIMES_BIN_NAME set; never returns.
[[noreturn]] void execRuntimes(const std::string& name, const Words& arguments);
std::filesystem::path ownExecutable();
std::filesystem::path runtimesExecutable();
// Runs a child sharing our standard streams with exactly this environment and waits;
// its exit status, or 128 + signal.
int runProcess(const std::filesystem::path& executable, const Words& arguments, const platform::Environment& environment);

} // namespace quillfen::tool
