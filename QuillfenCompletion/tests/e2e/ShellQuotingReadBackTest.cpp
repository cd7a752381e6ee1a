// Inserted words must reach the shell unchanged: real zsh and bash read back each
// quoted word typed into an interactive session under tmux.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <unistd.h>

#include "QuillfenCompletion/Completion.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::completion {
namespace {

namespace fs = std::filesystem;

class TmuxShell {
public:
    TmuxShell(const fs::path& home, const std::string& command)
        : socket_(fmt::format("qf-quote-{}-{}", ::getpid(), counter()++)) {
        tmux({"new-session", "-d", "-s", "t", "-x", "200", "-y", "50", "-c", home.string(), command});
    }
    ~TmuxShell() { tmux({"kill-server"}); }

    void typeLine(const std::string& text) {
        tmux({"send-keys", "-t", "t", "-l", text});
        tmux({"send-keys", "-t", "t", "Enter"});
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    void tmux(std::vector<std::string> args) {
        platform::SubprocessOptions options;
        options.argv = {"/usr/bin/tmux", "-L", socket_, "-f", "/dev/null"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.deadline = std::chrono::seconds(10);
        auto result = platform::Subprocess::run(options);
        ASSERT_EQ(result.exitCode, std::optional<int>(0)) << result.stderrData;
    }
    std::string socket_;
};

std::optional<std::string> waitForFile(const fs::path& path) {
    for (int i = 0; i < 400; ++i) {
        std::error_code error;
        if (fs::exists(path.string() + ".done", error)) {
            return testing::readFile(path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::nullopt;
}

const std::vector<std::string>& words() {
    static const std::vector<std::string> list = {
        "two words", "it's", "say \"hi\"", "$HOME", "hi!", "!!", "two\nlines", "back\\slash", "`id`",
        "a;b&c|d", "=eq", "x*?[y]", "~tilde", "{a,b}", "#hash",
    };
    return list;
}

void readBack(const std::string& shellCommand, const std::string& printer) {
    testing::TempHome home;
    TmuxShell shell(home.home(), shellCommand);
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
            shell.typeLine(fmt::format("{} > {} && touch {}.done", typed.back().line, out.string(), out.string()));
        }
    }
    for (const auto& t : typed) {
        auto got = waitForFile(t.out);
        ASSERT_TRUE(got.has_value()) << shellCommand << " gave nothing for " << t.line;
        EXPECT_EQ(*got, t.word + "\n") << shellCommand << " read " << t.line;
    }
}

TEST(ShellQuotingReadBack, Zsh) { readBack("/usr/bin/zsh -f", "print -r --"); }

TEST(ShellQuotingReadBack, Bash) { readBack("/bin/bash --norc --noprofile", "printf '%s\\n'"); }

} // namespace
} // namespace quillfen::completion
