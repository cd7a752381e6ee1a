#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

// Literal text that replaces the whole current word (rows built from the shell's own
// completions carry it); inserted without quoting.
struct Replacement {
    std::string text;
    bool endsWord = false;

    bool operator==(const Replacement&) const = default;
};

// One ranked row of a completion.
struct Suggestion {
    std::int64_t id = 0;
    SuggestionKind kind = SuggestionKind::arg;
    std::string displayName;
    std::vector<int> highlights;
    std::optional<std::string> description;
    bool isDangerous = false;
    double priority = 50;
    std::string matchedName;
    std::optional<std::string> insertValue;
    std::optional<std::string> separator;
    std::string insertPrefix;
    std::optional<Replacement> replacement;
    std::optional<std::string> usageContext;

    bool operator==(const Suggestion&) const = default;
};

// One change of a shell's line; the shell applies it only while its buffer still
// equals expectLeft and expectRight.
struct Edit {
    std::string expectLeft;
    std::string expectRight;
    std::string newLeft;
    std::string newRight;
    bool endsWord = false;

    bool operator==(const Edit&) const = default;

    // True when the line's text stays the same (the cursor may still move).
    bool changesNothing() const;
};

// The engine's answer for one line.
struct Completion {
    std::string left{};
    std::string right{};
    std::string query{};
    std::vector<Suggestion> suggestions{};
    std::string prefix{};
    std::optional<char> quote{};
    bool asksShell = false;

    bool operator==(const Completion&) const = default;

    // The change of the line that taking one of this completion's suggestions makes.
    Edit edit(const Suggestion& suggestion) const;
};

// Quotes a word so the shell reads it back unchanged; `quote` is the quote the user
// left open in front of it (single or double), if any.
std::string shellQuoted(std::string_view text, std::optional<char> quote);

// Writes every control character (C0, DEL, C1) as \u{HEX}; other text is copied, except that
// each ill-formed byte becomes U+FFFD.
std::string escapingControlCharacters(std::string_view text);

} // namespace quillfen::completion
