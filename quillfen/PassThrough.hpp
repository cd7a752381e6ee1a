#pragma once
#include "cli-commands/CommandNode.hpp"
#include "quillfen/Tool.hpp"
#include "platform/UserPaths.hpp"

#include <filesystem>
#include <string>

namespace quillfen::tool {

// The route for words beginning with `runtime` or `xcode`; fails when there is none.
cli::HelperRoute runtimesRoute(const Words& words, const std::string& programName);
// Becomes quillfen-runtimes (same pid) with the context's environment plus
// QUILLFEN_RUNTIMES_BIN_NAME set to name; never returns.
[[noreturn]] void execRuntimes(const std::string& name, const Words& arguments, const ToolContext& context);
// Runs quillfen-runtimes the same way through the context's process runner and passes on
// what it printed; its exit status, or 128 + signal.
int runRuntimes(const std::string& name, const Words& arguments, const ToolContext& context);
std::filesystem::path ownExecutable();
std::filesystem::path runtimesExecutable(const platform::UserPaths& paths);

} // namespace quillfen::tool
