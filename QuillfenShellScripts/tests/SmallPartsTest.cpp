/*
 * Tests four helpers of the shell integration: quoting a word for a shell, the file listing icon
 * terminals, the table of runtime tools, and the search for the quillfen-runtimes program. Files
 * are made in a temporary home, and quoting is also checked by running real shells. The search
 * tests build up and take away candidates step by step, so the order of their statements matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuillfenShellScripts/IconTerminals.hpp"
#include "QuillfenShellScripts/RuntimeTools.hpp"
#include "QuillfenShellScripts/RuntimesBinary.hpp"
#include "QuillfenShellScripts/ShellQuote.hpp"
#include "QuillfenShellScripts/tests/ShellTestSupport.hpp"
#include "platform/Subprocess.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST(ShellQuote, Quotes) {
    EXPECT_EQ(ShellQuote::quote(""), "''");
    // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened. For a lone quote this leaves an empty pair on either side of
    // \'.
    EXPECT_EQ(ShellQuote::quote("'"), "''\\'''");
    EXPECT_EQ(ShellQuote::quote("a b"), "'a b'");
    EXPECT_EQ(ShellQuote::quote("$x `y`\n"), "'$x `y`\n'");
}

TEST(ShellQuote, EveryShellReadsTheWordBack) {
    const std::vector<std::string> texts{"/Users/o'neil/My Files/x", "", "'", "$HOME `id` $(id) !! %d \\n",
                                         "line\nbreak", "\u00e9\u4e2d\U0001F600", "''\\''"};
    for (const char* shell : {"/bin/zsh", "/bin/bash", "/bin/sh"}) {
        for (const std::string& text : texts) {
            platform::SubprocessOptions options;
            // The text is an argument to the format '%s', so the %d and \n in it stay as they are.
            // No newline is added, which permits an exact comparison with the output.
            options.argv = {shell, "-c", "printf '%s' " + ShellQuote::quote(text)};
            options.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
            auto result = platform::Subprocess::run(options);
            EXPECT_TRUE(result.succeeded()) << shell;
            EXPECT_EQ(result.stdoutData, text) << shell;
        }
    }
}

TEST(IconTerminals, WritesSortedAndOnlyOnChange) {
    testing::TempHome home;
    fs::path file = home.config() / "quillfen/shell/icon-terminals";
    // The names are passed out of order here and sorted in the second call. Both must mean the
    // same content, so the second call returns false.
    EXPECT_TRUE(IconTerminals::write({"net.kovidgoyal.kitty", "com.apple.Terminal", "com.mitchellh.ghostty"}, file));
    EXPECT_EQ(readFile(file), "com.apple.Terminal\ncom.mitchellh.ghostty\nnet.kovidgoyal.kitty\n");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ino_t inode = st.st_ino;
    EXPECT_FALSE(IconTerminals::write({"com.apple.Terminal", "com.mitchellh.ghostty", "net.kovidgoyal.kitty"}, file));
    ::stat(file.c_str(), &st);
    // The same inode shows that no new file took the old one's place.
    EXPECT_EQ(st.st_ino, inode);

    fs::path empty = home.root() / "empty";
    // A missing file differs from an empty one: the first write of an empty list creates the file
    // and reports a change, the second does not.
    EXPECT_TRUE(IconTerminals::write({}, empty));
    EXPECT_EQ(readFile(empty), "");
    EXPECT_FALSE(IconTerminals::write({}, empty));
}

TEST(IconTerminals, ReadsLeniently) {
    testing::TempHome home;
    std::set<std::string> expected{"com.apple.Terminal", "dev.warp.Warp-Stable", "org.alacritty"};
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"written", "com.apple.Terminal\ndev.warp.Warp-Stable\norg.alacritty\n"},
        {"crlf and blank lines", "com.apple.Terminal\r\n\r\ndev.warp.Warp-Stable\r\norg.alacritty"},
        {"other newlines", "com.apple.Terminal\vdev.warp.Warp-Stable\u2028org.alacritty\u0085\f\r"},
    };
    // All three contents give the same set. Vertical tab, form feed, carriage return, U+0085 and
    // U+2028 end a line just as a newline does, blank lines are skipped, and the last name needs
    // no line end.
    for (const auto& c : cases) {
        writeFile(home.root() / "f", c.content);
        EXPECT_EQ(IconTerminals::read(home.root() / "f"), expected) << c.name;
    }
    // Spaces are part of the name and are not trimmed.
    writeFile(home.root() / "f", " com.apple.Terminal\n");
    EXPECT_EQ(IconTerminals::read(home.root() / "f"), std::set<std::string>{" com.apple.Terminal"});
    // One byte that is not UTF-8 discards the whole file, including the good line before it.
    writeFile(home.root() / "f", "com.apple.Terminal\n\xff\n");
    EXPECT_TRUE(IconTerminals::read(home.root() / "f").empty());
    EXPECT_TRUE(IconTerminals::read(home.root() / "missing").empty());
}

TEST(RuntimeTools, NamesAndPinFiles) {
    // A new tool changes this count and the list below, whose order is also that of nameList.
    EXPECT_EQ(RuntimeTools::all().size(), 15u);
    std::string joined;
    for (const auto& tool : RuntimeTools::all()) {
        joined += (joined.empty() ? "" : ", ") + tool.name;
    }
    EXPECT_EQ(joined, "node, go, java, python, ruby, bun, deno, zig, erlang, elixir, gleam, dotnet, dart, julia, xcode");
    EXPECT_EQ(RuntimeTools::nameList(), joined);
    EXPECT_EQ(RuntimeTools::canonicalName("nodejs"), "node");
    EXPECT_EQ(RuntimeTools::canonicalName("node"), "node");
    EXPECT_EQ(RuntimeTools::canonicalName("golang"), "go");
    EXPECT_EQ(RuntimeTools::canonicalName("dotnet-core"), "dotnet");
    // Lookup is case-sensitive, and an unknown name gives no value instead of being passed
    // through.
    EXPECT_EQ(RuntimeTools::canonicalName("Node"), std::nullopt);
    EXPECT_EQ(RuntimeTools::pinFiles("node"), (std::vector<std::string>{".nvmrc", ".node-version"}));
    EXPECT_TRUE(RuntimeTools::pinFiles("zig").empty());
    // pinFiles knows canonical names only. "nodejs" yields nothing although "node" has two files,
    // so an alias must go through canonicalName first.
    EXPECT_TRUE(RuntimeTools::pinFiles("nodejs").empty());
    EXPECT_EQ(RuntimeTools::pinFiles("xcode"), std::vector<std::string>{".xcode-version"});
}

void makeExecutable(const fs::path& path) {
    writeFile(path, "#!/bin/sh\n");
    // This replaces the mode with 0700. SourceCheckout relies on that, since a candidate writable
    // by group or others is refused there.
    fs::permissions(path, fs::perms::owner_all);
}

// Returns the error text, or "found" on success, so that an unexpected find shows up as a failed
// comparison. Other exceptions pass through.
std::string notFoundMessage(const fs::path& executable, const platform::Environment& env) {
    try {
        RuntimesBinary::locate(executable, platform::UserPaths(env));
    } catch (const RuntimesBinary::NotFound& error) {
        return error.what();
    }
    return "found";
}

TEST(RuntimesBinary, InsideTheAppOnlyTheSiblingCounts) {
    testing::TempHome home;
    fs::path macos = home.root() / "Quillfen.app/Contents/MacOS";
    fs::create_directories(macos);
    makeExecutable(home.root() / "elsewhere");
    // The variable points to a working executable, yet it is ignored for a program inside the app
    // bundle.
    platform::Environment env{{"QUILLFEN_RUNTIMES_BIN", (home.root() / "elsewhere").string()}};
    EXPECT_EQ(notFoundMessage(macos / "Quillfen", env), "quillfen-runtimes not found in the app (" +
                                                            (macos / "quillfen-runtimes").string() +
                                                            "); install Quillfen again");
    makeExecutable(macos / "quillfen-runtimes");
    EXPECT_EQ(RuntimesBinary::locate(macos / "Quillfen", platform::UserPaths(env)), macos / "quillfen-runtimes");
}

TEST(RuntimesBinary, OverrideVariable) {
    testing::TempHome home;
    fs::path tool = home.root() / "bin/quillfen";
    fs::create_directories(home.root() / "bin");
    // A folder has execute permission but is not a file. A bad override is an error of its own;
    // the search does not go on to the sibling.
    EXPECT_EQ(notFoundMessage(tool, {{"QUILLFEN_RUNTIMES_BIN", home.root().string()}}),
              "QUILLFEN_RUNTIMES_BIN is not an executable file: " + home.root().string());
    // Empty means unset: the sibling is looked at.
    makeExecutable(home.root() / "bin/quillfen-runtimes");
    EXPECT_EQ(RuntimesBinary::locate(tool, platform::UserPaths(platform::Environment{{"QUILLFEN_RUNTIMES_BIN", ""}})), home.root() / "bin/quillfen-runtimes");
}

TEST(RuntimesBinary, SourceCheckout) {
    testing::TempHome home;
    fs::path top = home.root() / "checkout";
    // This file marks the top of a checkout. The tool lies two folders below, in build/tools, and
    // need not exist: only its path is used.
    writeFile(top / "runtimes/CMakeLists.txt", "");
    fs::path tool = top / "build/tools/quillfen";
    fs::create_directories(tool.parent_path());
    // The folders this project's builds use: scripts/app-build's, then the test command's.
    fs::path appBuild = top / "build-app/Quillfen.app/Contents/MacOS/quillfen-runtimes";
    fs::path checkedBuild = top / "build/Quillfen.app/Contents/MacOS/quillfen-runtimes";
    // Nothing is built yet, so the message lists the candidates in search order: the sibling, then
    // build-app, then build.
    std::string message = notFoundMessage(tool, {});
    EXPECT_EQ(message, "quillfen-runtimes not found (looked at " + (tool.parent_path() / "quillfen-runtimes").string() +
                           ", " + appBuild.string() + ", " + checkedBuild.string() +
                           "); set QUILLFEN_RUNTIMES_BIN or build it: scripts/app-build");
    // The hint names a program of this checkout.
    EXPECT_TRUE(fs::exists(fs::path(QUILLFEN_SOURCE_DIR) / RuntimesBinary::buildCommand));
    makeExecutable(checkedBuild);
    EXPECT_EQ(RuntimesBinary::locate(tool, platform::UserPaths(platform::Environment{})), checkedBuild);
    // Once both builds exist, the one in build-app wins.
    makeExecutable(appBuild);
    EXPECT_EQ(RuntimesBinary::locate(tool, platform::UserPaths(platform::Environment{})), appBuild);
    // Writable by others: someone else could have put it there.
    fs::permissions(appBuild, fs::perms::others_write, fs::perm_options::add);
    // A refused candidate is passed over and the search moves on to the next.
    EXPECT_EQ(RuntimesBinary::locate(tool, platform::UserPaths(platform::Environment{})), checkedBuild);
    fs::permissions(checkedBuild, fs::perms::group_write, fs::perm_options::add);
    // The first 27 characters are the fixed start of the message, before the list of places.
    EXPECT_EQ(notFoundMessage(tool, {}).substr(0, 27), "quillfen-runtimes not found");
    // Takes the group bit away again, so that ownership is the only reason left for a refusal.
    fs::permissions(checkedBuild, fs::perms::group_write, fs::perm_options::remove);
    // Owned by somebody else.
    if (::getuid() == 0) {
        // Giving a file to another user needs root, so this part is limited to such runs.
        ASSERT_EQ(::chown(checkedBuild.c_str(), 65534, 65534), 0);
        EXPECT_EQ(notFoundMessage(tool, {}).substr(0, 27), "quillfen-runtimes not found");
    }
}

TEST(RuntimesBinary, NoCheckoutLooksOnlyNextToItself) {
    testing::TempHome home;
    fs::path tool = home.root() / "lonely/quillfen";
    fs::create_directories(tool.parent_path());
    std::string message = notFoundMessage(tool, {});
    // The closing bracket right after the sibling shows that no build folders were added to the
    // list.
    EXPECT_TRUE(message.starts_with("quillfen-runtimes not found (looked at " + (tool.parent_path() / "quillfen-runtimes").string() + ");"))
        << message;
    // A tool directly in the root folder must end the search too, and its sibling's path has a
    // single slash.
    EXPECT_TRUE(notFoundMessage("/quillfen", {}).starts_with("quillfen-runtimes not found (looked at /quillfen-runtimes);"));
}

} // namespace
} // namespace quillfen::shell
