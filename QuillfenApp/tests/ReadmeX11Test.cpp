// The README's road, read from the README itself: every command line of its install,
// start, commands and uninstall sections runs, in order, as a user runs it (each in a new
// interactive zsh of a fresh home, after `install zsh` with the integration's PATH),
// against the bundle scripts/install puts into that home. The lines run in a process
// namespace of their own, so its `pkill` reaches only the app started here.
#include "X11Session.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ui::viewtest::X11Session;

const fs::path sourceRoot = QUILLFEN_SOURCE_DIR;
const fs::path buildDir = fs::path(QUILLFEN_BIN_DIR).parent_path().parent_path().parent_path();

// The lines of the ```sh blocks under the named "## " headings, in the README's order.
std::vector<std::string> commandLines(const std::string& readme, const std::vector<std::string>& sections) {
    std::vector<std::string> lines;
    std::istringstream in(readme);
    std::string line;
    bool wanted = false;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (!inBlock && line.starts_with("## ")) {
            wanted = std::find(sections.begin(), sections.end(), line.substr(3)) != sections.end();
        } else if (line.starts_with("```")) {
            inBlock = !inBlock && line == "```sh";
        } else if (inBlock && wanted && !line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A line as one word of a zsh script.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The driver: each line in a new interactive zsh, then its status and whether the login
// entry exists. After the line that starts the app it waits for the app on the bus, after
// the one that quits it for the app to be gone, as a user would before typing on.
std::string driver(const std::vector<std::string>& lines, const fs::path& work) {
    std::string script = "cd " + quoted(sourceRoot.string()) + " || exit 9\n";
    const std::string owned = "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                              "org.freedesktop.DBus.NameHasOwner string:dev.quillfen.Quillfen | grep -q 'boolean true'";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = std::to_string(i);
        script += "zsh -i -c " + quoted(lines[i]) + " </dev/null >" + quoted((work / ("out." + n)).string()) + " 2>&1\n";
        script += "rc=$?; [[ -e ~/.config/autostart/dev.quillfen.Quillfen.desktop ]] && entry=1 || entry=0\n";
        script += "print -r -- \"@@ " + n + " $rc $entry\"\n";
        if (lines[i].starts_with("setsid")) {
            script += "for try in {1..900}; do " + owned + " && break; sleep 0.1; done\n";
        } else if (lines[i].starts_with("pkill")) {
            script += "for try in {1..900}; do pgrep -x Quillfen >/dev/null || break; sleep 0.1; done\n";
        }
    }
    return script;
}

TEST(Readme, EveryCommandLineOfTheInstallStartCommandsAndUninstallSectionsWorksAsWritten) {
    qtest::TempHome home;
    qtest::DbusSession session;
    const auto lines = commandLines(qtest::readFile(sourceRoot / "README.md"),
                                    {"Install", "Start and quit the app", "Commands", "Uninstall"});
    ASSERT_GE(lines.size(), 10u) << "the README's sections moved: this test reads them by their headings";
    const fs::path work = home.tmp() / "readme";
    fs::create_directories(work);
    qtest::writeFile(work / "driver.zsh", driver(lines, work));

    qtest::Process::Options o;
    // Root gets a process namespace of its own; anyone else through a user namespace.
    o.argv = {"/usr/bin/unshare", "--pid", "--fork", "--mount-proc", "/bin/zsh", "-f", (work / "driver.zsh").string()};
    if (::geteuid() != 0) {
        o.argv.insert(o.argv.begin() + 1, "-Ur");
    }
    o.workingDirectory = work;
    // Inside the namespace the user is root, whoever runs the test: the README's
    // `pkill -u "$USER"` names that user, as a login session's USER does.
    o.environment = {{"DISPLAY", X11Session::current().display()},
                     {"QT_QPA_PLATFORM", "xcb"},
                     {"QUILLFEN_BUILD_DIR", buildDir.string()},
                     {"USER", "root"}};
    const auto outcome = qtest::Process(o).finish();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;

    std::istringstream report(outcome.out);
    std::string marker;
    std::size_t index = 0;
    int status = -1;
    int entry = -1;
    std::size_t seen = 0;
    while (report >> marker >> index >> status >> entry) {
        ASSERT_EQ(marker, "@@");
        ASSERT_EQ(index, seen++);
        const std::string said = qtest::readFile(work / ("out." + std::to_string(index)));
        EXPECT_EQ(status, 0) << lines[index] << "\n" << said;
        if (lines[index].find("app.open-at-login on") != std::string::npos) {
            EXPECT_EQ(entry, 1) << "no login entry after: " << lines[index] << "\n" << said;
        }
        if (lines[index] == "quillfen uninstall --all") {
            // "removes ... the login entry": nothing starts a deleted app at the next login.
            EXPECT_EQ(entry, 0) << "the login entry outlived: " << lines[index] << "\n" << said;
            EXPECT_NE(said.find("\napp.open-at-login: off, ~/.config/autostart/dev.quillfen.Quillfen.desktop removed\n"),
                      std::string::npos)
                << said;
        }
        if (lines[index] == "scripts/install") {
            // The build's own lines go before it.
            const std::string installed = "installed " + (home.home() / ".local/opt/Quillfen.app").string() + "\n";
            EXPECT_TRUE(said.ends_with(installed)) << said;
        }
    }
    EXPECT_EQ(seen, lines.size()) << outcome.out << outcome.err;
    // The uninstall at the end took the links away again.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.config() / "quillfen/shell/bin/quillfen")));
}

} // namespace
} // namespace quillfen::app
