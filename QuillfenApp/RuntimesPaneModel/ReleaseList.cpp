/*
 * Filters the release list by typed text and words the card's paging and empty states. The text is
 * trimmed, lowercased and stripped of a leading "v" before it is compared, while messages quote it
 * as typed. Paging holds only a limit, and the number of matches is passed in each time.
 */
#include "QuillfenApp/RuntimesPaneModel/ReleaseList.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillfen::runtimespane {

namespace {

std::string lowered(std::string text) {
    // Only ASCII letters change, whatever the locale; bytes of other characters pass through.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string query(const std::string& filter) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto begin = std::find_if_not(filter.begin(), filter.end(), blank);
    // The backward search stops at begin, so a filter of blanks alone gives an empty range.
    auto end = std::find_if_not(filter.rbegin(), std::make_reverse_iterator(begin), blank).base();
    std::string text = lowered(std::string(begin, end));
    // Tested after lowercasing, so " V22 " becomes "22". A lone "v" becomes empty, which lists
    // everything.
    if (text.starts_with('v')) {
        text.erase(0, 1);
    }
    return text;
}

} // namespace

std::vector<runtimesclient::RemoteRelease> matchingReleases(const std::vector<runtimesclient::RemoteRelease>& all,
                                                            const std::string& filter) {
    const std::string wanted = query(filter);
    if (wanted.empty()) {
        return all;
    }
    std::vector<runtimesclient::RemoteRelease> found;
    for (const auto& release : all) {
        // Only the start of a version counts: "22" finds 22.11.0, but "11" does not.
        const bool byVersion = lowered(release.version).starts_with(wanted);
        const bool byAlias = std::any_of(release.aliases.begin(), release.aliases.end(),
                                         [&](const std::string& alias) { return alias.find(wanted) != std::string::npos; });
        if (byVersion || byAlias) {
            found.push_back(release);
        }
    }
    return found;
}

std::string ReleasePaging::countText(int matches) const { return fmt::format("{} of {}", limit, matches); }

std::string ReleasePaging::moreTitle(int matches) const {
    // The last page offers just what is left: with 40 matches and a limit of 33, "Show 7 More".
    // Call it only while hasMore holds, or the number is zero or negative.
    return fmt::format("Show {} More", std::min(step, matches - limit));
}

std::optional<std::string> emptyReleasesNote(std::size_t matches, const std::string& filter) {
    if (matches > 0) {
        return std::nullopt;
    }
    if (filter.empty()) {
        return "No releases for this computer.";
    }
    return "No release matches “" + filter + "”.";
}

std::string filterPlaceholder(runtimesclient::RuntimeTool tool) {
    return tool == runtimesclient::RuntimeTool::node ? "Filter: 22, lts or jod" : "Filter: type a version";
}

} // namespace quillfen::runtimespane
