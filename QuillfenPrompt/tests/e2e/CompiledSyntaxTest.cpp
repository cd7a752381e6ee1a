// Every built-in theme, compiled at every glyph level with and without the transient
// prompt, is read by the real zsh and bash without a syntax error.
#include "QuillfenPrompt/ThemeStore.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

namespace quillfen::prompt {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// Syntax errors of the file, or empty when the shell reads it.
std::string syntaxErrors(const std::string& shell, const fs::path& file) {
    platform::SubprocessOptions options;
    // With -n the shell parses the file without running its commands.
    options.argv = {shell, "-n", file.string()};
    // The fixed environment keeps a developer's own settings and home start-up files out of the
    // result.
    options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=/nonexistent"};
    options.deadline = std::chrono::seconds(30);
    // Shells report syntax errors on stderr, and only stdoutData is returned below.
    options.mergeStderr = true;
    auto result = platform::Subprocess::run(options);
    // The status comes first so that a failure without any message still gives a non-empty text.
    return result.succeeded() ? "" : "status " + std::to_string(result.exitCode.value_or(-1)) + ": " + result.stdoutData;
}

TEST(CompiledSyntax, EveryBuiltInThemeAtEveryLevelPassesZshAndBash) {
    qtest::TempHome home;
    const auto entries = ThemeStore::builtInEntries();
    // Without this an empty list would pass, as the loop would check nothing.
    ASSERT_GE(entries.size(), 5u);
    int checked = 0;
    for (const auto& entry : entries) {
        // The item is dereferenced below, so the test has to stop here if it is absent.
        ASSERT_TRUE(entry.item) << entry.id << ": " << entry.problem.value_or("");
        for (GlyphLevel level : glyphlevel::allCases) {
            const std::string tag = entry.id + "." + std::string(glyphlevel::rawValue(level));
            for (Transient transient : {Transient::off, Transient::on}) {
                const fs::path zshFile =
                    home.root() / (tag + (transient == Transient::on ? ".transient" : "") + ".zsh");
                qtest::writeFile(zshFile, ThemeCompiler::zsh(*entry.item, level, transient));
                EXPECT_EQ(syntaxErrors("zsh", zshFile), "") << zshFile;
                ++checked;
            }
            const fs::path bashFile = home.root() / (tag + ".bash");
            qtest::writeFile(bashFile, ThemeCompiler::bash(*entry.item, level));
            EXPECT_EQ(syntaxErrors("bash", bashFile), "") << bashFile;
            ++checked;
        }
    }
    // Each theme has three glyph levels, each with two zsh files and one bash file: 3 * (2 + 1) =
    // 9.
    EXPECT_EQ(checked, static_cast<int>(entries.size()) * 9);
}

// Shows that the check above can fail at all: an "if" without its "fi" is an error in both shells.
TEST(CompiledSyntax, ABrokenFileIsCaught) {
    qtest::TempHome home;
    qtest::writeFile(home.root() / "bad.zsh", "f() {\n  if true; then\n}\n");
    EXPECT_NE(syntaxErrors("zsh", home.root() / "bad.zsh"), "");
    EXPECT_NE(syntaxErrors("bash", home.root() / "bad.zsh"), "");
}

} // namespace
} // namespace quillfen::prompt
