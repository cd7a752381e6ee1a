#pragma once
// Turns the HTML fragment mandoc writes for a manual page into spec options: entries
// (term and body texts), terms (names, one argument, the rest) and options.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

struct ManPageParser {
    struct Entry {
        std::string term;
        std::string body;
        bool termOnly = false;
        bool operator==(const Entry&) const = default;
    };

    struct Term {
        std::vector<std::string> names;
        std::optional<std::string> argument;
        bool optionalArgument = false;
        std::optional<std::string> separator;
        std::string rest;
        bool operator==(const Term&) const = default;
    };

    // Entries in document order. A page whose patterns run past the time limit gives
    // none.
    static std::vector<Entry> entries(std::string_view html);
    static std::string plainText(std::string_view html);
    static std::string decodeEntity(std::string_view name);
    static std::optional<Term> parseTerm(std::string_view text, bool termOnly);
    static bool addName(std::string_view word, Term& term);
    static bool isOptionName(std::string_view name);
    static bool isPlaceholder(std::string_view word, bool force);
    static std::optional<std::string> cleanDescription(std::string_view text);
    static std::vector<Option> options(const std::vector<Entry>& entries);
    // The optional, variadic "file" argument a spec made from a page or help text takes.
    static Arg fileArguments();
};

} // namespace quillfen::completion
