#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/UserPaths.hpp"

namespace quillfen::shell::Disclaim {

// The app's own executable name in the bundle.
inline constexpr std::string_view appExecutableName = "Quillfen";

// Decided once per process: the running program is the app.
bool isApp();

// The program and arguments to start: unchanged in the tool; in the app,
// quillfen-runtimes --disclaim <program> <arguments...>, found through the user's
// environment. Throws RuntimesBinary::NotFound.
std::pair<std::filesystem::path, std::vector<std::string>> command(const std::filesystem::path& program,
                                                                   const std::vector<std::string>& arguments,
                                                                   const platform::UserPaths& paths);

// The facts about the running process that decide the command.
struct Process {
    enum class Kind { tool, app };
    Kind kind = Kind::tool;
    std::optional<std::filesystem::path> mainExecutable;
    platform::UserPaths paths;
};

// The same with the process facts passed in.
std::pair<std::filesystem::path, std::vector<std::string>> command(const std::filesystem::path& program,
                                                                   const std::vector<std::string>& arguments,
                                                                   const Process& process);

} // namespace quillfen::shell::Disclaim
