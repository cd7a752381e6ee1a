// Inserted words must reach the shell unchanged: real zsh and bash read back each
// quoted word typed into an interactive session under tmux.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "QuillfenCompletion/Completion.hpp"
#include "testing/TempHome.hpp"
#include "testing/Tmux.hpp"

namespace quillfen::completion {
namespace {

namespace fs = std::filesystem;

// Each word holds something that a shell would change if it were left bare, such as a space, a
// quote, an expansion, a glob or a line break. Some matter only in certain shells or places: "!!"
// needs an interactive session, and a leading "=" is special to zsh.
const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        "two words", "it's", "say \"hi\"", "$HOME", "hi!", "!!", "two\nlines", "back\\slash", "`id`",
        "a;b&c|d", "=eq", "x*?[y]", "~tilde", "{a,b}", "#hash",
    };
    return list;
}

// Types 45 lines, 15 words with three ways of quoting each, and then compares what the shell wrote
// for each. The printer must write its argument unchanged and add one newline.
void readBack(const std::vector<std::string>& shellCommand, const std::string& printer) {
    testing::TempHome home;
    testing::Tmux::Options options;
    options.command = shellCommand;
    options.environment = {"HOME=" + home.home().string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                           "TERM=xterm-256color"};
    options.workingDirectory = home.home();
    options.columns = 200;
    options.lines = 50;
    testing::Tmux shell(options);
    struct Typed {
        std::string word;
        std::string line;
        fs::path out;
    };
    std::vector<Typed> typed;
    for (const auto& word : words()) {
        for (std::optional<char> quote : {std::optional<char>(), std::optional<char>('\''), std::optional<char>('"')}) {
            // The user typed the opening quote, if any, and part of the word.
            Completion completion;
            completion.prefix = printer + " ";
            completion.left = completion.prefix + (quote ? std::string(1, *quote) : std::string());
            completion.quote = quote;
            Suggestion suggestion;
            suggestion.kind = SuggestionKind::arg;
            suggestion.matchedName = word;
            Edit edit = completion.edit(suggestion);
            fs::path out = home.home() / fmt::format("out{}", typed.size());
            typed.push_back({word, edit.newLeft + edit.newRight, out});
            // The .done file is made only after the printer has succeeded, so waiting for it
            // avoids reading output that is half written.
            shell.type(fmt::format("{} > {} && touch {}.done", typed.back().line, out.string(), out.string()));
            shell.press("Enter");
        }
    }
    for (const auto& t : typed) {
        fs::path done = t.out.string() + ".done";
        ASSERT_TRUE(testing::Tmux::waitUntil([&] {
            std::error_code error;
            return fs::exists(done, error);
        })) << shellCommand.front() << " gave nothing for " << t.line;
        EXPECT_EQ(testing::readFile(t.out), t.word + "\n") << shellCommand.front() << " read " << t.line;
    }
}

// With -r, print leaves backslashes alone, and "--" keeps a word from being read as an option. The
// -f skips the user's startup files.
TEST(ShellQuotingReadBack, Zsh) { readBack({"/usr/bin/zsh", "-f"}, "print -r --"); }

// The shell sees '%s\n', so the word is data to printf and never its format.
TEST(ShellQuotingReadBack, Bash) { readBack({"/bin/bash", "--norc", "--noprofile"}, "printf '%s\\n'"); }

} // namespace
} // namespace quillfen::completion
