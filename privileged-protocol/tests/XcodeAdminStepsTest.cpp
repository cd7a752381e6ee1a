/*
 * Tests the steps that check an app path, run a program, select an Xcode and do its first launch.
 * The tests build folders of fake apps and small shell scripts in a temporary root, and pass the
 * apps folder and the tool table in, so no real Xcode is needed. failureOf turns a step's outcome
 * into a text, which lets most tests compare the exact message. The select and first-launch tests
 * also look at what was left on disk, to show that a refused path had no effect.
 */
#include "privileged-protocol/XcodeAdminSteps.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/SystemError.hpp"
#include "testing/TempHome.hpp"

namespace qtest = quillfen::testing;
namespace fs = std::filesystem;
using quillfen::platform::MacTool;
using quillfen::platform::ToolPaths;
using Steps = quillfen::privileged::XcodeAdminSteps;

namespace {

// A folder of apps in a temporary root: an Xcode, an app that is not one, a plain file
// named like an app, a link to the Xcode and an Xcode one folder deeper.
struct AppsFolder {
    // Runs after home and apps are set by their default initialisers. The first call also creates
    // the apps folder itself, since create_directories makes missing parents.
    AppsFolder() {
        fs::create_directories(apps / "Xcode.app/Contents/Developer");
        fs::create_directories(apps / "Notes.app/Contents");
        qtest::writeFile(apps / "Plain.app", "");
        fs::create_symlink(apps / "Xcode.app", apps / "Link.app");
        fs::create_directories(apps / "Beta/Xcode.app/Contents/Developer");
        // An Xcode with the right layout but beside the apps folder, not in it.
        fs::create_directories(home.root() / "Xcode.app/Contents/Developer");
        fs::create_directories(apps / "Developer.app/Contents");
        // Here Contents/Developer exists but is a plain file, so a check for mere existence would
        // wrongly accept this app.
        qtest::writeFile(apps / "Developer.app/Contents/Developer", "");
    }
    std::string path(const std::string& relative) const { return (apps / relative).native(); }

    qtest::TempHome home;
    // Built from home, so it must be declared after it.
    fs::path apps = home.root() / "Applications";
};

// Runs the step and returns its Failure text, or "(no failure)" when it returns normally. Other
// exceptions, such as SystemError, pass through and fail the calling test, so they can't be
// mistaken for a refusal.
std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Steps::Failure& failure) {
        return failure.description();
    }
    return "(no failure)";
}

// Writes an executable shell script and returns its path. A second call with the same name
// replaces the body, which lets a loop reuse one program name.
fs::path script(const fs::path& folder, const std::string& name, const std::string& body) {
    fs::path path = folder / name;
    qtest::writeFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

} // namespace

TEST(XcodeAdminStepsCheckApp, EveryPathIsCheckedBeforeAnythingRuns) {
    AppsFolder f;
    const std::string A = f.apps.native();
    const std::string root = f.home.root().native();
    auto notAnApp = [&](const std::string& p) { return p + " is not an app in " + A; };
    auto notAnXcode = [&](const std::string& p) { return p + " is not an Xcode (no Contents/Developer)"; };
    struct Case {
        std::string path;
        std::string expected; // empty: accepted
    };
    // The path is judged as it is spelled: a trailing slash, a doubled slash or a "/./" is refused
    // even though the system would resolve it to the accepted Xcode.app. The control-character
    // cases name apps that don't exist and still get the control-character message, so that check
    // comes ahead of the one for the folder. A lone \xC3 is broken UTF-8 and is refused with the
    // same text.
    const Case cases[] = {
        {A + "/Xcode.app", ""},
        {A + "/Xcode.app/", notAnApp(A + "/Xcode.app/")},
        {A.substr(1) + "/Xcode.app", notAnApp(A.substr(1) + "/Xcode.app")},
        {A + "//Xcode.app", notAnApp(A + "//Xcode.app")},
        {A + "/./Xcode.app", notAnApp(A + "/./Xcode.app")},
        {A + "/../Applications/Xcode.app", notAnApp(A + "/../Applications/Xcode.app")},
        {A + "/Link.app", notAnApp(A + "/Link.app")},
        {A + "/Beta/Xcode.app", notAnApp(A + "/Beta/Xcode.app")},
        {root + "/Xcode.app", notAnApp(root + "/Xcode.app")},
        {A + "/Xcode.App", notAnApp(A + "/Xcode.App")},
        {A + "/Missing.app", notAnApp(A + "/Missing.app")},
        {A + "/Beta", notAnApp(A + "/Beta")},
        {A, notAnApp(A)},
        {"", notAnApp("")},
        {"/", notAnApp("/")},
        {A + "/Notes.app", notAnXcode(A + "/Notes.app")},
        {A + "/Plain.app", notAnXcode(A + "/Plain.app")},
        {A + "/Developer.app", notAnXcode(A + "/Developer.app")},
        {A + "/Xco\nde.app", "refusing a path with control characters"},
        {A + "/Xco\u200Dde.app", "refusing a path with control characters"},
        {A + "/Xcode.app\x7F", "refusing a path with control characters"},
        {A + "/Xcode\xC3.app", "refusing a path with control characters"},
    };
    for (const auto& c : cases) {
        std::string got = failureOf([&] { Steps::checkApp(c.path, A); });
        EXPECT_EQ(got, c.expected.empty() ? "(no failure)" : c.expected) << c.path;
    }
}

TEST(XcodeAdminStepsCheckApp, TheFolderComparesUnderCanonicalEquivalence) {
    qtest::TempHome home;
    // Both strings show the same name: one holds é as a single code point, the other as e followed
    // by a combining accent. Their bytes differ, so a plain string comparison would refuse the
    // app.
    const std::string composed = (home.root() / "Caf\u00E9").native();
    const std::string decomposed = (home.root() / "Cafe\u0301").native();
    fs::create_directories(composed + "/Xcode.app/Contents/Developer");
    // The result keeps the spelling of the app path, not that of the folder argument.
    EXPECT_EQ(Steps::checkApp(composed + "/Xcode.app", decomposed), fs::path(composed + "/Xcode.app"));
    EXPECT_EQ(failureOf([&] { Steps::checkApp(composed + "/Xcode.app", composed + "x"); }),
              composed + "/Xcode.app is not an app in " + composed + "x");
}

TEST(XcodeAdminStepsCheckApp, ControlAndFormatCharacters) {
    EXPECT_FALSE(Steps::hasControlCharacters(""));
    EXPECT_FALSE(Steps::hasControlCharacters("/Applications/Xcode 16 β.app"));
    // Besides ASCII controls, the list holds the C1 control U+0085 and characters that are
    // invisible or change text direction, such as U+200B and U+202E. The last entry is the UTF-8
    // form of U+E0001, which lies outside the 16-bit range.
    for (std::string text : {"\t", "a\rb", "\u0085", "\u200B", "\u200D", "\uFEFF", "\u202E", "\xF3\xA0\x80\x81"}) {
        EXPECT_TRUE(Steps::hasControlCharacters(text)) << text;
    }
}

TEST(XcodeAdminStepsRun, TheProgramGetsOnlyTwoVariablesAndNoInputAndItsOutputIsDropped) {
    qtest::TempHome home;
    // Set in the test's own environment, so the script would see it if run passed the environment
    // on.
    home.setEnv("QUILLFEN_LEAK", "secret");
    // The script exits with 1 because standard error is reported just on failure. ${HOME-unset}
    // prints "unset" when the variable doesn't exist, but nothing when it is merely empty. Reading
    // standard input to its end gives 0 bytes and shows that it is closed or empty.
    fs::path tool = script(home.root(), "tool",
                           "echo to-stdout\n"
                           "n=$(cat | wc -c)\n"
                           "echo \"PATH=$PATH LC_ALL=$LC_ALL HOME=${HOME-unset} LEAK=${QUILLFEN_LEAK-unset} "
                           "input=$n args=$*\" >&2\n"
                           "exit 1\n");
    EXPECT_EQ(failureOf([&] { Steps::run(tool.native(), {"a b", "c"}); }),
              "PATH=/usr/bin:/bin:/usr/sbin:/sbin LC_ALL=C HOME=unset LEAK=unset input=0 args=a b c");
}

TEST(XcodeAdminStepsRun, FailureTexts) {
    qtest::TempHome home;
    // 5904 + 4096 = 10000 bytes. Keeping the last 4096 leaves exactly the b's, so a window off by
    // one would show an a or lose a b.
    const std::string aThenB = std::string(5904, 'a') + std::string(4096, 'b');
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    // In the last case the output is x, the two bytes of é and 4095 c's, 4098 bytes in all. The
    // last 4096 begin at the second byte of é, which alone is not valid UTF-8 and becomes U+FFFD.
    const Case cases[] = {
        {"success drops standard error", "echo nothing to see >&2; exit 0\n", "(no failure)"},
        {"10000 bytes and status 3 keep the last 4096",
         "printf '%s' '" + aThenB + "' >&2; exit 3\n", std::string(4096, 'b')},
        {"the tail is trimmed", "printf '  \\n  why  \\n\\n' >&2; exit 4\n", "why"},
        {"white space only names the program and status", "printf ' \\n\\t ' >&2; exit 2\n", "tool failed (2)"},
        {"silence too", "exit 1\n", "tool failed (1)"},
        {"a character cut at the window's start is one replacement character",
         "printf 'x\\303\\251%s' '" + std::string(4095, 'c') + "' >&2; exit 5\n",
         "\uFFFD" + std::string(4095, 'c')},
    };
    for (const auto& c : cases) {
        fs::path tool = script(home.root(), "tool", c.body);
        EXPECT_EQ(failureOf([&] { Steps::run(tool.native(), {}); }), c.expected) << c.name;
    }
}

// A program that never started has no status or output to report, so the error is a SystemError
// and not a Steps::Failure.
TEST(XcodeAdminStepsRun, AProgramThatCannotStartThrowsThePlatformsError) {
    qtest::TempHome home;
    EXPECT_THROW(Steps::run((home.root() / "missing").native(), {}), quillfen::platform::SystemError);
}

TEST(XcodeAdminStepsSelect, RunsXcodeSelectOnTheDeveloperFolderOfACheckedApp) {
    AppsFolder f;
    fs::path log = f.home.root() / "log";
    // Stands in for xcode-select and logs its arguments one per line, so the test can see where
    // one argument ends and the next begins.
    fs::path fake = script(f.home.root(), "xcode-select", "printf '%s\\n' \"$@\" > " + log.native() + "\n");
    ToolPaths tools = ToolPaths::standard().with(MacTool::xcode_select, fake);
    Steps::select(f.path("Xcode.app"), tools, f.apps.native());
    EXPECT_EQ(qtest::readFile(log), "-s\n" + f.path("Xcode.app") + "/Contents/Developer\n");

    // With the old log removed, a new one could come just from a run of the fake tool; its absence
    // shows that the link was refused first.
    fs::remove(log);
    EXPECT_EQ(failureOf([&] { Steps::select(f.path("Link.app"), tools, f.apps.native()); }),
              f.path("Link.app") + " is not an app in " + f.apps.native());
    EXPECT_FALSE(fs::exists(log));

    fs::path failing = script(f.home.root(), "xcode-select-fails", "exit 1\n");
    EXPECT_EQ(failureOf([&] {
                  Steps::select(f.path("Xcode.app"), ToolPaths::standard().with(MacTool::xcode_select, failing),
                                f.apps.native());
              }),
              "xcode-select-fails failed (1)");
}

TEST(XcodeAdminStepsSelect, TheShippedToolTableFailsClosedHere) {
    AppsFolder f;
    // The app itself passes the check, so the error comes from starting the table's xcode-select,
    // which this test expects to be absent on the machine it runs on.
    EXPECT_THROW(Steps::select(f.path("Xcode.app"), ToolPaths::standard(), f.apps.native()),
                 quillfen::platform::SystemError);
}

TEST(XcodeAdminStepsFirstLaunch, TheScriptIsExactAndNothingMovesWhenItsChecksFail) {
    const std::string& s = Steps::firstLaunchScript();
    // Pins the script's length, so that an edit to it can't go unnoticed; the checks below pin its
    // line structure.
    EXPECT_EQ(s.size(), 780u);
    EXPECT_NE(s.back(), '\n');
    std::vector<std::string> lines;
    // Splits at newlines and keeps the last piece, which has no newline after it. For that piece
    // substr gets npos as its count and takes the rest.
    for (size_t start = 0;;) {
        size_t end = s.find('\n', start);
        lines.push_back(s.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "app=$1 requirement=$2");
    EXPECT_TRUE(lines[5].ends_with(" \\") && lines[6].ends_with(" \\"));
    EXPECT_TRUE(lines[6].starts_with("  && ") && lines[7].starts_with("  && "));
    EXPECT_NE(lines[6].find("xcodebuild\" -license accept"), std::string::npos);
    EXPECT_EQ(lines[11], "exit 1");
    EXPECT_EQ(Steps::xcodeRequirement.size(), 48u);

    // Here the startup-disk check cannot pass: the step fails with the script's own
    // text and the app stays where it was.
    AppsFolder f;
    std::string text = failureOf([&] { Steps::firstLaunch(f.path("Xcode.app"), f.apps.native()); });
    EXPECT_TRUE(text.ends_with("Xcode is not on the startup disk")) << text;
    EXPECT_TRUE(fs::is_directory(f.apps / "Xcode.app/Contents/Developer"));
    // The message is the one checkApp gives, so the path is checked before the script gets to its
    // own tests.
    EXPECT_EQ(failureOf([&] { Steps::firstLaunch(f.path("Notes.app"), f.apps.native()); }),
              f.path("Notes.app") + " is not an Xcode (no Contents/Developer)");
}
