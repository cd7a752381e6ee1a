/*
 * Finds the provider that serves a tool, given its name or an alias. The word is first reduced to
 * the tool's own name, then looked up among the built-in providers and after them among those the
 * configuration adds. An unknown word ends in an error that lists the known tools, so callers
 * always get a usable reference.
 */
#include "runtimes/src/providers/Registry.hpp"

#include <fmt/format.h>
#include <vector>

#include "runtimes/src/Catalogue.hpp"
#include "runtimes/src/Config.hpp"
#include "runtimes/src/Error.hpp"
#include "runtimes/toml/ShownText.hpp"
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
#include "runtimes/src/xcode/XcodeProvider.hpp"
#include "runtimes/src/providers/zig/Zig.hpp"

namespace quillfen::runtimes::providers {

namespace {

// Every built-in tool's provider, in the catalogue's order.
const std::vector<const Provider*>& builtProviders() {
    // Holds pointers to the objects that the provider() functions return by reference, so those
    // must live as long as this list.
    static const std::vector<const Provider*> list = {
        &node::provider(),   &go::provider(),     &java::provider(),  &python::provider(), &ruby::provider(),
        &bun::provider(),    &deno::provider(),   &zig::provider(),   &erlang::provider(), &elixir::provider(),
        &gleam::provider(),  &dotnet::provider(), &dart::provider(),  &julia::provider(),  &xcode::provider(),
    };
    return list;
}

} // namespace

const Provider& providerFor(std::string_view word) {
    std::string_view name = catalogue::canonical_name(word);
    // Built-in providers are tried first, so a configured tool with the same name is never
    // reached.
    for (const Provider* built : builtProviders()) {
        if (built->name() == name) {
            return *built;
        }
    }
    for (const auto& extra : extraTools()) {
        if (extra.provider->name() == name) {
            return *extra.provider;
        }
    }
    // Built only once both searches have failed. It lists the tools' names without their aliases.
    std::string known;
    for (const auto& info : catalogue::toolTable()) {
        if (!known.empty()) {
            known += ", ";
        }
        known += info.name;
    }
    throw Error::message(fmt::format("unknown tool {} (known: {})", utf8::clip(word), known));
}

} // namespace quillfen::runtimes::providers
