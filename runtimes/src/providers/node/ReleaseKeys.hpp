#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtimes/src/pgp/Verify.hpp"

// Which Node.js release key may sign which Node.js versions.
namespace quillfen::runtimes::providers::node {

struct ReleaseKeyRule {
    std::string_view fingerprint; // 40 upper-case hexadecimal digits
    // Inclusive ranges "first-last" or single versions, separated by "; ". Empty: every version.
    std::string_view versions;
};

// The release keys in the order they are searched.
std::span<const ReleaseKeyRule> releaseKeyTable();

// The publisher's armored key blocks, one per key of the table.
std::string_view releaseKeys();

// True when the table lets the key sign this version.
bool keyMaySign(std::span<const ReleaseKeyRule> table, std::string_view fingerprint, std::string_view version);

// The Node.js acceptance step: the key rule of the table, then the general signer rules.
std::optional<std::string> verifyWithReleaseKey(const pgp::Key& key, const pgp::Subkey* subkey,
                                                   const pgp::Signature& signature, pgp::RejectionReason& reason,
                                                   std::string_view version,
                                                   std::span<const ReleaseKeyRule> table = releaseKeyTable());

// verifyWithReleaseKey bound to one version, for pgp::DetachedCheck::finish.
pgp::Acceptor releaseKeyAcceptor(std::string version, std::span<const ReleaseKeyRule> table = releaseKeyTable());

} // namespace quillfen::runtimes::providers::node
