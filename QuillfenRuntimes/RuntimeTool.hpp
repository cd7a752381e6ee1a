#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace quillfen::runtimesclient {

// The fifteen runtimes the installer manages, in the order the runtimes pane lists them:
// the order of the installer's table, which gives their names.
enum class RuntimeTool { node, go, java, python, ruby, bun, deno, zig, erlang, elixir, gleam, dotnet, dart, julia, xcode };

inline constexpr std::array<RuntimeTool, 15> allRuntimeTools = {
    RuntimeTool::node,   RuntimeTool::go,     RuntimeTool::java,   RuntimeTool::python, RuntimeTool::ruby,
    RuntimeTool::bun,    RuntimeTool::deno,   RuntimeTool::zig,    RuntimeTool::erlang, RuntimeTool::elixir,
    RuntimeTool::gleam,  RuntimeTool::dotnet, RuntimeTool::dart,   RuntimeTool::julia,  RuntimeTool::xcode};

// The installer's tool id: its command-line word and the key of its `list` answer.
std::string_view rawValue(RuntimeTool tool);
std::string_view displayName(RuntimeTool tool);
// Exact, case-sensitive: "Node" and "nodejs" are no tool.
std::optional<RuntimeTool> runtimeToolFromRaw(std::string_view raw);
// Why the installer cannot install the tool on this computer, when it cannot: its
// publisher offers no Linux build the installer can verify.
std::optional<std::string_view> unavailableReason(RuntimeTool tool);
// The tool a Homebrew formula installs ("node@22" is node, "openjdk@21" java), or none.
std::optional<RuntimeTool> runtimeToolFromFormula(std::string_view formula);

} // namespace quillfen::runtimesclient
