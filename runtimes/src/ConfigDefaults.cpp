#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes {

TrustAnchors default_trust() {
    TrustAnchors trust;
    trust.node_release_keys = node_builtin_keys();
    trust.node_key_versions = node_builtin_key_versions();
    trust.adoptium_key = adoptium_release_key();
    trust.julia_key = julia_release_key();
    return trust;
}

const Config& config() {
    auto& value = detail::config_slot();
    if (!value) {
        value.emplace();
    }
    return *value;
}

} // namespace quillfen::runtimes
