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
            {.name = "node", .description = "Node.js from nodejs.org", .pinFiles = {".nvmrc", ".node-version"},
             .aliases = {"nodejs"}, .binDirs = {"bin"}, .probe = {"bin/node", {"--version"}}},
            {.name = "go", .description = "Go from go.dev", .pinFiles = {".go-version"}, .aliases = {"golang"},
             .binDirs = {"bin"}, .envVars = {{"GOROOT", ""}}, .probe = {"bin/go", {"version"}}},
            {.name = "java", .description = "Java: Eclipse Temurin JDKs from Adoptium", .pinFiles = {".java-version"},
             .binDirs = {"bin"}, .envVars = {{"JAVA_HOME", ""}}, .probe = {"bin/java", {"-version"}}},
            {.name = "python", .description = "Python: CPython from python-build-standalone",
             .pinFiles = {".python-version"}, .binDirs = {"bin"}, .probe = {"bin/python3", {"--version"}},
             .fromIndex = true},
            {.name = "ruby", .description = "Ruby: precompiled builds from quillfen/ruby (Apple Silicon)",
             .pinFiles = {".ruby-version"}, .binDirs = {"bin"}, .probe = {"bin/ruby", {"--version"}},
             .fromIndex = true},
            {.name = "bun", .description = "Bun from its GitHub releases", .pinFiles = {".bun-version"},
             .binDirs = {"bin"}, .probe = {"bin/bun", {"--version"}}, .fromIndex = true},
            {.name = "deno", .description = "Deno from dl.deno.land", .pinFiles = {".deno-version"},
             .binDirs = {"bin", ".deno/bin"}, .envVars = {{"DENO_INSTALL_ROOT", ".deno"}},
             .probe = {"bin/deno", {"--version"}}},
            {.name = "zig", .description = "Zig from ziglang.org", .binDirs = {"bin"},
             .probe = {"bin/zig", {"version"}}},
            {.name = "erlang", .description = "Erlang/OTP: precompiled builds from erlef/otp_builds",
             .binDirs = {"bin"},
             .probe = {"bin/erl", {"-boot", "no_dot_erlang", "-noshell", "-eval", "halt()."}}, .fromIndex = true},
            {.name = "elixir", .description = "Elixir from its GitHub releases", .binDirs = {"bin"},
             .probe = {"bin/elixir", {"--version"}}, .fromIndex = true},
            {.name = "gleam", .description = "Gleam from its GitHub releases", .binDirs = {"bin"},
             .probe = {"bin/gleam", {"--version"}}, .fromIndex = true},
            {.name = "dotnet", .description = "The .NET SDK from Microsoft", .aliases = {"dotnet-core"},
             .binDirs = {"bin"}, .envVars = {{"DOTNET_ROOT", ""}}, .probe = {"bin/dotnet", {"--list-sdks"}}},
            {.name = "dart", .description = "The Dart SDK from Google", .binDirs = {"bin"},
             .probe = {"bin/dart", {"--version"}}},
            {.name = "julia", .description = "Julia from julialang.org", .binDirs = {"bin"},
             .probe = {"bin/julia", {"--version"}}},
            {.name = "xcode", .description = "Xcode from Apple (needs the Apple sign-in in Quillfen.app)",
             .pinFiles = {".xcode-version"}, .envVars = {{"DEVELOPER_DIR", "Xcode.app/Contents/Developer"}},
             .probe = {"Xcode.app/Contents/Developer/usr/bin/xcodebuild", {"-version"}}},
        };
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
