#pragma once
// How well a candidate fits the typed part of a word: prefix, case-insensitive prefix
// or a scored fuzzy match, with the matched character positions for highlighting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::completion {

struct Match {
    enum class Tier { prefix, caseInsensitivePrefix, fuzzy }; // best first

    Tier tier = Tier::prefix;
    std::int64_t score = 0;
    // Indices of the candidate's characters (grapheme clusters) that matched, one per
    // query character, strictly increasing.
    std::vector<int> positions;

    bool operator==(const Match&) const = default;
};

// Whether a candidate may match the query fuzzily or only as a prefix (in either case).
enum class Fuzzy { off, allowed };

struct Matcher {
    // The word-boundary characters.
    static constexpr std::string_view boundaries = "-_./: ";

    static std::optional<Match> match(std::string_view candidate, std::string_view query, Fuzzy fuzzy);
    // As match, without the positions of a prefix (the query's first characters): for
    // ranking many candidates, whose few kept ones are matched again.
    static std::optional<Match> rank(std::string_view candidate, std::string_view query, Fuzzy fuzzy);
    // Candidate and query as lists of characters (grapheme clusters); the query has at
    // least one.
    static std::optional<Match> fuzzyMatch(const std::vector<std::string>& candidate,
                                           const std::vector<std::string>& query, bool caseSensitive);
};

// The grapheme clusters of a UTF-8 text.
std::vector<std::string> graphemes(std::string_view text);

} // namespace quillfen::completion
