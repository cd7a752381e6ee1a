#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Posix.hpp"

namespace quillfen::runtimes {

// A pin found for a tool: the normalised request and where it came from ("env" or a path).
struct Pin {
    std::string tool;
    std::string request;
    std::string source;
    bool operator==(const Pin&) const = default;
};

namespace pins {

namespace fs = std::filesystem;

// What a .tool-versions text says about one tool.
struct NotListed {};
struct NoUsableVersion {};
using ToolLine = std::variant<NotListed, NoUsableVersion, std::string>;

fs::path global_pins_path();
std::optional<std::string> normalize_request(std::string_view tool, std::string_view request);
std::optional<std::string> read_pin_file(const fs::path& path);
// Opens a path that must be a regular file; throws the path's own error or "not a regular file".
platform::UniqueFd open_regular(const fs::path& path, int extraFlags);
ToolLine find_tool_line(std::string_view tool, std::string_view text);
std::optional<Pin> resolve_pin(std::string_view tool, const fs::path& start);
std::optional<std::string> global_pin(std::string_view tool);
void write_pin(const fs::path& path, std::string_view tool, std::string_view version);
fs::path set_global(std::string_view tool, std::string_view version);

} // namespace pins
} // namespace quillfen::runtimes
