#pragma once
#include <string>
#include <string_view>

#include "runtimes/src/Provider.hpp"
#include "runtimes/src/attest/Attest.hpp"

namespace quillfen::runtimes::providers::erlang {

class Erlang final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("erlang"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    // The launchers carry the build machine's root folder; they are pointed at the
    // folder the install will live in.
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
};

const Provider& provider();

const attest::SignerPolicy& signerPolicy();

// "text" with a backslash before each '"', '$', '\' and '`'.
std::string shellQuote(std::string_view text);

// A launcher text with its ROOTDIR lines naming quoted instead; none when no line changed.
std::optional<std::string> rewriteRootdir(std::string_view script, std::string_view quoted);

} // namespace quillfen::runtimes::providers::erlang
