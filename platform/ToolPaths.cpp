#include "platform/ToolPaths.hpp"

namespace quillfen::platform {

namespace {

struct Entry {
    std::string_view name;
    std::string_view path;
};

// In MacTool order.
constexpr std::array<Entry, kMacToolCount> kStandard = {{
    {"codesign", "/usr/bin/codesign"},
    {"pkgutil", "/usr/sbin/pkgutil"},
    {"spctl", "/usr/sbin/spctl"},
    {"xip", "/usr/bin/xip"},
    {"plutil", "/usr/bin/plutil"},
    {"xcode-select", "/usr/bin/xcode-select"},
    {"xcodebuild", "/usr/bin/xcodebuild"},
    {"xcrun", "/usr/bin/xcrun"},
    {"sudo", "/usr/bin/sudo"},
    {"osascript", "/usr/bin/osascript"},
    {"sysctl", "/usr/sbin/sysctl"},
    {"pkexec", "/usr/bin/pkexec"},
}};

} // namespace

ToolPaths ToolPaths::standard() {
    ToolPaths table;
    for (size_t i = 0; i < kMacToolCount; ++i) {
        table.paths_[i] = kStandard[i].path;
    }
    return table;
}

ToolPaths ToolPaths::with(MacTool tool, std::filesystem::path path) const {
    ToolPaths copy = *this;
    copy.paths_[static_cast<size_t>(tool)] = std::move(path);
    return copy;
}

std::string_view ToolPaths::name(MacTool tool) {
    auto index = static_cast<size_t>(tool);
    return index < kMacToolCount ? kStandard[index].name : std::string_view();
}

} // namespace quillfen::platform
