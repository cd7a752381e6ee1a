#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "shell-protocol/ShellRecords.hpp"

namespace quillfen::completion {

// Every name one shell can run as a command: its aliases, functions, builtins and the
// executables on its PATH, the first source of a name winning.
// Learned weights of names in one context, as the usage index gives them.
using FrecencyTable = std::map<std::string, double>;

class CommandNames {
public:
    enum class Kind : int { alias = 0, command = 1, builtin = 2, function = 3 };

    struct Entry {
        std::string name;
        Kind kind = Kind::command;
        std::string detail; // alias value, "function", "shell builtin" or the executable's folder

        bool operator==(const Entry&) const = default;
    };

    CommandNames() = default;
    CommandNames(const std::optional<protocol::ShellCommands>& commands,
                 const std::optional<std::vector<protocol::ShellNames::Name>>& names, const std::string& home);

    // Whether a name may enter the table.
    static bool isShown(std::string_view name);

    // Names matching the typed command word, best first, at most `limit`.
    std::vector<Suggestion> suggestions(std::string_view query, int limit, const FrecencyTable& frecency,
                                        const SpecStore& store) const;

    // The entries as spec records, in entry order.
    std::vector<SuggestionInfo> infos() const;

    // The words an alias stands for; never empty.
    static std::vector<std::string> expandAliases(const std::string& word,
                                                  const std::map<std::string, std::string>& aliases);

    std::vector<Entry> entries;
    std::unordered_set<std::string> names;
    std::map<std::string, std::string> aliases;

    bool operator==(const CommandNames&) const = default;

private:
    bool add(const std::string& name, Kind kind, std::string detail);
    std::vector<std::size_t> lengths_; // characters of each entry's name, for ranking
};

} // namespace quillfen::completion
