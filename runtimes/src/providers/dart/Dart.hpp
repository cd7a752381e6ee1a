#pragma once
#include <optional>
#include <string>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::providers::dart {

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
