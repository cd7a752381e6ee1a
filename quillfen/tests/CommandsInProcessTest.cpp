/*
 * Runs whole commands inside the test process through runTool, with string outputs in place of the
 * standard streams, and compares status and text. The run helper builds a fresh context for each
 * call, and a RecordingRunner can answer for started programs and show what was asked of it. The
 * ListenBacklog tests drive that queue directly through offer, drop, take and finish, without
 * running a command.
 */
#include "platform/Clock.hpp"
#include "platform/Subprocess.hpp"
#include "platform/UserPaths.hpp"
#include "quillfen/Dispatch.hpp"
#include "quillfen/ListenBacklog.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quillfen::tool;
using quillfen::testing::readFile;

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Default arguments are evaluated at each call, so the current paths are looked up anew every
// time. A temporary passed here lasts until the calling expression ends, which keeps the context's
// references valid for the whole run.
ToolRun run(const Words& arguments, const std::string& programName = "quillfen",
            const quillfen::platform::UserPaths& paths = quillfen::platform::UserPaths::current(),
            const quillfen::platform::ProcessRunner& processes = quillfen::platform::ProcessRunner::system()) {
    StringOutput out, err;
    const quillfen::platform::SteadyClock clock{};
    const ToolContext context{.programName = programName,
                              .out = out,
                              .err = err,
                              .paths = paths,
                              .processes = processes,
                              .clock = clock,
                              .helpWidth = 80};
    const int status = runTool(arguments, context);
    // text() returns references into the local outputs, so the strings are copied into the result
    // before those go away.
    return ToolRun{.status = status, .out = out.text(), .err = err.text()};
}

// Answers in place of the programs the tool starts, and keeps what it was asked.
class RecordingRunner : public quillfen::platform::ProcessRunner {
public:
    quillfen::platform::SubprocessResult run(const quillfen::platform::SubprocessOptions& options) const override {
        calls.push_back(options);
        quillfen::platform::SubprocessResult result;
        // A status other than the 0 and 1 expected elsewhere in these tests shows that it came
        // from the started program.
        result.exitCode = 3;
        result.stdoutData = "installer help\n";
        result.stderrData = "installer note\n";
        return result;
    }
    // Mutable because run is const and still has to record its calls.
    mutable std::vector<quillfen::platform::SubprocessOptions> calls;
};

std::string golden(const std::string& name) {
    // The .80 fixtures match the helpWidth of 80 that run sets, so the two have to change
    // together.
    return readFile(std::string(QUILLFEN_SOURCE_DIR) + "/cli-commands/tests/fixtures/help/" + name);
}

} // namespace

TEST(CommandsInProcess, TableHoldsTheCommandsInDispatchOrder) {
    std::vector<std::string> names;
    for (const Command& command : commands()) {
        names.emplace_back(command.name);
    }
    // Comparing vectors checks order as well as content, so adding, removing or moving a command
    // means changing this list too.
    EXPECT_EQ(names, (std::vector<std::string>{"install", "colors", "theme", "icons", "uninstall", "settings", "runtime",
                                               "xcode", "complete", "preview", "listen", "hook", "dir", "replace",
                                               "spec"}));
}

TEST(CommandsInProcess, HelpAndUsageErrors) {
    struct Case {
        Words arguments;
        int status;
        std::string out;
        std::string err;
    };
    // Help goes to standard output with status 0, while failures leave that output empty and
    // return 1. Command names are case-sensitive, so Install is unknown. A missing option value
    // gives a single line without usage text, unlike a wrong shell or a missing argument.
    const std::vector<Case> cases{
        {{}, 0, golden("root.80.txt"), ""},
        {{"help"}, 0, golden("root.80.txt"), ""},
        {{"install", "--help"}, 0, golden("install.80.txt"), ""},
        {{"Install"}, 1, "", "quillfen: unknown command: Install\n" + golden("root-usage.80.txt")},
        {{"help", "nosuch"}, 1, "", "quillfen: unknown command: nosuch\n" + golden("root-usage.80.txt")},
        {{"--frob"}, 1, "", "quillfen: unknown option: --frob\n" + golden("root-usage.80.txt")},
        {{"install", "fish"},
         1,
         "",
         "quillfen: unsupported shell: fish (Quillfen sets up zsh and bash)\nusage: quillfen install [zsh|bash]\n"
         "see quillfen install --help\n"},
        {{"hook"}, 1, "", "quillfen: usage: quillfen hook zsh|bash\nsee quillfen hook --help\n"},
        {{"listen", "x"}, 1, "", "quillfen: unknown option: x\nusage: quillfen listen [--show-buffer]\nsee quillfen listen --help\n"},
        {{"complete", "--specs"}, 1, "", "quillfen: --specs needs a value\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        // The first case has no words, so reading arguments[0] unconditionally would go out of
        // bounds.
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(r.out, c.out) << name;
        EXPECT_EQ(r.err, c.err) << name;
    }
    // Messages name the tool the way it was invoked.
    EXPECT_EQ(run({"hook"}, "qf").err, "qf: usage: qf hook zsh|bash\nsee qf hook --help\n");
}

TEST(CommandsInProcess, ChannelCommands) {
    quillfen::testing::TempHome home;
    const std::string directory = quillfen::hub::ChannelDirectory(quillfen::platform::UserPaths::current()).path;

    // The extra word is there to show that dir ignores it.
    ToolRun dir = run({"dir", "extra"});
    EXPECT_EQ(dir.status, 0);
    EXPECT_EQ(dir.out, directory + "\n");

    struct Case {
        Words arguments;
        std::string err;
    };
    // Counting the pid as 0, the word with the \x1f byte is number 3. Its literal is split in two
    // because d is a hex digit and would otherwise become part of the escape. The word +42 is
    // accepted as 42, so that case gets as far as looking for 42.dn and fails with errno 2, no
    // such file.
    const std::vector<Case> cases{
        {{"replace", "4x2", "a", "b", "c", "d"}, "quillfen: invalid pid: 4x2\n"},
        {{"replace", "42", "a", "b", "c\x1f" "d", "e"}, "quillfen: reservedByte(fieldIndex: 3)\n"},
        {{"replace", "+42", "a", "b", "c", "d"}, "quillfen: system(\"lstat " + directory + "/42.dn\", errno: 2)\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << c.arguments[1];
        EXPECT_EQ(r.out, "") << c.arguments[1];
        EXPECT_EQ(r.err, c.err) << c.arguments[1];
    }
}

TEST(ListenBacklog, KeepsABoundedNumberOfLinesPerShellAndCountsTheRest) {
    // The byte limit of 1 MiB is far above what these lines need, so only the limit of two lines
    // takes effect.
    ListenBacklog backlog(ListenBacklog::Limits{.linesPerShell = 2, .bytesPerShell = 1 << 20});
    backlog.offer(7, "[7] attached", ListenBacklog::Keep::always);
    // Edits 1 and 2 fill the two places and edits 3 to 5 are dropped. The attached line was
    // offered with Keep::always and takes up neither place.
    for (int i = 1; i <= 5; ++i) {
        backlog.offer(7, "[7] edit " + std::to_string(i));
    }
    backlog.offer(8, "[8] edit 1");
    // Room is counted per shell: shell 7 is full while shell 8, with one line, can take another.
    EXPECT_FALSE(backlog.hasRoom(7));
    EXPECT_TRUE(backlog.hasRoom(8));
    // Adds one to shell 7's dropped count without offering any text.
    backlog.drop(7);
    EXPECT_EQ(backlog.take(), "[7] attached\n");
    EXPECT_EQ(backlog.take(), "[7] edit 1\n");
    // Taking edit 1 freed one of the two places, so edit 6 below is accepted.
    EXPECT_TRUE(backlog.hasRoom(7));
    backlog.offer(7, "[7] edit 6");
    backlog.offer(7, "[7] detached", ListenBacklog::Keep::always);
    backlog.offer(9, "[9] edit 1");
    backlog.offer(9, "[9] edit 2");
    backlog.offer(9, "[9] edit 3");
    backlog.finish();

    std::vector<std::string> rest;
    // After finish, take hands out what is left and then nullopt, which ends the loop.
    while (auto line = backlog.take()) {
        rest.push_back(*line);
    }
    // Shell 7 lost four lines: edits 3 to 5 and the one counted by drop. Its notice comes just
    // before its next accepted line, edit 6. Shell 9 lost edit 3 and has no later line, so its
    // notice comes at the end.
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "[7] edit 2\n",
                        "[8] edit 1\n",
                        "[7] dropped 4 lines: the output is read too slowly\n",
                        "[7] edit 6\n",
                        "[7] detached\n",
                        "[9] edit 1\n",
                        "[9] edit 2\n",
                        "[9] dropped 1 line: the output is read too slowly\n",
                    }));
}

TEST(ListenBacklog, ByteLimitStillLetsOneLongLineThrough) {
    ListenBacklog backlog(ListenBacklog::Limits{.linesPerShell = 100, .bytesPerShell = 10});
    // Fifty bytes exceed the limit of 10, yet the line is accepted because nothing is queued for
    // the shell. The next line, a single byte, finds no room and is counted as dropped.
    backlog.offer(1, std::string(50, 'a'));
    backlog.offer(1, "b");
    backlog.finish();
    EXPECT_EQ(backlog.take(), std::string(50, 'a') + "\n");
    EXPECT_EQ(backlog.take(), ListenBacklog::droppedLine(1, 1) + "\n");
    EXPECT_EQ(backlog.take(), std::nullopt);
}

TEST(CommandsInProcess, HelpOfRuntimeRunsTheInstallerThroughTheRunner) {
    quillfen::testing::TempHome home;
    const auto installer = home.root() / "quillfen-runtimes";
    // The script's content never runs, since the RecordingRunner answers for it.
    quillfen::testing::writeFile(installer, "#!/bin/sh\n");
    std::filesystem::permissions(installer, std::filesystem::perms::owner_all);
    // Paths built from an explicit map, not from the process's own environment, let the test state
    // the child's whole environment below.
    const quillfen::platform::UserPaths paths({{"HOME", home.home().string()},
                                              {"QUILLFEN_RUNTIMES_BIN", installer.string()},
                                              {"TMPDIR", "/nowhere"}});
    const RecordingRunner runner;

    const ToolRun r = run({"help", "runtime"}, "qf", paths, runner);
    // The installer's status becomes the tool's own.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "installer note\n");
    // The installer's help, then the tool's own subcommands of runtime.
    EXPECT_EQ(r.out.rfind("installer help\n\nCommands of runtime itself:\n", 0), 0u) << r.out;
    // Stops the test if nothing was recorded, because calls[0] would then be out of bounds.
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].argv, (std::vector<std::string>{installer.string(), "--help"}));
    // Exactly the environment handed in, with the name the installer is to show.
    EXPECT_EQ(runner.calls[0].environment,
              (std::vector<std::string>{"HOME=" + home.home().string(), "QUILLFEN_RUNTIMES_BIN=" + installer.string(),
                                        "QUILLFEN_RUNTIMES_BIN_NAME=qf runtime", "TMPDIR=/nowhere"}));
}
