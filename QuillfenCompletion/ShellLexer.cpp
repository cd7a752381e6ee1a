/*
 * Runs the text byte by byte through a small state machine that builds up one word and moves
 * finished words to a token list. A command separator outside quotes empties that list, so what
 * remains at the end belongs to the last command. context reads this leftover state directly,
 * which keeps the unfinished word apart from the finished ones. commands switches on collecting,
 * so each list is saved before it is emptied.
 */
#include "QuillfenCompletion/ShellLexer.hpp"

namespace quillfen::completion {

namespace {

struct State {
    std::string_view input;
    std::vector<ShellToken> tokens;
    std::string word;
    // Set as soon as a word begins, even before it has characters, so a typed "" still becomes an
    // empty token.
    std::optional<std::size_t> wordStart;
    std::optional<char> quote;
    bool escaped = false;
    bool nextIsRedirect = false;
    bool wordIsRedirect = false;
    bool collecting = false;
    std::vector<std::vector<ShellToken>> collected;

    void startWord(std::size_t i) {
        if (!wordStart) {
            wordStart = i;
            wordIsRedirect = nextIsRedirect;
            nextIsRedirect = false;
        }
    }

    void finishWord() {
        if (wordStart) {
            if (!wordIsRedirect) {
                tokens.push_back(ShellToken{word, *wordStart, std::nullopt});
            }
            word.clear();
            wordStart.reset();
            wordIsRedirect = false;
        }
    }

    void clearWord() {
        word.clear();
        wordStart.reset();
        wordIsRedirect = false;
    }

    void finishCommand() {
        // Separators reach this point only outside quotes and escapes, so the test matters for the
        // final flush: echo "ab yields just echo.
        if (!quote && !escaped) {
            finishWord();
        }
        std::size_t first = 0;
        while (first < tokens.size() && ShellLexer::isAssignment(tokens[first])) {
            ++first;
        }
        if (first < tokens.size()) {
            collected.emplace_back(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end());
        }
        tokens.clear();
    }

    void step(std::size_t i) {
        char c = input[i];
        if (escaped) {
            escaped = false;
            if (c != '\n') {
                word.push_back(c);
            }
            return;
        }
        if (quote) {
            if (c == *quote) {
                // Inside double quotes a backslash escapes just these four characters; before
                // others it stays in the word as typed.
                quote.reset();
            } else if (*quote == '"' && c == '\\' && i + 1 < input.size() &&
                       (input[i + 1] == '\\' || input[i + 1] == '"' || input[i + 1] == '$' || input[i + 1] == '`')) {
                escaped = true;
            } else {
                word.push_back(c);
            }
            return;
        }
        switch (c) {
        case '\\':
            startWord(i);
            escaped = true;
            return;
        case '\'':
        case '"':
            startWord(i);
            quote = c;
            return;
        case ' ':
        case '\t':
            if (wordStart) {
                finishWord();
            }
            return;
        case '\n':
        case ';':
        case '&':
        case '|':
        case ')':
        case '`':
        case '(':
            // The "$" of "$(" is no word of the outer command: echo $(ls gives the commands echo
            // and ls.
            if (c == '(' && word == "$") {
                clearWord();
            }
            if (collecting) {
                finishCommand();
            }
            clearWord();
            tokens.clear();
            nextIsRedirect = false;
            return;
        case '>':
        case '<':
            // Digits touching the operator are a descriptor number: ls 2>err drops the 2, while in
            // ls 2 >err the space has already finished it as a word.
            if (wordStart && !word.empty() && word.find_first_not_of("0123456789") == std::string::npos) {
                clearWord();
            }
            finishWord();
            nextIsRedirect = true;
            return;
        default:
            startWord(i);
            word.push_back(c);
        }
    }

    void run() {
        for (std::size_t i = 0; i < input.size(); ++i) {
            step(i);
        }
    }
};

} // namespace

bool ShellLexer::isAssignment(const ShellToken& token) {
    const std::string& v = token.value;
    // Only the part before the first "=" must be an identifier: A_1=x=y passes, =x and 1A=x do
    // not.
    std::size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
        return false;
    }
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(v[0])) {
        return false;
    }
    for (std::size_t i = 1; i < eq; ++i) {
        if (!letter(v[i]) && !(v[i] >= '0' && v[i] <= '9')) {
            return false;
        }
    }
    return true;
}

CommandContext ShellLexer::context(std::string_view text) {
    State s;
    s.input = text;
    s.run();
    CommandContext ctx;
    ctx.current.value = s.word;
    ctx.current.rawStart = s.wordStart.value_or(text.size());
    ctx.current.openQuote = s.quote;
    // After "ls >" no word has started yet, so the pending flag answers for the target about to be
    // typed.
    ctx.currentIsRedirectTarget = s.wordStart ? s.wordIsRedirect : s.nextIsRedirect;
    std::size_t first = 0;
    while (first < s.tokens.size() && isAssignment(s.tokens[first])) {
        ++first;
    }
    ctx.tokens.assign(s.tokens.begin() + static_cast<std::ptrdiff_t>(first), s.tokens.end());
    return ctx;
}

std::vector<std::vector<ShellToken>> ShellLexer::commands(std::string_view line) {
    State s;
    s.input = line;
    s.collecting = true;
    s.run();
    // Text without a closing separator leaves its last command in the state; this saves it.
    s.finishCommand();
    return std::move(s.collected);
}

} // namespace quillfen::completion
