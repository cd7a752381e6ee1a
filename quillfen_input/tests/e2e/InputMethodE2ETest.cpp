// The input method end to end: a private ibus-daemon on a private session bus, the
// engine program from the bundle, and a Qt text field using IBus under a private X
// server.
#include "quillfen_input/InputMethodCaret.hpp"
#include "quillfen_input/InputMethodInstall.hpp"

#include "X11Session.hpp"
#include "testing/DbusSession.hpp"
#include "testing/IBusDaemon.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <csignal>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;
namespace input = quillfen::input;
namespace channel = quillfen::input::channel;
namespace install = quillfen::input::InputMethodInstall;
namespace qtest = quillfen::testing;
using Identity = quillfen::input::InputMethodIdentity;
using quillfen::platform::NotificationCenter;
using namespace std::chrono_literals;

namespace {

const fs::path appContents = fs::path(QUILLFEN_BIN_DIR).parent_path();
const std::string engineID = Identity::normal().sourceID;

qtest::Process::Outcome run(std::vector<std::string> argv, qtest::EnvironmentChanges env = {}) {
    qtest::Process process({.argv = std::move(argv), .environment = std::move(env)});
    return process.finish();
}

// IBus's settings as the keyfile backend keeps them in the test's home.
std::string preload() {
    return qtest::Process({.argv = {"/usr/bin/gsettings", "get", "org.freedesktop.ibus.general", "preload-engines"}})
        .finish()
        .out;
}

} // namespace

class InputMethodE2E : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Before the bus, which starts IBus's portal with the variables it sets.
    qtest::IBusDaemon ibus{home};
    qtest::DbusSession bus;

    // The engine the daemon or the install started ends with its bus.
    void SetUp() override { ibus.start(); }

    int select() { return run({install::program(appContents).string(), "--select"}).exitCode; }

    std::optional<int> enginePID() {
        auto center = NotificationCenter::connectSession();
        auto owner = center->nameOwner(engineID);
        return owner ? center->connectionPid(*owner) : std::nullopt;
    }
};

TEST_F(InputMethodE2E, SelectBeforeAndAfterInstall) {
    EXPECT_EQ(select(), 1);
    EXPECT_FALSE(fs::exists(install::componentFile(Identity::normal(), home.paths())));

    auto sources = input::InputSources::ibus();
    install::install(Identity::normal(), appContents, home.paths(), install::System::real(*sources));
    EXPECT_EQ(qtest::readFile(install::componentFile(Identity::normal(), home.paths())),
              install::componentText(Identity::normal(), install::program(appContents)));
    EXPECT_TRUE(sources->installed(engineID));
    EXPECT_TRUE(sources->selected(engineID));
    EXPECT_EQ(preload(), "['" + engineID + "']\n");
    EXPECT_EQ(select(), 0);
    EXPECT_TRUE(enginePID());

    // Disabled by hand: the first run enables it and says 1, the next selects it.
    sources->disable(engineID);
    EXPECT_EQ(select(), 1);
    EXPECT_EQ(preload(), "['" + engineID + "']\n");
    EXPECT_EQ(select(), 0);
}

TEST_F(InputMethodE2E, ADaemonReadingTheUserFolderRunsTheEngineFromTheComponentFile) {
    auto sources = input::InputSources::ibus();
    install::install(Identity::normal(), appContents, home.paths(), install::System::real(*sources));
    auto first = enginePID();
    ASSERT_TRUE(first);
    ibus.stop();
    // The engine leaves with its daemon.
    EXPECT_TRUE(qtest::waitUntil([&] { return !enginePID(); }, 30s));
    // IBus reads the user's component folder only when told so.
    ibus.start(install::componentFolder(home.paths()));
    EXPECT_EQ(select(), 0);
    auto second = enginePID();
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    // Started by the daemon from our file, as its exec line says.
    std::ifstream cmdline("/proc/" + std::to_string(*second) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmdline)), {});
    EXPECT_EQ(text, install::program(appContents).string() + '\0' + "--ibus" + '\0');
}

// A Qt text field under the program name of Zed's executable, and another application's
// field beside it: the caret comes back for Zed's field only while it has the focus.
TEST_F(InputMethodE2E, TheCaretOfAQtFieldComesBackAndTypingIsUnchanged) {
    quillfen::ui::viewtest::X11Session x11;
    // The app runs on the display, and so does the engine it starts.
    home.setEnv("DISPLAY", x11.display());
    auto sources = input::InputSources::ibus();
    install::install(Identity::normal(), appContents, home.paths(), install::System::real(*sources));

    const fs::path zed = home.root() / "zed";
    fs::copy_file(QUILLFEN_TEST_CLIENT, zed);
    const qtest::EnvironmentChanges qt = {{"QT_IM_MODULE", "ibus"},
                                          {"QT_QPA_PLATFORM", "xcb"},
                                          {"QT_LOGGING_RULES", "qt.qpa.input*=true"}};
    qtest::Process client({.argv = {zed.string()}, .environment = qt});
    // The field's caret on screen, as the client itself computes it.
    auto caretLine = [&]() -> std::optional<channel::ScreenRect> {
        for (int i = 0; i < 5; ++i) {
            std::istringstream line(client.readLine(10s));
            std::string word;
            int focus = 0;
            channel::ScreenRect rect;
            if (line >> word && word == "caret" && line >> focus >> rect.x >> rect.y >> rect.w >> rect.h && focus) {
                return rect;
            }
        }
        return std::nullopt;
    };
    auto start = caretLine();
    ASSERT_TRUE(start) << "the client never had focus";

    // Typed first, as a user does before the popup wants the caret: every key goes through
    // the engine, and the field tells IBus where its caret went.
    const std::string typed = "echo Hi-there 42 ~/x_y";
    x11.run({"/usr/bin/xdotool", "search", "--name", "quillfen-input-client", "windowactivate", "--sync"});
    x11.run({"/usr/bin/xdotool", "type", "--delay", "20", typed});
    ASSERT_TRUE(client.waitFor(1, "text " + typed + "\n"));
    input::InputMethodCaret caret(Identity::normal(), NotificationCenter::connectSession(), [] { return 0x5eedULL; });
    caret.setEnabled(true);
    auto ask = [&] {
        return std::async(std::launch::async, [&] { return caret.caretRect("dev.zed.Zed", channel::wait); }).get();
    };
    std::optional<channel::ScreenRect> answer;
    // On a loaded machine the daemon may hand the field to the engine only after the text
    // was in: the next key tells the engine where the caret is.
    std::string all = typed;
    int asked = 0;
    if (!qtest::waitUntil(
            [&] {
                if ((answer = ask())) {
                    return true;
                }
                if (++asked % 8 == 0) {
                    x11.run({"/usr/bin/xdotool", "type", "z"});
                    all += "z";
                }
                return false;
            },
            60s)) {
        // What each side holds, for a failure that did not come back when run again.
        const auto engine = enginePID();
        std::string focus = x11.run({"/usr/bin/xdotool", "getwindowfocus", "getwindowname"});
        while (!focus.empty() && focus.back() == '\n') {
            focus.pop_back();
        }
        const bool ours = sources->selected(engineID);
        client.signal(SIGTERM);
        const auto said = client.finish();
        FAIL() << "no caret came back; the engine " << (engine ? "runs as " + std::to_string(*engine) : "owns no name")
               << ", IBus's engine is " << (ours ? "ours" : "another") << ", the X focus is on \"" << focus
               << "\"; the client said:\n" << said.out << said.err;
    }
    // The answer is the caret the field itself reports after the text.
    EXPECT_GT(answer->x, start->x);
    bool reported = false;
    for (int i = 0; i < 400 && !reported; ++i) {
        auto line = caretLine();
        reported = line && line->x == answer->x && line->y == answer->y && line->h == answer->h;
    }
    EXPECT_TRUE(reported) << "the client never reported the caret " << answer->x << "," << answer->y;
    // Another application asked for: no answer.
    EXPECT_EQ(std::async(std::launch::async, [&] { return caret.caretRect("org.gnome.Terminal", 300ms); }).get(),
              std::nullopt);

    // Another application's field takes the focus and the keys: Zed is asked for, and the
    // caret of that field is not its answer.
    {
        qtest::Process other({.argv = {QUILLFEN_TEST_CLIENT, "quillfen-input-other"}, .environment = qt});
        x11.run({"/usr/bin/xdotool", "search", "--sync", "--name", "quillfen-input-other", "windowactivate", "--sync"});
        std::string there;
        for (int i = 0; i < 8; ++i) {
            x11.run({"/usr/bin/xdotool", "type", "--delay", "20", "ab"});
            there += "ab";
            ASSERT_TRUE(other.waitFor(1, "text " + there + "\n")) << "the other field got no keys";
            EXPECT_EQ(ask(), std::nullopt) << "answered with the other application's caret";
        }
        other.signal(SIGTERM);
        other.finish();
    }
    x11.run({"/usr/bin/xdotool", "search", "--name", "^quillfen-input-client$", "windowactivate", "--sync"});

    // The caret moves with more text; the answer follows it.
    x11.run({"/usr/bin/xdotool", "type", "--delay", "20", "zz"});
    all += "zz";
    ASSERT_TRUE(client.waitFor(1, "text " + all + "\n"));
    std::optional<channel::ScreenRect> moved;
    EXPECT_TRUE(qtest::waitUntil(
        [&] {
            moved = ask();
            return moved && moved->x > answer->x;
        },
        30s));
    client.signal(SIGTERM);
    const auto outcome = client.finish();
    // Every text the field held was a prefix of what was typed: no key was changed.
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("text ")) {
            EXPECT_TRUE(all.starts_with(line.substr(5))) << line;
        }
    }
}

TEST_F(InputMethodE2E, TheSettingOffRemovesTheRegistrationByteForByte) {
    // The user's own things beside ours.
    const fs::path folder = install::componentFolder(home.paths());
    qtest::writeFile(folder / "someone.xml", "<component><name>someone</name></component>\n");
    auto sources = input::InputSources::ibus();
    sources->enable("xkb:us::eng");
    const std::string before = preload();
    const fs::path keyfile = home.config() / "glib-2.0/settings/keyfile";
    const std::string keyfileBefore = qtest::readFile(keyfile);

    install::install(Identity::normal(), appContents, home.paths(), install::System::real(*sources));
    EXPECT_EQ(preload(), "['xkb:us::eng', '" + engineID + "']\n");
    ASSERT_TRUE(enginePID());

    const auto off = run({(fs::path(QUILLFEN_BIN_DIR) / "quillfen").string(), "settings", "set", "terminals.zed-input",
                          "off"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(off.out, "terminals.zed-input: already off\ninput method turned off, its registration removed from "
                       "~/.local/share/ibus/component\n");
    EXPECT_EQ(preload(), before);
    EXPECT_EQ(qtest::readFile(keyfile), keyfileBefore);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"someone.xml"});
    EXPECT_EQ(qtest::readFile(folder / "someone.xml"), "<component><name>someone</name></component>\n");
    EXPECT_TRUE(qtest::waitUntil([&] { return !enginePID(); }, 30s)) << "the engine is still running";
    EXPECT_FALSE(sources->selected(engineID));

    // Off again: nothing left to do, nothing said.
    const auto again = run({(fs::path(QUILLFEN_BIN_DIR) / "quillfen").string(), "settings", "set",
                            "terminals.zed-input", "off"});
    EXPECT_EQ(again.out, "terminals.zed-input: already off\n");
}
