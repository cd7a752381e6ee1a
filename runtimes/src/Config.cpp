#include "runtimes/src/Config.hpp"

#include <optional>

namespace quillfen::runtimes {

namespace {
// Made at first use: its trust anchors are large, and the commands that only read pins
// and the store need none of it.
std::optional<Config>& slot() {
    static std::optional<Config> value;
    return value;
}
} // namespace

TrustAnchors default_trust() {
    TrustAnchors trust;
    trust.node_release_keys = node_builtin_keys();
    trust.node_key_versions = node_builtin_key_versions();
    trust.adoptium_key = adoptium_release_key();
    trust.julia_key = julia_release_key();
    return trust;
}

const Config& config() {
    auto& value = slot();
    if (!value) {
        value.emplace();
    }
    return *value;
}

void set_config(Config replacement) { slot() = std::move(replacement); }

const std::vector<ExtraTool>& extra_tools() {
    static const std::vector<ExtraTool> none;
    const auto& value = slot();
    return value ? value->extra_tools : none;
}

} // namespace quillfen::runtimes
