#pragma once
#include <string>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::deno {

inline constexpr std::string_view kTeam = "2H4KBF436B";

class Deno final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("deno"); }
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

// The "cli" names of the versions document; throws the reader's errors.
std::vector<std::string> readIndex(std::string_view text);
std::string archiveName(uint32_t target);

} // namespace quillfen::runtimes::providers::deno
