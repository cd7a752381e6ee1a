/*
 * Checks what the complete command prints for a command line, using a small folder of specs kept
 * with the tests. Each run gets an environment whose QUILLFEN_SPECS is controlled by the test, so
 * the folder comes from the option or from the value the test passes. The first test covers output
 * and the choice of folder, the second the errors.
 */
#include "quillfen/tests/e2e/ToolHarness.hpp"
#include "testing/TempHome.hpp"

#include <gtest/gtest.h>

using namespace quillfen::tool::test;

namespace {

const std::string specs = std::string(QUILLFEN_SOURCE_DIR) + "/quillfen/tests/fixtures/specs";

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    auto env = quillfen::platform::Subprocess::currentEnvironment();
    // A value set on the developer's machine would otherwise reach the tool and decide which specs
    // are used. It is taken out before the extra entries go in, so the variable appears once at
    // most.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("QUILLFEN_SPECS="); });
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace

TEST(CompleteCommand, PrintsKindNameAndDescriptionWithEscapes) {
    quillfen::testing::TempHome home;
    const std::string expected = "subcommand\tcheckout  Switch branches or restore files\n"
                                 "subcommand\tcherry-pick  Apply the changes\\u{A}of some commits\n"
                                 "subcommand\tcheck\\u{1B}out-x  A name with\\u{9}an escape\n";
    auto r = runTool({"complete", "--specs", specs, "git ch"}, environmentWith({}));
    EXPECT_EQ(r.exitCode, 0) << r.stderrData;
    EXPECT_EQ(r.stdoutData, expected);
    // A missing second word and an empty one are the same.
    EXPECT_EQ(runTool({"complete", "git ch", "", "--specs", specs}, environmentWith({})).stdoutData, expected);
    // QUILLFEN_SPECS is read; --specs wins over it.
    EXPECT_EQ(runTool({"complete", "git ch"}, environmentWith({"QUILLFEN_SPECS=" + specs})).stdoutData, expected);
    // /nowhere could not supply these suggestions, so the right list shows that the option was
    // used.
    EXPECT_EQ(runTool({"complete", "--specs", specs, "git ch"}, environmentWith({"QUILLFEN_SPECS=/nowhere"})).stdoutData,
              expected);
    // A description-less suggestion ends after its name.
    r = runTool({"complete", "--specs", specs, "git com"}, environmentWith({}));
    EXPECT_EQ(r.stdoutData, "subcommand\tcommit\n");
    // The standard short name completes as the tool itself.
    r = runTool({"complete", "--specs", specs, "qf ins"}, environmentWith({}));
    // Only the first line is compared. If there were no line end, npos + 1 would wrap to 0 and
    // give an empty text, which fails the check.
    EXPECT_EQ(r.stdoutData.substr(0, r.stdoutData.find('\n') + 1), "subcommand\tinstall  Install the shell integration\n");
    // A line the engine cannot complete prints nothing.
    r = runTool({"complete", "--specs", specs, "git zzzz"}, environmentWith({}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdoutData, "");
}

TEST(CompleteCommand, SpecFolderFailures) {
    quillfen::testing::TempHome home;
    auto r = runTool({"complete", "git ch"}, environmentWith({"QUILLFEN_SPECS="}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "quillfen: no specs in : pass --specs <dir> or set QUILLFEN_SPECS (see scripts/fetch-specs)\n");
    // A folder that exists but holds no specs gives an error with its path, not an empty list.
    r = runTool({"complete", "--specs", home.tmp().string(), "git ch"}, environmentWith({}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.stderrData, "quillfen: no specs in " + home.tmp().string() +
                                ": pass --specs <dir> or set QUILLFEN_SPECS (see scripts/fetch-specs)\n");
    r = runTool({"complete", "a", "b", "c", "--specs", specs}, environmentWith({}));
    EXPECT_EQ(r.exitCode, 1);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(r.stderrData.rfind("quillfen: usage: quillfen complete <text-before-cursor>", 0), 0u);
}
