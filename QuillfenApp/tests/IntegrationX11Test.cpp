// The app program from the bundle and the integration settings it keeps: the Zed input
// method switched from the command-line tool is registered with, and taken away from, a
// private ibus-daemon by the running app.
#include "X11Session.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "quillfen_input/InputMethodIdentity.hpp"
#include "quillfen_input/InputMethodInstall.hpp"
#include "quillfen_input/InputSources.hpp"
#include "testing/DbusSession.hpp"
#include "testing/IBusDaemon.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <csignal>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
namespace install = quillfen::input::InputMethodInstall;
using ui::viewtest::X11Session;
using namespace std::chrono_literals;

const fs::path appContents = fs::path(QUILLFEN_BIN_DIR).parent_path();

qtest::Process::Outcome run(std::vector<std::string> argv) {
    qtest::Process::Options o;
    o.argv = std::move(argv);
    return qtest::Process(o).finish();
}

// The hexadecimal signal set of one /proc/<pid>/status line ("SigBlk", "SigIgn"), or
// none when the process has ended (gone, or a zombie nobody reaped).
std::optional<unsigned long long> signalSet(int pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    const std::string status{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (status.empty() || status.find("\nState:\tZ") != std::string::npos) {
        return std::nullopt;
    }
    const auto at = status.find("\n" + name + ":\t");
    return at == std::string::npos ? std::nullopt
                                   : std::optional(std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16));
}

// IBus's preload list as the keyfile backend keeps it in the test's home.
std::string preload() {
    return run({"/usr/bin/gsettings", "get", "org.freedesktop.ibus.general", "preload-engines"}).out;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class IntegrationProgramTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    // Before the bus, which starts IBus's portal with the variables it sets.
    qtest::IBusDaemon ibus{home};
    qtest::DbusSession session;

    IntegrationProgramTest() {
        // Past the first launch: no settings window of its own.
        platform::Defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"}.set(
            "settingsShownOnce", true);
    }

    void SetUp() override { ibus.start(); }

    qtest::Process::Outcome settings(const std::string& key, const std::string& value) {
        return run({std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings", "set", key, value});
    }
};

TEST_F(IntegrationProgramTest, TheZedSwitchFromTheToolRegistersAndRemovesTheInputMethodByteForByte) {
    // The user's own things beside ours.
    const fs::path folder = install::componentFolder(home.paths());
    qtest::writeFile(folder / "someone.xml", "<component><name>someone</name></component>\n");
    auto sources = input::InputSources::ibus();
    sources->enable("xkb:us::eng");
    const std::string before = preload();
    const fs::path keyfile = home.config() / "glib-2.0/settings/keyfile";
    const std::string keyfileBefore = qtest::readFile(keyfile);
    const auto identity = input::InputMethodIdentity::normal();

    qtest::Process::Options o;
    o.argv = {std::string(QUILLFEN_BIN_DIR) + "/Quillfen"};
    o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"}};
    qtest::Process app(o);
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    if (!qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); })) {
        app.signal(SIGTERM);
        const auto said = app.finish();
        FAIL() << "the app did not start: " << said.exitCode << "\n" << said.err;
    }
    // Off at launch with nothing of ours in place: left alone.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"someone.xml"});
    EXPECT_EQ(preload(), before);

    const auto on = settings("terminals.zed-input", "on");
    ASSERT_EQ(on.exitCode, 0) << on.err;
    const fs::path file = install::componentFile(identity, home.paths());
    EXPECT_TRUE(qtest::waitUntil([&] { return sources->selected(identity.sourceID); }, 60s))
        << "the app did not turn its input method on";
    EXPECT_EQ(qtest::readFile(file), install::componentText(identity, install::program(appContents)));
    EXPECT_EQ(preload(), "['xkb:us::eng', '" + identity.sourceID + "']\n");
    // The engine the app started holds nothing of the app's signal set-up: SIGTERM, which
    // the app takes for itself, is neither blocked nor ignored there.
    std::optional<int> engine;
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto owner = bus->nameOwner(identity.sourceID);
        engine = owner ? bus->connectionPid(*owner) : std::nullopt;
        return engine.has_value();
    })) << "no engine on the bus";
    const unsigned long long term = 1ull << (SIGTERM - 1);
    EXPECT_EQ(signalSet(*engine, "SigBlk").value_or(term) & term, 0u) << "SIGTERM blocked in the engine";
    EXPECT_EQ(signalSet(*engine, "SigIgn").value_or(term) & term, 0u) << "SIGTERM ignored in the engine";

    const auto off = settings("terminals.zed-input", "off");
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_TRUE(qtest::waitUntil([&] { return !signalSet(*engine, "SigBlk"); }, 30s))
        << "the input method was turned off but its engine still runs";
    EXPECT_TRUE(qtest::waitUntil([&] { return preload() == before; }, 30s)) << preload();
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"someone.xml"});
    EXPECT_EQ(qtest::readFile(folder / "someone.xml"), "<component><name>someone</name></component>\n");
    EXPECT_FALSE(sources->selected(identity.sourceID));
    // The app's own forced removal comes after the tool's: let it finish, then compare.
    EXPECT_TRUE(qtest::waitUntil([&] { return qtest::readFile(keyfile) == keyfileBefore; }, 30s))
        << qtest::readFile(keyfile);

    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"someone.xml"});
}

} // namespace
} // namespace quillfen::app
