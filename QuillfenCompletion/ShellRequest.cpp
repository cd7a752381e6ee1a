/*
 * Decides whether a line goes to the live shell, builds the request, and turns the answer into
 * ranked suggestions. make lexes the left text and splits the current word twice: the raw text up
 * to its last separator goes into the line sent, and the unquoted remainder becomes the query.
 * suggestions matches items against that stored query, so it has to run on the request the items
 * answer.
 */
#include "QuillfenCompletion/ShellRequest.hpp"

#include <algorithm>
#include <unordered_set>

#include "QuillfenCompletion/CommandNames.hpp"
#include "QuillfenCompletion/EngineText.hpp"
#include "QuillfenCompletion/Matcher.hpp"
#include "QuillfenCompletion/ShellLexer.hpp"

namespace quillfen::completion {

namespace {

// The tests run from specific to general, and the first hit wins: a continuing item that ends in
// "/" is a folder even when its tag mentions files.
SuggestionKind kindOf(const protocol::ShellCompletionItem& item) {
    if (item.continuesWord && item.display.ends_with('/')) {
        return SuggestionKind::folder;
    }
    if (item.tag.find("file") != std::string::npos || item.tag.find("director") != std::string::npos) {
        return SuggestionKind::file;
    }
    if (item.tag == "options" || item.display.starts_with('-')) {
        return SuggestionKind::option;
    }
    if (item.tag.find("command") != std::string::npos) {
        return SuggestionKind::subcommand;
    }
    return SuggestionKind::arg;
}

} // namespace

std::optional<ShellRequest> ShellRequest::make(const std::string& left, const std::string& right,
                                               const std::set<std::string>& commandsWithoutPopup,
                                               const std::map<std::string, std::string>& aliases, bool force,
                                               const SpecStore& store) {
    // Text directly after the cursor means it stands inside a word, which is not completed.
    if (!right.empty() && !text::startsWithWhiteSpace(right)) {
        return std::nullopt;
    }
    CommandContext context = ShellLexer::context(left);
    // No finished token means the command name itself is still being typed.
    if (context.currentIsRedirectTarget || context.current.openQuote || context.tokens.empty()) {
        return std::nullopt;
    }
    ShellRequest request;
    request.command = context.tokens.front().value;
    if (commandsWithoutPopup.count(request.command)) {
        return std::nullopt;
    }
    if (!force) {
        std::vector<std::string> expanded = CommandNames::expandAliases(request.command, aliases);
        // A resolved name is not enough to skip the shell; the store must also return a spec for
        // it.
        if (std::optional<std::string> name = store.resolve(expanded.front()); name && store.spec(*name)) {
            return std::nullopt;
        }
    }
    std::size_t start = std::min(context.current.rawStart, left.size());
    request.prefix = left.substr(0, start);
    std::string rawWord = left.substr(start);
    // For cat src/ma the prefix is "cat ", the raw cut "src/" and the query "ma", so the shell
    // sees cat src/.
    std::size_t cut = rawWord.find_last_of("/=");
    std::string rawCut = cut == std::string::npos ? std::string() : rawWord.substr(0, cut + 1);
    // Shells commonly hold back options and dot files until the word starts with "-" or ".", so
    // that character is sent too: ls .gi asks about ls . instead of an empty word.
    if (rawCut.size() < rawWord.size() && (rawWord[rawCut.size()] == '-' || rawWord[rawCut.size()] == '.')) {
        rawCut.push_back(rawWord[rawCut.size()]);
    }
    const std::string& value = context.current.value;
    // Searched separately from the raw word because removed quotes and backslashes shift the
    // offsets.
    std::size_t valueCut = value.find_last_of("/=");
    request.query = valueCut == std::string::npos ? value : value.substr(valueCut + 1);
    request.line = request.prefix + rawCut;
    request.left = left;
    request.right = right;
    return request;
}

ShellRequest ShellRequest::exactly() const {
    ShellRequest copy = *this;
    copy.line = left;
    copy.exact = true;
    return copy;
}

Completion ShellRequest::suggestions(const std::vector<protocol::ShellCompletionItem>& items, bool keepAll,
                                     std::size_t limit) const {
    struct Ranked {
        const protocol::ShellCompletionItem* item;
        std::optional<Match> match;
        std::size_t index;
    };
    std::vector<Ranked> ranked;
    std::unordered_set<std::string_view> seen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const protocol::ShellCompletionItem& item = items[i];
        if (item.display.empty()) {
            continue;
        }
        if (!seen.insert(item.insert).second) {
            continue; // the first item with an insert text wins, matched or not
        }
        // With keepAll an unmatched item stays in the list, just without highlights.
        std::optional<Match> match = Matcher::match(item.display, query, Fuzzy::allowed);
        if (match || keepAll) {
            ranked.push_back(Ranked{&item, std::move(match), i});
        }
    }
    // The comparison dereferences match, which is certain to be set only without keepAll. Lower
    // tiers come first, then higher scores, and the index keeps the shell's order among equals.
    if (!keepAll) {
        std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
            if (a.match->tier != b.match->tier) {
                return a.match->tier < b.match->tier;
            }
            if (a.match->score != b.match->score) {
                return a.match->score > b.match->score;
            }
            return a.index < b.index;
        });
    }
    // Cutting after the sort keeps the best matches, not the first ones received.
    if (ranked.size() > limit) {
        ranked.resize(limit);
    }
    Completion completion;
    completion.left = left;
    completion.right = right;
    completion.query = query;
    completion.prefix = prefix;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const protocol::ShellCompletionItem& item = *ranked[i].item;
        Suggestion s;
        s.id = static_cast<std::int64_t>(i);
        s.kind = kindOf(item);
        s.displayName = item.display;
        s.matchedName = item.display;
        if (ranked[i].match) {
            s.highlights = ranked[i].match->positions;
        }
        if (!item.description.empty()) {
            s.description = item.description;
        }
        s.priority = 50;
        s.replacement = Replacement{item.insert, !item.continuesWord};
        completion.suggestions.push_back(std::move(s));
    }
    return completion;
}

} // namespace quillfen::completion
