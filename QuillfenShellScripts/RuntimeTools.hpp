#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::shell::RuntimeTools {

struct Tool {
    std::string name;
    std::vector<std::string> pinFiles;
    std::vector<std::string> aliases;
    bool operator==(const Tool&) const = default;
};

// The fifteen runtimes the installer manages, in their fixed order.
const std::vector<Tool>& all();
inline constexpr std::string_view nameList =
    "node, go, java, python, ruby, bun, deno, zig, erlang, elixir, gleam, dotnet, dart, julia, xcode";

// Pin files of the tool with exactly that name (aliases are not looked up).
std::vector<std::string> pinFiles(std::string_view name);
// The tool's name for a name or an alias; exact and case-sensitive.
std::optional<std::string> canonicalName(std::string_view name);

} // namespace quillfen::shell::RuntimeTools
