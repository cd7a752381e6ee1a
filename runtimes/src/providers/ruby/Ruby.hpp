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

class Ruby final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("ruby"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    // Lets native gem extensions find the build's pkg-config files.
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
};

const Provider& provider();

const attest::SignerPolicy& signerPolicy();

// One Release per version, the highest revision's asset; drafts and misfits passed over.
std::vector<Release> releasesFromGithub(std::span<const GhRelease> list);

Extra recordedDownload(const Release& release);

} // namespace quillfen::runtimes::providers::ruby
