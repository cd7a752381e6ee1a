#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "runtimes/src/Provider.hpp"

namespace quillfen::runtimes::index {

// Cached copies of a tool's listing are used without asking the network while younger.
inline constexpr uint64_t kFreshSeconds = 3600;

// An index may be dated this far ahead of the clock, and be this old at most.
inline constexpr uint64_t kFutureSeconds = 600;
inline constexpr uint64_t kMaxIndexAge = 604800;

// The clock and the bundle check of one index look-up; the check throws when the bundle
// does not prove the file.
struct IndexChecks {
    uint64_t now = 0;
    std::function<void(const std::filesystem::path& file, std::string_view bundle)> verify;
};

// The signed product index: the fresh copy, else a fetched index that passed every
// check, else the still-valid copy; none when nothing can be used.
std::optional<Manifest> obtainIndex(FetchContext& context, const IndexChecks& checks);

// The tool's releases in ascending version order: the cache copy while fresh (unless
// refresh), else the publisher's listing, sorted, without repeats, validated and cached.
// `now` is the clock's reading unless a test gives one.
std::vector<Release> toolReleases(FetchContext& context, const Provider& provider, bool refresh,
                                   std::optional<uint64_t> now = std::nullopt);

// Sorts by version (stable), keeps the first of equal version texts and validates every
// name; a bad one is "<tool> lists a release with a bad name" over the cause.
std::vector<Release> tidyListing(std::string_view tool, std::vector<Release> releases);

} // namespace quillfen::runtimes::index
