#pragma once
// The tool's own completion spec: the visible command tree as JSON, with the commands
// handed to quillfen-runtimes filled in from that program's own spec.

#include "cli-commands/CommandNode.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillfen::cli::CompletionSpec {

// The installer's spec is not what the merge needs.
class SpecError : public std::runtime_error {
public:
    static SpecError helperOutput(const std::string& message) { return SpecError(message); }

private:
    explicit SpecError(const std::string& message)
        : std::runtime_error("quillfen-runtimes completion-spec: " + message) {}
};

// The finished spec, pretty-printed with sorted keys; throws SpecError.
std::string merged(const CommandNode& root, const std::string& installerOutput);
nlohmann::json command(const CommandNode& node, const std::vector<std::string>& path, const CommandNode& root,
                       const nlohmann::json& installerSpec);
nlohmann::json argument(const CommandArgument& argument);

} // namespace quillfen::cli::CompletionSpec
