#pragma once
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The catalogue record of a tool, and the fifteen built-in ones in their fixed order.
namespace quillfen::runtimes {

// What shows an install runs: a program relative to the install folder and its arguments.
struct ToolProbe {
    std::string_view program;
    std::vector<std::string_view> args;
};

// The catalogue record of one tool.
struct ToolInfo {
    std::string_view name;
    // The name people know it by ("Node.js", ".NET"), as the runtimes pane shows it.
    std::string_view displayName;
    std::string_view description;
    std::vector<std::string_view> pinFiles;
    std::vector<std::string_view> aliases;
    // Folders of an install put on PATH, and variables set to a folder of it ("" the
    // install folder itself).
    std::vector<std::string_view> binDirs;
    std::vector<std::pair<std::string_view, std::string_view>> envVars;
    ToolProbe probe;
    bool fromIndex = false;
};

namespace catalogue {

// The fifteen runtimes the installer manages, in table order.
std::span<const ToolInfo> builtInTools();

} // namespace catalogue
} // namespace quillfen::runtimes
