#pragma once
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ToolPaths.hpp"
#include "platform/UserPaths.hpp"

// What reaches outside the store for Xcode: administrator steps, quoting for them, the
// first-launch script, which Xcode the system has selected, and running Apple's tools.
namespace quillfen::runtimes::xcode {

namespace fs = std::filesystem;

// Runs the script for /bin/sh as root, with the environment given: through sudo when a
// person runs the program in a terminal without --json, else through the password
// dialog (pkexec here).
void adminStep(const std::string& script, bool json, const platform::Environment& environment);
// Each word single-quoted, joined by spaces; refuses a word with control characters.
std::string shellWords(std::initializer_list<std::string_view> words);
// The nine-line script that checks the app's signature as root, accepts the license and
// runs the first launch.
std::string firstLaunchScript(const fs::path& app);
// The app folder of the Xcode that xcode-select points into, or none.
std::optional<fs::path> selectedDeveloperDir();
// (version name, real app path) of the installed Xcode the request names.
std::pair<std::string, fs::path> findInstalled(const fs::path& root, std::string_view request);

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs an Apple tool with LC_ALL=C, the fixed words and the target path.
ToolRun runTool(platform::MacTool tool, std::initializer_list<std::string_view> words, const fs::path& target);
// Standard output and error as one trimmed text for messages.
std::string toolOutput(const ToolRun& run);

// This process's environment with the variable removed, then set to value when given.
std::vector<std::string> environmentWith(std::string_view name, const std::optional<std::string>& value);

// True when both paths name the same place, component by component.
bool samePath(const fs::path& a, const fs::path& b);

} // namespace quillfen::runtimes::xcode
