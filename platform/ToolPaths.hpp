#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quillfen::platform {

// The macOS-only programs the system calls by fixed paths. They do not exist on Linux,
// so every caller fails closed when it starts one; tests point the table at fakes.
enum class MacTool : size_t {
    codesign,
    pkgutil,
    spctl,
    xip,
    plutil,
    xcode_select,
    xcodebuild,
    xcrun,
    sudo,
    osascript,
    sysctl,
    // The dialog road of administrator steps: polkit's pkexec stands in for the
    // AppleScript password dialog.
    pkexec,
};

inline constexpr size_t kMacToolCount = 12;

// The one tool-path table: the path each MacTool is started by.
class ToolPaths {
public:
    // Every tool at its macOS path.
    static ToolPaths standard();

    const std::filesystem::path& path(MacTool tool) const { return paths_[static_cast<size_t>(tool)]; }
    // A copy with one tool at another path.
    ToolPaths with(MacTool tool, std::filesystem::path path) const;
    // The tool's name as it is known on macOS ("xcode-select"), or none for an unknown one.
    static std::string_view name(MacTool tool);

private:
    std::array<std::filesystem::path, kMacToolCount> paths_;
};

} // namespace quillfen::platform
