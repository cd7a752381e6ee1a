#include "runtimes/src/Catalogue.hpp"

#include <fmt/format.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::catalogue {

namespace {

// The built-in fifteen, then the tools the configuration adds (the testbed's fixtures).
// Without those the built-in records serve as they are: `current` and `exec` run at every
// prompt, and copying the fifteen records with all their lists is work for nothing.
std::span<const ToolInfo> table() {
    static const std::vector<ToolInfo> withExtras = [] {
        std::vector<ToolInfo> all;
        if (!extraTools().empty()) {
            all.assign(builtInTools().begin(), builtInTools().end());
            for (const auto& extra : extraTools()) {
                all.push_back(*extra.info);
            }
        }
        return all;
    }();
    return withExtras.empty() ? builtInTools() : std::span<const ToolInfo>(withExtras);
}

} // namespace

std::span<const ToolInfo> toolTable() { return table(); }

const ToolInfo* toolInfo(std::string_view name) {
    for (const auto& info : table()) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

const ToolInfo& record(std::string_view name) {
    if (const ToolInfo* info = toolInfo(name)) {
        return *info;
    }
    throw Error::message(fmt::format("no catalogue record for {}", name));
}

std::string_view canonical_name(std::string_view word) {
    for (const auto& info : table()) {
        for (auto alias : info.aliases) {
            if (alias == word) {
                return info.name;
            }
        }
    }
    return word;
}

} // namespace quillfen::runtimes::catalogue
