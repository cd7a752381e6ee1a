#include "runtimes/src/Config.hpp"

#include "runtimes/src/providers/node/ReleaseKeys.hpp"

namespace quillfen::runtimes {

namespace {
Config& slot() {
    static Config value;
    return value;
}
} // namespace

TrustAnchors default_trust() {
    TrustAnchors trust;
    trust.node_release_keys = std::string(providers::node::release_keys());
    trust.adoptium_key = adoptium_release_key();
    trust.julia_key = julia_release_key();
    for (const auto& rule : providers::node::release_key_table()) {
        trust.node_key_versions.emplace_back(rule.fingerprint, rule.versions);
    }
    return trust;
}

const Config& config() { return slot(); }

void set_config(Config replacement) { slot() = std::move(replacement); }

} // namespace quillfen::runtimes
