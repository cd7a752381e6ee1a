/*
 * Fills the shared configuration slot on first use, unless setConfig has already put a table
 * there.
 */
#include "runtimes/src/Config.hpp"

namespace quillfen::runtimes {

TrustAnchors defaultTrust() {
    TrustAnchors trust;
    // The remaining anchors keep the values TrustAnchors initialises them with.
    trust.nodeReleaseKeys = nodeBuiltinKeys();
    trust.nodeKeyVersions = nodeBuiltinKeyVersions();
    trust.adoptiumKey = adoptiumReleaseKey();
    trust.juliaKey = juliaReleaseKey();
    return trust;
}

const Config& config() {
    auto& value = detail::configSlot();
    if (!value) {
        value.emplace();
    }
    return *value;
}

} // namespace quillfen::runtimes
