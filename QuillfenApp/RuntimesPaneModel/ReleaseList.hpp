#pragma once
#include <optional>
#include <string>
#include <vector>

#include "QuillfenRuntimes/RuntimeRecords.hpp"

namespace quillfen::runtimespane {

// The releases that a filter typed into the releases card finds, in the given order
// (newest first): a leading "v" is ignored; a version beginning with the query, or an
// alias containing it, matches.
std::vector<runtimesclient::RemoteRelease> matchingReleases(const std::vector<runtimesclient::RemoteRelease>& all,
                                                            const std::string& filter);

// Paging of the releases card: 8 rows, then 25 more a press, back to 8 on a new filter.
struct ReleasePaging {
    static constexpr int first = 8;
    static constexpr int step = 25;
    int limit = first;

    int shown(int matches) const { return limit < matches ? limit : matches; }
    bool hasMore(int matches) const { return limit < matches; }
    // "8 of 40"
    std::string countText(int matches) const;
    // "Show 25 More"
    std::string moreTitle(int matches) const;
    void showMore() { limit += step; }
    void filterChanged() { limit = first; }
};

// What the card says when no row is listed; none when rows are.
std::optional<std::string> emptyReleasesNote(std::size_t matches, const std::string& filter);
std::string filterPlaceholder(runtimesclient::RuntimeTool tool);

} // namespace quillfen::runtimespane
