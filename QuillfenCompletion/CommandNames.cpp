/*
 * Builds the table of names a shell can run, ranks it against a typed word, and expands aliases
 * into words. The constructor feeds each source through add(), which refuses unsuitable or already
 * known names, so the order of its loops decides which source wins. suggestions() and infos() only
 * read the finished table. add() extends entries, names and lengths_ together, and ranking looks
 * up lengths_ by entry index, so the two lists must stay in step.
 */
#include "QuillfenCompletion/CommandNames.hpp"

#include <algorithm>
#include <numeric>

#include "QuillfenCompletion/EngineText.hpp"
#include "QuillfenCompletion/Matcher.hpp"
#include "QuillfenCompletion/ShellLexer.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::completion {

namespace {

bool hasUpperAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A cheap test that rules out most names before the matcher runs: a prefix match of
// either tier needs the first letters to agree when both are ASCII.
bool mayMatch(std::string_view name, std::string_view query, bool queryHasUpper) {
    if (query.empty() || name.empty()) {
        return true;
    }
    auto n = static_cast<unsigned char>(name.front());
    auto q = static_cast<unsigned char>(query.front());
    if (n >= 0x80 || q >= 0x80) {
        return true;
    }
    if (n == q) {
        return true;
    }
    // Case is ignored only for a query with no capitals: "g" lets "Git" through, but "G" rules out
    // "git".
    return !queryHasUpper && lowerAscii(static_cast<char>(n)) == static_cast<char>(q);
}

} // namespace

bool CommandNames::isShown(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // Only the first character is tested against this list, so "apt-get" stays while "_apt" is
    // dropped.
    if (std::string_view("_.-+=").find(name.front()) != std::string_view::npos) {
        return false;
    }
    // Zsh treats functions named TRAP plus a signal name as signal handlers, not as commands to
    // type.
    if (name.starts_with("TRAP")) {
        return false;
    }
    // nextScalar moves pos forward, which is why the loop has no step of its own.
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = text::nextScalar(name, pos);
        if (c == ' ' || platform::isControl(c) || c == '/' || c == ':') {
            return false;
        }
    }
    // Bytes bound characters from above, so only long names need counting.
    return name.size() <= 128 || text::characterCount(name) <= 128;
}

// Returns true only if the name went in. The caller for aliases needs this to keep its map in line
// with the entries.
bool CommandNames::add(const std::string& name, Kind kind, std::string detail) {
    if (!isShown(name) || names.contains(name)) {
        return false;
    }
    names.insert(name);
    entries.push_back(Entry{name, kind, std::move(detail)});
    lengths_.push_back(text::characterCount(name));
    return true;
}

CommandNames::CommandNames(const std::optional<protocol::ShellCommands>& commands,
                           const std::optional<std::vector<protocol::ShellNames::Name>>& shellNames,
                           const std::string& home) {
    using ShellKind = protocol::ShellNames::Kind;
    if (shellNames) {
        for (const auto& item : *shellNames) {
            // The value is recorded only for an alias that was added, so when a name is listed
            // twice both the entry and the map hold the first value.
            if (item.kind == ShellKind::alias && add(item.name, Kind::alias, item.value)) {
                aliases[item.name] = item.value;
            }
        }
        for (const auto& item : *shellNames) {
            if (item.kind == ShellKind::function) {
                add(item.name, Kind::function, "function");
            }
        }
        for (const auto& item : *shellNames) {
            if (item.kind == ShellKind::builtin) {
                add(item.name, Kind::builtin, "shell builtin");
            }
        }
    }
    if (!commands) {
        return;
    }
    for (const auto& path : commands->paths) {
        auto slash = path.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        std::string name = path.substr(slash + 1);
        std::string folder = path.substr(0, slash);
        // Shortens the home folder to "~" at a folder boundary only. With home "/home/u",
        // "/home/u/bin" becomes "~/bin", but "/home/user/bin" stays because the next character is
        // not a slash.
        if (!home.empty() && (folder == home || (folder.starts_with(home) && folder.size() > home.size() &&
                                                 folder[home.size()] == '/'))) {
            folder = "~" + folder.substr(home.size());
        }
        add(name, Kind::command, std::move(folder));
    }
}

// Filters by first letter, then with the matcher, gathers what ranking needs for each hit, and
// builds full suggestions only for those that are kept.
std::vector<Suggestion> CommandNames::suggestions(std::string_view query, int limit, const FrecencyTable& frecency,
                                                  const SpecStore& store) const {
    struct Ranked {
        std::size_t index;
        Match match;
        std::string detail;
        bool known;
        double used;
        bool exact;
    };
    std::vector<Ranked> ranked;
    bool queryHasUpper = hasUpperAscii(query);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!mayMatch(entry.name, query, queryHasUpper)) {
            continue;
        }
        auto match = Matcher::match(entry.name, query, Fuzzy::off);
        if (!match) {
            continue;
        }
        double used = 0;
        if (auto it = frecency.find(entry.name); it != frecency.end()) {
            used = it->second;
        }
        std::string detail;
        bool known = false;
        switch (entry.kind) {
        case Kind::alias:
            detail = entry.detail;
            known = true;
            break;
        // A spec's description takes the place of the folder and marks the command as known. A
        // spec without a description does neither.
        case Kind::command:
            if (auto spec = store.resolve(entry.name)) {
                if (auto it = store.descriptions().find(*spec); it != store.descriptions().end()) {
                    detail = it->second;
                    known = true;
                }
            }
            if (!known) {
                detail = entry.detail;
            }
            break;
        case Kind::builtin:
            detail = "shell builtin";
            known = true;
            break;
        case Kind::function:
            detail = "function";
            break;
        }
        ranked.push_back(Ranked{i, std::move(*match), std::move(detail), known, used, entry.name == query});
    }
    // Exact name first, then the lower match tier, higher usage, known before unknown, shorter
    // name, kind and spelling. For "git", the command git thus comes before a more often used
    // gitk. Names are unique in the table, so the last step settles each tie and the order does
    // not depend on the sort being stable.
    auto before = [&](const Ranked& a, const Ranked& b) {
        if (a.exact != b.exact) {
            return a.exact;
        }
        if (a.match.tier != b.match.tier) {
            return a.match.tier < b.match.tier;
        }
        if (a.used != b.used) {
            return a.used > b.used;
        }
        if (a.known != b.known) {
            return a.known;
        }
        if (lengths_[a.index] != lengths_[b.index]) {
            return lengths_[a.index] < lengths_[b.index];
        }
        const Entry& ea = entries[a.index];
        const Entry& eb = entries[b.index];
        if (ea.kind != eb.kind) {
            return static_cast<int>(ea.kind) < static_cast<int>(eb.kind);
        }
        return ea.name < eb.name;
    };
    // A negative limit counts as 0. Only the kept part is sorted; the rest stays in no particular
    // order.
    std::size_t keep = std::min(ranked.size(), static_cast<std::size_t>(std::max(limit, 0)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(), before);
    std::vector<Suggestion> result;
    result.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        Ranked& r = ranked[i];
        const Entry& entry = entries[r.index];
        Suggestion s;
        // The id is just the rank in this one result, so the same name can get another id for the
        // next query.
        s.id = static_cast<std::int64_t>(i);
        s.kind = SuggestionKind::subcommand;
        s.displayName = entry.name;
        s.highlights = std::move(r.match.positions);
        s.description = std::move(r.detail);
        s.isDangerous = false;
        s.priority = 50;
        s.matchedName = entry.name;
        s.insertPrefix = "";
        s.usageContext = std::string();
        result.push_back(std::move(s));
    }
    return result;
}

// Descriptions here are the entry's own detail, such as the folder of an executable; specs are not
// consulted.
std::vector<SuggestionInfo> CommandNames::infos() const {
    std::vector<SuggestionInfo> result;
    result.reserve(entries.size());
    for (const auto& entry : entries) {
        SuggestionInfo info;
        info.names = {entry.name};
        info.description = entry.detail;
        info.priority = 50;
        info.type = SuggestionKind::subcommand;
        result.push_back(std::move(info));
    }
    return result;
}

// Replaces the first word again and again while it is an alias, keeping the words after it. With
// ll as "ls -l" and ls as "ls --color", ll becomes "ls -l" and then "ls --color -l".
std::vector<std::string> CommandNames::expandAliases(const std::string& word,
                                                     const std::map<std::string, std::string>& aliases) {
    std::vector<std::string> words{word};
    std::set<std::string> seen;
    while (!words.empty() && !aliases.empty()) {
        std::string first = words.front();
        auto it = aliases.find(first);
        // A name is expanded once at most, which ends cycles: with a standing for b and b for a,
        // starting at a gives b, then a, and stops.
        if (it == aliases.end() || !seen.insert(first).second) {
            break;
        }
        auto context = ShellLexer::context(it->second + " ");
        // An alias with no words in its value leaves the list as it was, which keeps the result
        // from becoming empty.
        if (context.tokens.empty()) {
            break;
        }
        std::vector<std::string> expanded;
        expanded.reserve(context.tokens.size() + words.size() - 1);
        for (auto& token : context.tokens) {
            expanded.push_back(std::move(token.value));
        }
        expanded.insert(expanded.end(), words.begin() + 1, words.end());
        // An alias that starts with its own name, like ls for "ls --color", is final after one
        // round, as in a shell.
        bool selfNamed = expanded.front() == first;
        words = std::move(expanded);
        if (selfNamed) {
            break;
        }
    }
    return words;
}

} // namespace quillfen::completion
