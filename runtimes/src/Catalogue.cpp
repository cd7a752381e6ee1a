#include "runtimes/src/Catalogue.hpp"

#include <fmt/format.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::catalogue {

namespace {

// The built-in fifteen, then the tools the configuration adds (the testbed's fixtures).
const std::vector<ToolInfo>& table() {
    static const std::vector<ToolInfo> records = [] {
        std::vector<ToolInfo> all(builtInTools().begin(), builtInTools().end());
        for (const auto& extra : extraTools()) {
            all.push_back(*extra.info);
        }
        return all;
    }();
    return records;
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
