/*
 * Copies the installer's built-in tool table into owned strings once and answers name lookups from
 * that copy. nameList(), pinFiles() and canonicalName() go through all(), so they see the same
 * tools in the same order.
 */
#include "QuillfenShellScripts/RuntimeTools.hpp"

#include <algorithm>

#include "runtimes/catalogue/ToolTable.hpp"

namespace quillfen::shell::RuntimeTools {

const std::vector<Tool>& all() {
    // A function-local static is built once, on the first call, even with several threads, so the
    // returned reference stays valid.
    static const std::vector<Tool> tools = [] {
        std::vector<Tool> out;
        for (const auto& info : runtimes::catalogue::builtInTools()) {
            out.push_back({std::string(info.name),
                           {info.pinFiles.begin(), info.pinFiles.end()},
                           {info.aliases.begin(), info.aliases.end()}});
        }
        return out;
    }();
    return tools;
}

const std::string& nameList() {
    static const std::string list = [] {
        std::string out;
        for (const Tool& tool : all()) {
            out += (out.empty() ? "" : ", ") + tool.name;
        }
        return out;
    }();
    return list;
}

std::vector<std::string> pinFiles(std::string_view name) {
    for (const Tool& tool : all()) {
        if (tool.name == name) {
            return tool.pinFiles;
        }
    }
    // An alias ends here too; canonicalName() turns it into the name this lookup needs.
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
