#pragma once
#include <optional>
#include <string>

#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

namespace quillfen::runtimes::providers::ruby {

// The account whose "ruby" repository publishes the precompiled builds.
inline constexpr std::string_view kOwner = "quillfen";

// What a Ruby release records: the asset's address and GitHub's digest of it.
struct Extra {
    std::string url;
    std::optional<std::string> digest;
};

const Provider& provider();

const attest::SignerPolicy& signerPolicy();

// One Release per version, the highest revision's asset; drafts and misfits passed over.
std::vector<Release> releasesFromGithub(std::span<const GhRelease> list);

Extra recordedDownload(const Release& release);

} // namespace quillfen::runtimes::providers::ruby
