#include "platform/Bundle.hpp"
#include "quillfen_input/engine/Engine.hpp"

#include <cstdio>
#include <string_view>

using namespace quillfen;

namespace {

// Our identifier is in our own bundle's Info.plist: the release and the staging app
// each carry their own input method.
std::optional<input::InputMethodIdentity> ownIdentity() {
    auto bundle = platform::Bundle::containing(platform::Bundle::currentExecutable());
    if (!bundle) {
        return std::nullopt;
    }
    const std::string id = bundle->identifier();
    for (const auto& identity : input::InputMethodIdentity::all()) {
        if (identity.sourceID == id) {
            return identity;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    auto identity = ownIdentity();
    if (first == "--select") {
        return identity ? input::engine::select(*identity) : 1;
    }
    if (!identity) {
        std::fputs("quillfen-input: no input method identifier in this bundle\n", stderr);
        return 1;
    }
    return input::engine::run(*identity, first == "--ibus");
}
