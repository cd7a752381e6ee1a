/*
 * Ranks a candidate against the typed text in three tiers: exact prefix, case-insensitive prefix,
 * then a scored fuzzy match. match and rank both go through matchText, which views the two texts
 * either as raw ASCII bytes or as grapheme clusters from ICU; the matching templates then run the
 * same way over both forms. matchSeq tries the prefix tiers and leaves the rest to fuzzy, so a
 * fuzzy score is computed only when no prefix fits. The one thing kept between calls is a break
 * iterator per thread, inside graphemes.
 */
#include "QuillfenCompletion/Matcher.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace quillfen::completion {

namespace {

// Plain ASCII without CR LF: every byte is one character, so no segmentation is needed.
bool isSimpleAscii(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // CR LF is a single grapheme cluster, so counting its bytes would shift every later
        // position by one. A lone CR is one character and passes.
        if (c >= 0x80 || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
            return false;
        }
    }
    return true;
}

// The size test runs first, so c[0] is not read from an empty string, and a multi-byte cluster is
// not a boundary.
bool isBoundaryText(std::string_view c) { return c.size() == 1 && Matcher::boundaries.find(c[0]) != std::string_view::npos; }

// Offers the same members as UnicodeSeq, so the templates accept either. The byte index is also
// the character index, and the viewed text must outlive the object.
struct AsciiSeq {
    std::string_view s;
    int size() const { return static_cast<int>(s.size()); }
    char lowerAt(int i) const {
        char c = s[i];
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    bool isUpper(int i) const { return s[i] >= 'A' && s[i] <= 'Z'; }
    bool isLower(int i) const { return s[i] >= 'a' && s[i] <= 'z'; }
    bool isBoundary(int i) const { return Matcher::boundaries.find(s[i]) != std::string_view::npos; }
    bool equal(int i, const AsciiSeq& q, int k, bool caseSensitive) const {
        return s[i] == q.s[k] || (!caseSensitive && lowerAt(i) == q.lowerAt(k));
    }
};

// Ill-formed UTF-8 makes U8_NEXT give a negative value, which becomes U+FFFD. That character has
// no case, so broken input is neither upper nor lower.
UChar32 firstScalar(std::string_view g) {
    if (g.empty()) {
        return 0;
    }
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(g.data()), i, static_cast<int32_t>(g.size()), c);
    return c < 0 ? 0xFFFD : c;
}

std::string lowerText(std::string_view g) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(g.data(), static_cast<int32_t>(g.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Lowered texts and flags are computed once per character, because fuzzy asks for them again at
// each start. Only a pointer to the list is held, so the list must outlive the object. Case is
// judged by the first scalar of a cluster: a letter followed by a combining accent keeps the
// letter's case.
struct UnicodeSeq {
    const std::vector<std::string>* chars;
    std::vector<std::string> lowered;
    std::vector<unsigned char> flags; // 1 upper, 2 lower, 4 boundary

    explicit UnicodeSeq(const std::vector<std::string>& c) : chars(&c) {
        lowered.reserve(c.size());
        flags.reserve(c.size());
        for (const std::string& g : c) {
            UChar32 first = firstScalar(g);
            unsigned char f = 0;
            if (u_isUUppercase(first)) {
                f |= 1;
            }
            if (u_isULowercase(first)) {
                f |= 2;
            }
            if (isBoundaryText(g)) {
                f |= 4;
            }
            flags.push_back(f);
            lowered.push_back(lowerText(g));
        }
    }
    int size() const { return static_cast<int>(chars->size()); }
    bool isUpper(int i) const { return flags[i] & 1; }
    bool isLower(int i) const { return flags[i] & 2; }
    bool isBoundary(int i) const { return flags[i] & 4; }
    bool equal(int i, const UnicodeSeq& q, int k, bool caseSensitive) const {
        return (*chars)[i] == (*q.chars)[k] || (!caseSensitive && lowered[i] == q.lowered[k]);
    }
};

// In "foo-bar" index 4 is a start because a boundary precedes it, and in "fooBar" index 3 is one
// by the change of case. In "HTTPServer" the S is not, as the P before it is not lower case.
template <typename Seq>
bool isWordStart(const Seq& c, int i) {
    return i == 0 || c.isBoundary(i - 1) || (c.isLower(i - 1) && c.isUpper(i));
}

// Tries each word start that equals the first query character and places the rest greedily: the
// adjacent character if it fits, else the nearest later word start that fits, else the nearest
// later character that fits. Nothing is taken back, so a start whose greedy choices run out of
// text is dropped, even if another placement would have fitted.
template <typename Seq>
std::optional<Match> fuzzy(const Seq& c, const Seq& q, bool caseSensitive) {
    const int n = c.size();
    const int m = q.size();
    if (m == 0) {
        return std::nullopt;
    }
    // The penalty starts when the candidate has 21 characters more than the query: lengths 25 and
    // 4 cost 2, lengths 24 and 4 cost nothing. It is the same for all starts, so it only matters
    // when candidates are compared with each other.
    const std::int64_t penalty = (n - m >= 21) ? 2 : 0;
    std::optional<Match> best;
    // Made at the first start that fits: most candidates have none.
    std::vector<int> positions;
    for (int s = 0; s < n; ++s) {
        if (!c.equal(s, q, 0, caseSensitive) || !isWordStart(c, s)) {
            continue;
        }
        positions.clear();
        positions.push_back(s);
        int next = s + 1;
        bool failed = false;
        for (int k = 1; k < m; ++k) {
            if (next >= n) {
                failed = true;
                break;
            }
            int taken = -1;
            if (c.equal(next, q, k, caseSensitive)) {
                taken = next;
            } else {
                // Remembers the nearest plain hit while the search goes on for a word start. For
                // "fb" in "fab-bar" the b at 2 is remembered, but the b at 4 follows a boundary
                // and is taken.
                int firstEqual = -1;
                for (int p = next + 1; p < n; ++p) {
                    if (!c.equal(p, q, k, caseSensitive)) {
                        continue;
                    }
                    if (firstEqual < 0) {
                        firstEqual = p;
                    }
                    if (isWordStart(c, p)) {
                        taken = p;
                        break;
                    }
                }
                if (taken < 0) {
                    taken = firstEqual;
                }
            }
            if (taken < 0) {
                failed = true;
                break;
            }
            positions.push_back(taken);
            next = taken + 1;
        }
        if (failed) {
            continue;
        }
        std::int64_t score = 0;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            int p = positions[i];
            // For "gc" in "git-checkout" the positions are 0 and 4: 8 for each word start, less 3
            // for the gap, makes 13. The cap of 5 keeps one long gap from outweighing a word
            // start.
            score += isWordStart(c, p) ? 8 : 1;
            if (i > 0) {
                int gap = p - positions[i - 1] - 1;
                score += gap == 0 ? 4 : -std::min(gap, 5);
            }
        }
        score -= penalty;
        // Strictly greater, so the earliest start wins a tie.
        if (!best || score > best->score) {
            best = Match{Match::Tier::fuzzy, score, positions};
        }
    }
    return best;
}

template <typename Seq>
std::optional<Match> matchSeq(const Seq& c, const Seq& q, Fuzzy mode, bool withPrefixPositions) {
    const int n = c.size();
    const int m = q.size();
    if (m == 0) {
        return Match{Match::Tier::prefix, 0, {}};
    }
    // Each query character uses up its own candidate character, so a shorter candidate cannot
    // match in any tier.
    if (n < m) {
        return std::nullopt;
    }
    // Without positions the vector has size 0 and needs no allocation, which is what rank saves.
    // Fuzzy positions are filled in either way.
    auto prefixPositions = [m, withPrefixPositions] {
        std::vector<int> p(withPrefixPositions ? m : 0);
        for (int i = 0; i < static_cast<int>(p.size()); ++i) {
            p[i] = i;
        }
        return p;
    };
    bool exact = true;
    for (int i = 0; i < m && exact; ++i) {
        exact = c.equal(i, q, i, true);
    }
    if (exact) {
        return Match{Match::Tier::prefix, 0, prefixPositions()};
    }
    // An upper-case letter in the query makes the whole match case-sensitive: "git" fits "GitHub"
    // in the second tier, while "Git" skips that tier for "github" and fails in fuzzy too.
    bool queryHasUpper = false;
    for (int k = 0; k < m && !queryHasUpper; ++k) {
        queryHasUpper = q.isUpper(k);
    }
    if (!queryHasUpper) {
        bool lowered = true;
        for (int i = 0; i < m && lowered; ++i) {
            lowered = c.equal(i, q, i, false);
        }
        if (lowered) {
            return Match{Match::Tier::caseInsensitivePrefix, 0, prefixPositions()};
        }
    }
    if (mode == Fuzzy::off) {
        return std::nullopt;
    }
    return fuzzy(c, q, queryHasUpper);
}

struct BreakIteratorDeleter {
    void operator()(icu::BreakIterator* b) const { delete b; }
};

} // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    if (isSimpleAscii(text)) {
        out.reserve(text.size());
        for (char c : text) {
            out.emplace_back(1, c);
        }
        return out;
    }
    // Creating an iterator is costly and one iterator must not be used by two threads at once, so
    // each thread keeps its own. A failed creation is reset and tried again on the next call.
    thread_local std::unique_ptr<icu::BreakIterator, BreakIteratorDeleter> iterator;
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator) {
        iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            iterator.reset();
        }
    }
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (!iterator || U_FAILURE(status)) {
        if (ut) {
            utext_close(ut);
        }
        // When ICU fails, the whole text becomes one character, so callers still get a non-empty
        // list.
        out.emplace_back(text);
        return out;
    }
    iterator->setText(ut, status);
    int32_t start = iterator->first();
    // For a UTF-8 UText the boundaries are byte offsets, so they can cut the view directly. A
    // two-byte letter followed by "a" gives 0, 2 and 3.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        out.emplace_back(text.substr(start, end - start));
    }
    // Detach from the text before it goes away.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
    return out;
}

// Skips the prefix tiers and takes case sensitivity from the caller instead of from the query. An
// empty query gives nullopt here, while match gives an empty prefix match.
std::optional<Match> Matcher::fuzzyMatch(const std::vector<std::string>& candidate,
                                         const std::vector<std::string>& query, bool caseSensitive) {
    UnicodeSeq c(candidate);
    UnicodeSeq q(query);
    return fuzzy(c, q, caseSensitive);
}

namespace {

std::optional<Match> matchText(std::string_view candidate, std::string_view query, Fuzzy mode, bool withPrefixPositions) {
    if (query.empty()) {
        return Match{Match::Tier::prefix, 0, {}};
    }
    // Both sides must be of the same sequence type, so one non-ASCII character in either text
    // sends both through graphemes.
    if (isSimpleAscii(candidate) && isSimpleAscii(query)) {
        return matchSeq(AsciiSeq{candidate}, AsciiSeq{query}, mode, withPrefixPositions);
    }
    std::vector<std::string> c = graphemes(candidate);
    std::vector<std::string> q = graphemes(query);
    return matchSeq(UnicodeSeq(c), UnicodeSeq(q), mode, withPrefixPositions);
}

} // namespace

std::optional<Match> Matcher::match(std::string_view candidate, std::string_view query, Fuzzy mode) {
    return matchText(candidate, query, mode, true);
}

std::optional<Match> Matcher::rank(std::string_view candidate, std::string_view query, Fuzzy mode) {
    return matchText(candidate, query, mode, false);
}

} // namespace quillfen::completion
