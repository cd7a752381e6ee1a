#include "runtimes/src/Catalogue.hpp"

#include <fmt/format.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes::catalogue {

namespace {

// The built-in fifteen, then the tools the configuration adds (the testbed's fixtures).
const std::vector<ToolInfo>& table() {
    static const std::vector<ToolInfo> records = [] {
        std::vector<ToolInfo> all = {
            {.name = "node", .description = "Node.js from nodejs.org", .pin_files = {".nvmrc", ".node-version"},
             .aliases = {"nodejs"}, .bin_dirs = {"bin"}, .probe = {"bin/node", {"--version"}}},
            {.name = "go", .description = "Go from go.dev", .pin_files = {".go-version"}, .aliases = {"golang"},
             .bin_dirs = {"bin"}, .env_vars = {{"GOROOT", ""}}, .probe = {"bin/go", {"version"}}},
            {.name = "java", .description = "Java: Eclipse Temurin JDKs from Adoptium", .pin_files = {".java-version"},
             .bin_dirs = {"bin"}, .env_vars = {{"JAVA_HOME", ""}}, .probe = {"bin/java", {"-version"}}},
            {.name = "python", .description = "Python: CPython from python-build-standalone",
             .pin_files = {".python-version"}, .bin_dirs = {"bin"}, .probe = {"bin/python3", {"--version"}},
             .from_index = true},
            {.name = "ruby", .description = "Ruby: precompiled builds from quillfen/ruby (Apple Silicon)",
             .pin_files = {".ruby-version"}, .bin_dirs = {"bin"}, .probe = {"bin/ruby", {"--version"}},
             .from_index = true},
            {.name = "bun", .description = "Bun from its GitHub releases", .pin_files = {".bun-version"},
             .bin_dirs = {"bin"}, .probe = {"bin/bun", {"--version"}}, .from_index = true},
            {.name = "deno", .description = "Deno from dl.deno.land", .pin_files = {".deno-version"},
             .bin_dirs = {"bin", ".deno/bin"}, .env_vars = {{"DENO_INSTALL_ROOT", ".deno"}},
             .probe = {"bin/deno", {"--version"}}},
            {.name = "zig", .description = "Zig from ziglang.org", .bin_dirs = {"bin"},
             .probe = {"bin/zig", {"version"}}},
            {.name = "erlang", .description = "Erlang/OTP: precompiled builds from erlef/otp_builds",
             .bin_dirs = {"bin"},
             .probe = {"bin/erl", {"-boot", "no_dot_erlang", "-noshell", "-eval", "halt()."}}, .from_index = true},
            {.name = "elixir", .description = "Elixir from its GitHub releases", .bin_dirs = {"bin"},
             .probe = {"bin/elixir", {"--version"}}, .from_index = true},
            {.name = "gleam", .description = "Gleam from its GitHub releases", .bin_dirs = {"bin"},
             .probe = {"bin/gleam", {"--version"}}, .from_index = true},
            {.name = "dotnet", .description = "The .NET SDK from Microsoft", .aliases = {"dotnet-core"},
             .bin_dirs = {"bin"}, .env_vars = {{"DOTNET_ROOT", ""}}, .probe = {"bin/dotnet", {"--list-sdks"}}},
            {.name = "dart", .description = "The Dart SDK from Google", .bin_dirs = {"bin"},
             .probe = {"bin/dart", {"--version"}}},
            {.name = "julia", .description = "Julia from julialang.org", .bin_dirs = {"bin"},
             .probe = {"bin/julia", {"--version"}}},
            {.name = "xcode", .description = "Xcode from Apple (needs the Apple sign-in in Quillfen.app)",
             .pin_files = {".xcode-version"}, .env_vars = {{"DEVELOPER_DIR", "Xcode.app/Contents/Developer"}},
             .probe = {"Xcode.app/Contents/Developer/usr/bin/xcodebuild", {"-version"}}},
        };
        for (const auto& extra : extra_tools()) {
            all.push_back(*extra.info);
        }
        return all;
    }();
    return records;
}

} // namespace

std::span<const ToolInfo> tool_table() { return table(); }

const ToolInfo* tool_info(std::string_view name) {
    for (const auto& info : table()) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

const ToolInfo& record(std::string_view name) {
    if (const ToolInfo* info = tool_info(name)) {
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
