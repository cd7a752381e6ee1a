#pragma once
#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

namespace quillfen::runtimes::providers::gleam {

class Gleam final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("gleam"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
};

const Provider& provider();

// The release workflow for exactly this version's tag, on a GitHub-hosted runner.
attest::SignerPolicy signerPolicy(std::string_view version);

} // namespace quillfen::runtimes::providers::gleam
