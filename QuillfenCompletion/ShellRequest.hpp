#pragma once
// A completion the live shell is asked for (commands without a spec, or where a spec
// wants the shell's own answer): the line sent to the shell, cut back to the last "/"
// or "=" of the word so one answer serves while the user keeps typing, and the ranking
// of the shell's answer items.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "shell-protocol/ShellRecords.hpp"

namespace quillfen::completion {

struct ShellRequest {
    std::string command; // the command word as typed
    std::string line;    // what the shell is asked to complete
    bool exact = false;
    std::string left;
    std::string right;
    std::string prefix; // left up to the current word
    std::string query;  // what the answers are matched against

    bool operator==(const ShellRequest&) const = default;

    // nullopt when the line is not completed by the shell. Without `force` a command
    // that has a spec (directly or through its alias) is not asked about.
    static std::optional<ShellRequest> make(const std::string& left, const std::string& right,
                                            const std::set<std::string>& commandsWithoutPopup,
                                            const std::map<std::string, std::string>& aliases, bool force,
                                            const SpecStore& store);

    // The same request for the whole left text.
    ShellRequest exactly() const;

    // The shell's answer as ranked suggestions (or in the shell's order with keepAll).
    Completion suggestions(const std::vector<protocol::ShellCompletionItem>& items, bool keepAll,
                           std::size_t limit) const;
};

} // namespace quillfen::completion
