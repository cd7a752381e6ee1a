#pragma once
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The catalogue: one record per tool, all that is known of a tool apart from its
// provider. The providers, the registry and the commands read it and it reads none of
// them, so what reads only the records links none of the download and verification code.
namespace quillfen::runtimes {

// What shows an install runs: a program relative to the install folder and its arguments.
struct ToolProbe {
    std::string_view program;
    std::vector<std::string_view> args;
};

// The catalogue record of one tool.
struct ToolInfo {
    std::string_view name;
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

// The built-in fifteen in table order, then the tools the configuration adds.
std::span<const ToolInfo> toolTable();
// Exact canonical name only.
const ToolInfo* toolInfo(std::string_view name);
// A provider's own record, by its exact name.
const ToolInfo& record(std::string_view name);
// Maps an alias to its canonical name; other words unchanged.
std::string_view canonical_name(std::string_view word);

} // namespace catalogue
} // namespace quillfen::runtimes
