#pragma once
// Splits command-line text into words the way an interactive user reads it: quotes
// and backslashes removed, commands split at separators and subshells, redirections
// and their targets set apart. Nothing is expanded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::completion {

struct ShellToken {
    std::string value;
    // Byte offset in the lexed text where the word starts as typed (an opening quote or
    // a backslash included); the text before it is what precedes the word.
    std::size_t rawStart = 0;
    // The quote (' or ") still open at the end of the text; only the word at the end.
    std::optional<char> openQuote;

    bool operator==(const ShellToken&) const = default;
};

struct CommandContext {
    std::vector<ShellToken> tokens; // finished words, no leading assignments or redirect targets
    ShellToken current;             // the word being typed
    bool currentIsRedirectTarget = false;

    bool operator==(const CommandContext&) const = default;
};

struct ShellLexer {
    // The command at the end of the text (normally the text left of the cursor).
    static CommandContext context(std::string_view text);
    // The commands of a whole line, each a non-empty list of words.
    static std::vector<std::vector<ShellToken>> commands(std::string_view line);
    // NAME=anything with NAME an ASCII identifier.
    static bool isAssignment(const ShellToken& token);
};

} // namespace quillfen::completion
