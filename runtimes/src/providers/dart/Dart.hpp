#pragma once
#include <optional>
#include <string>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::dart {

class Dart final : public Provider {
public:
    const ToolInfo& info() const override { return catalogue::record("dart"); }
    std::vector<Release> releases(FetchContext& context) const override;
    Asset asset(FetchContext& context, const Release& release) const override;
    std::vector<VerificationProof> verify(FetchContext& context, const Release& release, const Asset& asset,
                                          const std::filesystem::path& archive,
                                          std::string_view sha256) const override;
    std::vector<VerificationProof> checkSignatures(const std::filesystem::path& staging,
                                                    const Release& release) const override;
};

const Provider& provider();

inline constexpr size_t kPageLimit = 100;

// One page of the storage API's folder listing.
struct Listing {
    std::vector<std::string> prefixes;
    std::optional<std::string> nextPageToken;
};

Listing readListing(std::string_view text);
std::string archiveName(uint32_t target);

} // namespace quillfen::runtimes::providers::dart
