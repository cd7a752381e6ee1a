#pragma once
#include <span>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::bun {

inline constexpr std::string_view kTeam = "7FRXF46ZSN";

class Bun final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("bun"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    void finishInstall(const std::filesystem::path& staging, const Release& release) const override;
    std::vector<VerificationProof> checkSignatures(const std::filesystem::path& staging,
                                                    const Release& release) const override;
};

const Provider& provider();

std::vector<Release> releasesFromGithub(std::span<const GhRelease> list, std::string_view archiveName);
// <download base>/bun-v<version>
std::string releaseFolder(std::string_view version);

} // namespace quillfen::runtimes::providers::bun
