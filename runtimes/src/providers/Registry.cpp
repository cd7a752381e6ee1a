#include "runtimes/src/providers/Registry.hpp"

#include <fmt/format.h>

#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/toml/Utf8.hpp"
#include "runtimes/src/providers/bun/Bun.hpp"
#include "runtimes/src/providers/dart/Dart.hpp"
#include "runtimes/src/providers/deno/Deno.hpp"
#include "runtimes/src/providers/dotnet/Dotnet.hpp"
#include "runtimes/src/providers/go/Go.hpp"
#include "runtimes/src/providers/elixir/Elixir.hpp"
#include "runtimes/src/providers/erlang/Erlang.hpp"
#include "runtimes/src/providers/gleam/Gleam.hpp"
#include "runtimes/src/providers/java/Java.hpp"
#include "runtimes/src/providers/julia/Julia.hpp"
#include "runtimes/src/providers/node/Node.hpp"
#include "runtimes/src/providers/python/Python.hpp"
#include "runtimes/src/providers/ruby/Ruby.hpp"
#include "runtimes/src/providers/xcode/Xcode.hpp"
#include "runtimes/src/providers/zig/Zig.hpp"

namespace quillfen::runtimes::providers {

namespace {

// Providers whose download code is part of the build; the catalogue stands in for the rest.
const std::vector<const Provider*>& builtProviders() {
    static const std::vector<const Provider*> list = {
        &go::provider(),     &bun::provider(),    &deno::provider(),  &dotnet::provider(),
        &dart::provider(),   &elixir::provider(), &erlang::provider(), &gleam::provider(),
        &ruby::provider(),   &node::provider(),   &java::provider(),   &zig::provider(),
        &julia::provider(),  &python::provider(), &xcode::provider(),
    };
    return list;
}

// Stands in for a tool's provider until its download code is part of the build: it
// knows the tool's constants (probe, folders, variables) and refuses network work.
class CatalogueProvider final : public Provider {
public:
    CatalogueProvider(const ToolInfo& info, std::string_view program, std::vector<std::string_view> args)
        : info_(info), program_(program), args_(std::move(args)) {}

    std::string_view name() const override { return info_.name; }
    std::vector<Release> releases(FetchContext&) const override { refuse(); }
    Asset asset(FetchContext&, const Release&) const override { refuse(); }
    std::vector<VerificationProof> verify(FetchContext&, const Release&, const Asset&, const std::filesystem::path&,
                                          std::string_view) const override {
        refuse();
    }
    std::pair<std::string_view, std::vector<std::string_view>> probe() const override { return {program_, args_}; }
    std::vector<std::string_view> bin_dirs() const override { return info_.bin_dirs; }
    std::vector<std::pair<std::string_view, std::string_view>> env_vars() const override { return info_.env_vars; }

private:
    [[noreturn]] void refuse() const {
        throw Error::message(
            fmt::format("listing and downloading {} releases is not in this build of quillfen-runtimes", info_.name));
    }
    const ToolInfo& info_;
    std::string_view program_;
    std::vector<std::string_view> args_;
};

const std::vector<CatalogueProvider>& providerTable() {
    static const std::vector<CatalogueProvider> list = [] {
        // The built-in records come first in the table.
        const auto t = tool_table();
        std::vector<CatalogueProvider> v;
        v.reserve(t.size());
        v.emplace_back(t[0], "bin/node", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[1], "bin/go", std::vector<std::string_view>{"version"});
        v.emplace_back(t[2], "bin/java", std::vector<std::string_view>{"-version"});
        v.emplace_back(t[3], "bin/python3", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[4], "bin/ruby", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[5], "bin/bun", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[6], "bin/deno", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[7], "bin/zig", std::vector<std::string_view>{"version"});
        v.emplace_back(t[8], "bin/erl",
                       std::vector<std::string_view>{"-boot", "no_dot_erlang", "-noshell", "-eval", "halt()."});
        v.emplace_back(t[9], "bin/elixir", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[10], "bin/gleam", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[11], "bin/dotnet", std::vector<std::string_view>{"--list-sdks"});
        v.emplace_back(t[12], "bin/dart", std::vector<std::string_view>{"--version"});
        v.emplace_back(t[13], "bin/julia", std::vector<std::string_view>{"--version"});
        return v;
    }();
    return list;
}

} // namespace

const Provider& provider_for(std::string_view word) {
    std::string_view name = canonical_name(word);
    for (const Provider* built : builtProviders()) {
        if (built->name() == name) {
            return *built;
        }
    }
    const auto& list = providerTable();
    for (const auto& provider : list) {
        if (provider.name() == name) {
            return provider;
        }
    }
    for (const auto& extra : extra_tools()) {
        if (extra.provider->name() == name) {
            return *extra.provider;
        }
    }
    std::string known;
    for (const auto& info : tool_table()) {
        if (!known.empty()) {
            known += ", ";
        }
        known += info.name;
    }
    throw Error::message(fmt::format("unknown tool {} (known: {})", utf8::clip(word), known));
}

} // namespace quillfen::runtimes::providers
