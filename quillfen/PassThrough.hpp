#pragma once
#include "cli-commands/CommandNode.hpp"
#include "quillfen/Tool.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quillfen::tool {

struct ProcessResult {
    int status = 0; // exit status, or 128 + signal
    std::string output;
};

// The route for words beginning with `runtime` or `xcode`; fails when there is none.
cli::HelperRoute runtimesRoute(const Words& words);
// Becomes quillfen-runtimes (same pid) with QUILLFEN_RUNTIMES_BIN_NAME set; never returns.
[[noreturn]] void execRuntimes(const std::string& name, const Words& arguments);
std::filesystem::path ownExecutable();
std::filesystem::path runtimesExecutable();
// Runs a child sharing our standard input and error (and output unless captured) and waits.
ProcessResult runProcess(const std::filesystem::path& executable, const Words& arguments,
                         const std::optional<std::map<std::string, std::string>>& environment,
                         const std::optional<std::filesystem::path>& directory, bool captureOutput);

std::map<std::string, std::string> processEnvironmentMap();

} // namespace quillfen::tool
