// The catalogue of tools, apart from the providers: what reads only the records links
// none of the providers' download and verification code.
#include "runtimes/src/providers/Registry.hpp"

#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes::providers {

namespace {

// Holds the built-in tools' records in a function-local static, so they are built on the first
// call and the returned reference stays good afterwards. The row order matters to callers, since
// table() keeps it and the lookups below scan from the front.
const std::vector<ToolInfo>& builtIn() {
    static const std::vector<ToolInfo> records = {
        {"node", "Node.js from nodejs.org", {".nvmrc", ".node-version"}, {"nodejs"}, {"bin"}, {}, false},
        {"go", "Go from go.dev", {".go-version"}, {"golang"}, {"bin"}, {{"GOROOT", ""}}, false},
        {"java", "Java: Eclipse Temurin JDKs from Adoptium", {".java-version"}, {}, {"bin"}, {{"JAVA_HOME", ""}}, false},
        {"python", "Python: CPython from python-build-standalone", {".python-version"}, {}, {"bin"}, {}, true},
        {"ruby", "Ruby: precompiled builds from quillfen/ruby (Apple Silicon)", {".ruby-version"}, {}, {"bin"}, {}, true},
        {"bun", "Bun from its GitHub releases", {".bun-version"}, {}, {"bin"}, {}, true},
        {"deno", "Deno from dl.deno.land", {".deno-version"}, {}, {"bin", ".deno/bin"}, {{"DENO_INSTALL_ROOT", ".deno"}}, false},
        {"zig", "Zig from ziglang.org", {}, {}, {"bin"}, {}, false},
        {"erlang", "Erlang/OTP: precompiled builds from erlef/otp_builds", {}, {}, {"bin"}, {}, true},
        {"elixir", "Elixir from its GitHub releases", {}, {}, {"bin"}, {}, true},
        {"gleam", "Gleam from its GitHub releases", {}, {}, {"bin"}, {}, true},
        {"dotnet", "The .NET SDK from Microsoft", {}, {"dotnet-core"}, {"bin"}, {{"DOTNET_ROOT", ""}}, false},
        {"dart", "The Dart SDK from Google", {}, {}, {"bin"}, {}, false},
        {"julia", "Julia from julialang.org", {}, {}, {"bin"}, {}, false},
        {"xcode", "Xcode from Apple (needs the Apple sign-in in Quillfen.app)", {".xcode-version"}, {}, {},
         {{"DEVELOPER_DIR", "Xcode.app/Contents/Developer"}}, false},
    };
    return records;
}

// The built-in fifteen, then the tools the configuration adds (the testbed's fixtures).
const std::vector<ToolInfo>& table() {
    // The configuration's tools are read once, on the first call to table(); a tool added to the
    // configuration later does not appear. Nothing changes the vector after that, so the spans,
    // pointers and name views handed out below stay valid.
    static const std::vector<ToolInfo> records = [] {
        std::vector<ToolInfo> all = builtIn();
        for (const auto& extra : extra_tools()) {
            all.push_back(*extra.info);
        }
        return all;
    }();
    return records;
}

} // namespace

std::span<const ToolInfo> tool_table() { return table(); }

// Matches the exact name and ignores aliases, so a word typed by a user has to go through
// canonical_name first. Null means no such tool. With duplicate names the first row wins, so a
// configured tool cannot replace a built-in record.
const ToolInfo* tool_info(std::string_view name) {
    for (const auto& info : table()) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

// Maps an alias to its tool's name, so "golang" gives "go".
std::string_view canonical_name(std::string_view word) {
    for (const auto& info : table()) {
        for (auto alias : info.aliases) {
            if (alias == word) {
                return info.name;
            }
        }
    }
    // A word that is no alias comes back as it was, whether it is a real name or unknown. The view
    // then still points into the caller's text, which must outlive it.
    return word;
}

} // namespace quillfen::runtimes::providers
