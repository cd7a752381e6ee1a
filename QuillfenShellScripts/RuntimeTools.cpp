#include "QuillfenShellScripts/RuntimeTools.hpp"

#include <algorithm>

namespace quillfen::shell::RuntimeTools {

const std::vector<Tool>& all() {
    static const std::vector<Tool> tools{
        {"node", {".nvmrc", ".node-version"}, {"nodejs"}},
        {"go", {".go-version"}, {"golang"}},
        {"java", {".java-version"}, {}},
        {"python", {".python-version"}, {}},
        {"ruby", {".ruby-version"}, {}},
        {"bun", {".bun-version"}, {}},
        {"deno", {".deno-version"}, {}},
        {"zig", {}, {}},
        {"erlang", {}, {}},
        {"elixir", {}, {}},
        {"gleam", {}, {}},
        {"dotnet", {}, {"dotnet-core"}},
        {"dart", {}, {}},
        {"julia", {}, {}},
        {"xcode", {".xcode-version"}, {}},
    };
    return tools;
}

std::vector<std::string> pinFiles(std::string_view name) {
    for (const Tool& tool : all()) {
        if (tool.name == name) {
            return tool.pinFiles;
        }
    }
    return {};
}

std::optional<std::string> canonicalName(std::string_view name) {
    for (const Tool& tool : all()) {
        if (tool.name == name || std::find(tool.aliases.begin(), tool.aliases.end(), name) != tool.aliases.end()) {
            return tool.name;
        }
    }
    return std::nullopt;
}

} // namespace quillfen::shell::RuntimeTools
