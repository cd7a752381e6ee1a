#pragma once
#include <string_view>
#include <vector>

#include "runtimes/src/providers/Provider.hpp"

namespace quillfen::runtimes::index {

// Cached copies of a tool's listing are used without asking the network while younger.
inline constexpr uint64_t kFreshSeconds = 3600;

// The tool's releases in ascending version order: the cache copy while fresh (unless
// refresh), else the publisher's listing, sorted, without repeats, validated and cached.
std::vector<Release> tool_releases(FetchContext& context, const Provider& provider, bool refresh);

// Sorts by version (stable), keeps the first of equal version texts and validates every
// name; a bad one is "<tool> lists a release with a bad name" over the cause.
std::vector<Release> tidy_listing(std::string_view tool, std::vector<Release> releases);

} // namespace quillfen::runtimes::index
