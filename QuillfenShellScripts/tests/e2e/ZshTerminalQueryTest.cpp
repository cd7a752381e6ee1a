// The zsh integration's cursor query against terminals that answer at once, late, or
// never, with keys typed ahead of the prompt and while the answer is due.
#include "QuillfenShellScripts/tests/e2e/ShellFixture.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <thread>

namespace quillfen::shell::e2e {
namespace {

using protocol::EditState;
using protocol::GridReport;
using namespace std::chrono_literals;

// Whether a screen shows the bytes of a terminal's answer: "[", digits and ";", then
// "R" or "t".
bool showsAnswerBytes(const std::string& screen) {
    for (std::size_t i = 0; i + 2 < screen.size(); ++i) {
        if (screen[i] != '[' || !std::isdigit(static_cast<unsigned char>(screen[i + 1]))) {
            continue;
        }
        std::size_t j = i + 1;
        while (j < screen.size() && (std::isdigit(static_cast<unsigned char>(screen[j])) || screen[j] == ';')) {
            ++j;
        }
        if (j < screen.size() && (screen[j] == 'R' || screen[j] == 't')) {
            return true;
        }
    }
    return false;
}

enum class Terminal { tmux, answers, answersLate, neverAnswers };

class ZshQueryTest : public ShellTest {
protected:
    // Starts zsh with the integration, straight in tmux or behind the fake terminal, and
    // waits for its first line.
    void startZsh(Terminal terminal) {
        installZsh();
        if (terminal == Terminal::tmux) {
            pid = start("zsh");
        } else {
            testing::Tmux::Options options;
            // Under a shell of its own: tmux continues a pane's own process when it stops.
            options.command = {"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?",
                               std::string(QUILLFEN_SOURCE_DIR) + "/QuillfenShellScripts/tests/fixtures/terminal/fake-terminal.py",
                               terminal == Terminal::answers       ? "pass"
                               : terminal == Terminal::answersLate ? "late"
                                                                   : "never",
                               "0x0",
                               queryLog.string(),
                               "--",
                               "/usr/bin/zsh",
                               "-i"};
            options.environment = environment();
            options.workingDirectory = home.home();
            tmux = std::make_unique<testing::Tmux>(options);
            ASSERT_TRUE(testing::Tmux::waitUntil([&] {
                terminalPid = childOf(tmux->panePid());
                return terminalPid > 0 && (pid = childOf(terminalPid)) > 0;
            }));
        }
        ASSERT_TRUE(shells->waitAttached(pid));
        ASSERT_TRUE(tmux->waitForText("READY>")) << tmux->screen();
        ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty(); }));
    }

    static std::int32_t childOf(std::int32_t parent) {
        std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        std::int32_t child = 0;
        in >> child;
        return child;
    }

    // The queries the fake terminal saw, one word each ("6n", "14t"), and "answer" for
    // each answer it passed on late.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        std::ifstream in(queryLog);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    std::size_t prompts() {
        const std::string screen = tmux->screen();
        std::size_t count = 0;
        for (auto at = screen.find("READY>"); at != std::string::npos; at = screen.find("READY>", at + 1)) {
            ++count;
        }
        return count;
    }

    // The edit reports of this shell from the one whose left text is empty at index
    // `from` of all its messages on.
    std::vector<EditState> editsSince(std::size_t from) {
        std::vector<EditState> out;
        const auto& all = shells->messages(pid);
        for (std::size_t i = from; i < all.size(); ++i) {
            if (auto e = all[i].get<EditState>()) {
                out.push_back(*e);
            }
        }
        return out;
    }

    // Types `keys` one a second after the line's `typed` text, as a slow typist does: each
    // shows within two seconds, and no answer bytes land on the line.
    void typeAKeyASecond(std::string typed, const std::string& keys) {
        for (const char key : keys) {
            tmux->type(std::string(1, key));
            typed += key;
            // The screen comes without trailing blanks.
            const std::string shown = "READY> " + typed.substr(0, typed.find_last_not_of(' ') + 1);
            EXPECT_TRUE(tmux->waitForScreen([&](const std::string& s) { return s.ends_with(shown); }, 2s))
                << tmux->screen();
            EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
            std::this_thread::sleep_for(1s); // the typist's pace
        }
    }

    // Every edit report of the last line begun since `from` holds a prefix of `text`, each
    // longer than the one before (no key lost, doubled or out of order), and the last
    // holds all of it.
    void expectTypedInOrder(std::size_t from, const std::string& text) {
        auto edits = editsSince(from);
        const auto opened = std::find_if(edits.rbegin(), edits.rend(), [](const EditState& e) { return e.left.empty(); });
        ASSERT_NE(opened, edits.rend()) << shells->describe(pid);
        edits.erase(edits.begin(), opened.base());
        ASSERT_FALSE(edits.empty());
        std::size_t length = 0;
        for (const auto& e : edits) {
            EXPECT_TRUE(text.starts_with(e.left)) << e.left << " / " << shells->describe(pid);
            EXPECT_GT(e.left.size(), length) << shells->describe(pid);
            length = e.left.size();
        }
        EXPECT_EQ(edits.back().left, text) << shells->describe(pid);
    }

    // A grid report since `from` that names the cursor of one of the line's edit reports:
    // the cell right of "READY> " and that edit's text.
    bool gridForTheLine(std::size_t from) {
        return testing::Tmux::waitUntil([&] {
            const auto& all = shells->messages(pid);
            for (std::size_t i = from; i < all.size(); ++i) {
                const auto* grid = all[i].get<GridReport>();
                if (!grid) {
                    continue;
                }
                for (std::size_t j = from; j < all.size(); ++j) {
                    const auto* edit = all[j].get<EditState>();
                    if (edit && edit->seq == grid->seq &&
                        grid->column == static_cast<std::int64_t>(std::string("READY> ").size() + edit->left.size() + 1)) {
                        return true;
                    }
                }
            }
            return false;
        });
    }

    std::int32_t pid = 0;
    std::int32_t terminalPid = 0;
    fs::path queryLog = home.root() / "queries";
};

struct TypeaheadCase {
    const char* name;
    Terminal terminal;
};

class ZshTypeaheadTest : public ZshQueryTest, public ::testing::WithParamInterface<TypeaheadCase> {};

TEST_P(ZshTypeaheadTest, TwentyKeysRightAfterANewPromptArriveInOrderExactlyOnce) {
    ASSERT_NO_FATAL_FAILURE(startZsh(GetParam().terminal));
    for (int trial = 0; trial < 5; ++trial) {
        const std::string text = "echo trial" + std::to_string(trial) + "-abcdefgh";
        ASSERT_EQ(text.size(), 20u);
        tmux->press("C-u");
        const std::size_t before = prompts();
        const std::size_t from = shells->messages(pid).size();
        // Enter and the whole text at once: the keys reach zsh around its new prompt and
        // the query it writes there.
        tmux->press("Enter");
        tmux->type(text);
        ASSERT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == text; }))
            << shells->describe(pid) << "\n" << tmux->screen();
        EXPECT_TRUE(tmux->waitForScreen([&](const std::string& s) {
            return s.ends_with("READY> " + text) && prompts() == before + 1;
        })) << tmux->screen();
        ASSERT_NO_FATAL_FAILURE(expectTypedInOrder(from, text));
        EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
    }
    if (GetParam().terminal == Terminal::answers) {
        // The text area is asked for only until the terminal shows it does not answer it.
        const auto asked = queries();
        EXPECT_GE(std::count(asked.begin(), asked.end(), "6n"), 5);
        EXPECT_LE(std::count(asked.begin(), asked.end(), "14t"), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ZshTypeaheadTest,
                         ::testing::Values(TypeaheadCase{"tmux", Terminal::tmux},
                                           TypeaheadCase{"answering", Terminal::answers},
                                           TypeaheadCase{"silent", Terminal::neverAnswers}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZshQueryTest, EscapeTypedAheadOfThePromptLeavesTheAnswerOffTheLine) {
    ASSERT_NO_FATAL_FAILURE(startZsh(Terminal::tmux));
    for (int trial = 0; trial < 3; ++trial) {
        const std::size_t before = prompts();
        const std::size_t from = shells->messages(pid).size();
        // Escape reaches zsh while the command runs, ahead of the next prompt's query.
        tmux->type("sleep 0.3");
        tmux->press("Enter");
        tmux->press("Escape");
        ASSERT_TRUE(tmux->waitForScreen([&](const std::string&) { return prompts() == before + 1; })) << tmux->screen();
        tmux->type("echo ok");
        ASSERT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == "echo ok"; }))
            << shells->describe(pid) << "\n" << tmux->screen();
        EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s.ends_with("READY> echo ok"); })) << tmux->screen();
        EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
        // The answer was taken as the line's grid report.
        EXPECT_TRUE(gridForTheLine(from)) << shells->describe(pid);
        tmux->press("C-u");
    }
}

TEST_F(ZshQueryTest, AStalledTerminalNeitherGarblesNorHoldsTheLineAndThePopupComesBack) {
    ASSERT_NO_FATAL_FAILURE(startZsh(Terminal::answers));
    const std::size_t from = shells->messages(pid).size();
    // The terminal stops while the next prompt and its query are written; keys typed
    // meanwhile wait in it.
    tmux->type("sleep 1");
    tmux->press("Enter");
    ASSERT_TRUE(shells->waitFor<ShellMessage::Execute>(pid)) << shells->describe(pid);
    ASSERT_EQ(::kill(terminalPid, SIGSTOP), 0);
    tmux->type("gi");
    std::this_thread::sleep_for(3s); // how long the terminal hangs
    ASSERT_EQ(::kill(terminalPid, SIGCONT), 0);
    ASSERT_TRUE(tmux->waitForScreen([](const std::string& s) { return s.ends_with("READY> gi"); })) << tmux->screen();
    // Then a key a second: each shows before the next is typed, well within the query's
    // own limit, and no answer lands on the line.
    typeAKeyASecond("gi", "t ch");
    ASSERT_NO_FATAL_FAILURE(expectTypedInOrder(from, "git ch"));
    EXPECT_TRUE(gridForTheLine(from)) << shells->describe(pid);

    // The next line is asked again and placed.
    const std::size_t next = shells->messages(pid).size();
    tmux->press("C-u");
    tmux->press("Enter");
    tmux->type("git");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == "git"; }));
    EXPECT_TRUE(gridForTheLine(next)) << shells->describe(pid);
    EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
}

TEST_F(ZshQueryTest, ATerminalThatNeverAnswersIsNotAskedAgainAndTypingGoesOn) {
    ASSERT_NO_FATAL_FAILURE(startZsh(Terminal::neverAnswers));
    ASSERT_TRUE(testing::Tmux::waitUntil([&] { return !queries().empty(); }));
    // A command that outlasts the query's limit: the next prompts do not ask.
    tmux->type("sleep 2.5");
    tmux->press("Enter");
    ASSERT_TRUE(tmux->waitForScreen([&](const std::string&) { return prompts() == 2; })) << tmux->screen();
    const auto asked = queries().size();
    for (int line = 0; line < 3; ++line) {
        tmux->type("echo line-" + std::to_string(line));
        tmux->press("Enter");
        ASSERT_TRUE(tmux->waitForText("\nline-" + std::to_string(line) + "\nREADY>")) << tmux->screen();
    }
    EXPECT_EQ(queries().size(), asked);
    EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
}

TEST_F(ZshQueryTest, ALateAnswerNeverReachesTheLineAndThePopupComesBack) {
    // The first line's answer comes three seconds late, after keys typed since.
    ASSERT_NO_FATAL_FAILURE(startZsh(Terminal::answersLate));
    typeAKeyASecond("", "git ch");
    const auto answered = [&] {
        const auto seen = queries();
        return std::count(seen.begin(), seen.end(), "answer");
    };
    ASSERT_TRUE(testing::Tmux::waitUntil([&] { return answered() >= 1; }));
    ASSERT_NO_FATAL_FAILURE(expectTypedInOrder(0, "git ch"));
    EXPECT_TRUE(gridForTheLine(0)) << shells->describe(pid);
    EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();

    // The late answer counts: the next line is asked again and placed.
    const auto asked = [&] {
        const auto seen = queries();
        return std::count(seen.begin(), seen.end(), "6n");
    };
    const auto before = asked();
    const std::size_t next = shells->messages(pid).size();
    tmux->press("C-u");
    tmux->press("Enter");
    tmux->type("git");
    ASSERT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == "git"; }));
    EXPECT_TRUE(testing::Tmux::waitUntil([&] { return asked() > before; }));
    EXPECT_TRUE(gridForTheLine(next)) << shells->describe(pid);
    EXPECT_TRUE(tmux->waitForScreen([](const std::string& s) { return s.ends_with("READY> git"); })) << tmux->screen();
    EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
}

TEST_F(ZshQueryTest, KeysThatStartLikeAnAnswerDoWhatTheyAreBoundToWhileOneIsDue) {
    // The terminal never answers, so an answer stays due for the rest of the session.
    ASSERT_NO_FATAL_FAILURE(startZsh(Terminal::neverAnswers));
    tmux->type("bindkey '\\e[1~' beginning-of-line; bindkey '\\e[3~' delete-char; bindkey '\\e[1;5C' emacs-forward-word");
    tmux->press("Enter");
    ASSERT_TRUE(tmux->waitForScreen([&](const std::string&) { return prompts() == 2; })) << tmux->screen();
    struct Case {
        std::string keys;
        std::string left;
        std::string right;
    };
    const Case cases[] = {
        {"echo one two\x1b[1~#", "#", "echo one two"},                 // home
        {"echo one two\x1b[1~\x1b[3~\x1b[1;5C", "cho", " one two"},     // home, delete, ctrl-right
        {"ab\x1b[1~\x1b[1;5C\x1b[1;5C\x1b[1~\x1b[3~", "", "b"},         // and again, in a row
    };
    for (const auto& c : cases) {
        tmux->type(c.keys);
        EXPECT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == c.left && e.right == c.right; }))
            << c.keys.substr(0, 12) << "\n" << shells->describe(pid) << "\n" << tmux->screen();
        EXPECT_TRUE(tmux->waitForScreen([&](const std::string& s) { return s.ends_with("READY> " + c.left + c.right); }))
            << tmux->screen();
        EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
        tmux->press("C-e");
        tmux->press("C-u");
        ASSERT_TRUE(shells->waitFor<EditState>(pid, [](const EditState& e) { return e.left.empty() && e.right.empty(); }));
    }
}

TEST_F(ZshQueryTest, AnEscapeTypedAheadOfTheAnswerStaysAKeyWithTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(startZsh(Terminal::tmux));
    // Escape waits for the key after it up to KEYTIMEOUT (hundredths of a second); here
    // longer than a loaded machine takes to type it.
    tmux->type("KEYTIMEOUT=6000");
    tmux->press("Enter");
    ASSERT_TRUE(tmux->waitForScreen([&](const std::string&) { return prompts() == 2; })) << tmux->screen();
    for (int trial = 0; trial < 3; ++trial) {
        const std::size_t before = prompts();
        const std::string last = "0." + std::to_string(trial + 2);
        // Escape waits in the terminal while the command runs; the new line's answer
        // comes after it, and Escape then "." is still insert-last-word.
        tmux->type("sleep " + last);
        tmux->press("Enter");
        tmux->press("Escape");
        ASSERT_TRUE(tmux->waitForScreen([&](const std::string&) { return prompts() == before + 1; })) << tmux->screen();
        tmux->type(".");
        EXPECT_TRUE(shells->waitFor<EditState>(pid, [&](const EditState& e) { return e.left == last; }))
            << shells->describe(pid) << "\n" << tmux->screen();
        EXPECT_TRUE(tmux->waitForScreen([&](const std::string& s) { return s.ends_with("READY> " + last); })) << tmux->screen();
        EXPECT_FALSE(showsAnswerBytes(tmux->screen())) << tmux->screen();
        tmux->press("C-u");
    }
}

} // namespace
} // namespace quillfen::shell::e2e
