#include "QuillfenRuntimes/RuntimeTool.hpp"

#include <cstddef>

#include "platform/LinuxBuilds.hpp"
#include "runtimes/catalogue/ToolTable.hpp"

namespace quillfen::runtimesclient {

namespace {

const runtimes::ToolInfo& record(RuntimeTool tool) {
    return runtimes::catalogue::builtInTools()[static_cast<std::size_t>(tool)];
}

} // namespace

std::string_view rawValue(RuntimeTool tool) { return record(tool).name; }

std::string_view displayName(RuntimeTool tool) { return record(tool).displayName; }

std::optional<RuntimeTool> runtimeToolFromRaw(std::string_view raw) {
    for (RuntimeTool tool : allRuntimeTools) {
        if (rawValue(tool) == raw) {
            return tool;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> unavailableReason(RuntimeTool tool) {
    // The app runs on Linux only, so the installer beside it asks for Linux builds.
    return platform::noLinuxBuild(rawValue(tool));
}

std::optional<RuntimeTool> runtimeToolFromFormula(std::string_view formula) {
    // The first non-empty piece before an "@"; the whole name when there is none.
    std::string_view piece = formula;
    std::size_t start = 0;
    while (start < formula.size()) {
        std::size_t at = formula.find('@', start);
        std::string_view part = formula.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!part.empty()) {
            piece = part;
            break;
        }
        if (at == std::string_view::npos) {
            break;
        }
        start = at + 1;
    }
    if (piece == "openjdk") {
        return RuntimeTool::java;
    }
    return runtimeToolFromRaw(piece);
}

} // namespace quillfen::runtimesclient
