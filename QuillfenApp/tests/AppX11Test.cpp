// The app's presenter, demo and program on a private X server with a window manager.
#include "QuillfenApp/AppStatus.hpp"
#include "QuillfenApp/DemoShell.hpp"
#include "QuillfenApp/PanelPresenter.hpp"
#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenUI/PopupModel.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "QuillfenUI/Qt/PopupWindowController.hpp"
#include "X11Session.hpp"
#include "platform/Desktop/Notifications.hpp"
#include "platform/Posix.hpp"
#include "session-hub/ChannelDirectory.hpp"
#include "shell-protocol/Frame.hpp"
#include "testing/DbusSession.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/file.h>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using ui::viewtest::X11Session;
using ui::viewtest::trimmed;
using ui::viewtest::WindowInfo;
using ui::viewtest::windowInfo;

bool pumpUntil(const std::function<bool()>& condition) {
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

std::vector<std::string> names(const std::vector<completion::Suggestion>& suggestions) {
    std::vector<std::string> out;
    for (const auto& s : suggestions) {
        out.push_back(s.displayName);
    }
    return out;
}

// Types text into a window key by key.
void typeText(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(AppStatus, NotifiesOnlyOnChange) {
    AppStatus status;
    int shells = 0, coverage = 0, problem = 0;
    status.shellsChanged.connect([&] { ++shells; });
    status.coverageChanged.connect([&] { ++coverage; });
    status.problemChanged.connect([&] { ++problem; });
    status.setShells(1);
    status.setShells(1);
    status.setCoverage(completion::CommandCoverage{3, 5});
    status.setCoverage(completion::CommandCoverage{3, 5});
    status.setCoverage(completion::CommandCoverage{4, 5});
    status.setProblem(std::nullopt);
    status.setProblem(std::string(AppStatus::runningProblem));
    status.setProblem(std::string(AppStatus::runningProblem));
    EXPECT_EQ(shells, 1);
    EXPECT_EQ(coverage, 2);
    EXPECT_EQ(problem, 1);
}

// The terminal in front, with windows that can hold a lookup until released.
class FakeDesktop : public caret::WindowList {
public:
    std::optional<Front> front;
    std::vector<Window> list;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool holding = false;
    mutable int lookups = 0;

    std::vector<Window> windows(std::int32_t pid) const override {
        std::unique_lock lock(mutex);
        ++lookups;
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
        return front && pid == front->pid ? list : std::vector<Window>{};
    }
    std::optional<Front> frontmost() const override { return front; }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex);
            holding = on;
        }
        changed.notify_all();
    }
    bool waitLookups(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return lookups >= count; });
    }
};

class PanelPresenterTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    ui::PopupSettings settings{defaults};
    // No fade-in: a panel destroyed mid-animation makes Qt warn.
    ui::PopupWindowController window{settings, [] {}, [] {
        ui::PopupWindowEnvironment environment;
        environment.reducesMotion = [] { return true; };
        return environment;
    }()};
    FakeDesktop desktop;
    std::unique_ptr<PanelPresenter> presenter;

    void SetUp() override {
        desktop.front = front(4242);
        desktop.list = {{.bounds = {100, 100, 484, 316}, .layer = 0}};
        caret::CaretDesktop caretDesktop;
        caretDesktop.displayScale = [](const ui::Rect&) { return 1.0; };
        presenter = std::make_unique<PanelPresenter>(
            window, caretDesktop,
            PanelPresenter::Desktop{.windows = &desktop, .firstScreenMaxY = [] { return std::optional<double>(800); }});
    }

    static caret::WindowList::Front front(std::int32_t pid, std::optional<std::string> bundleID = std::nullopt) {
        caret::WindowList::Front f;
        f.pid = pid;
        f.bundleID = std::move(bundleID);
        return f;
    }
    autocomplete::PopupContent content(std::string name, bool withGrid = true) {
        completion::Suggestion suggestion;
        suggestion.id = 1;
        suggestion.displayName = std::move(name);
        autocomplete::PopupContent c;
        c.pid = 77;
        c.suggestions = {suggestion};
        if (withGrid) {
            c.cursor = protocol::GridCursor{
                .row = 3, .column = 7, .size = {.lines = 24, .columns = 80, .cellWidth = 6, .cellHeight = 13, .areaWidth = 480, .areaHeight = 312}};
        }
        return c;
    }

    // Waits until every lookup handed to the locator so far has been answered on the
    // main thread: a later one queued behind them has come back.
    void drain() {
        bool answered = false;
        caret::CaretLocator::Request request;
        request.strategy = {caret::CaretStrategy::Unsupported{}};
        presenter->locator().locate(request, [&](auto) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { answered = true; }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
    }
};

TEST_F(PanelPresenterTest, OnlyTheLatestShowIsApplied) {
    std::vector<std::pair<int, bool>> placed;
    desktop.hold(true);
    presenter->show(content("first"), [&](bool ok) { placed.push_back({1, ok}); });
    ASSERT_TRUE(desktop.waitLookups(1));
    presenter->show(content("second"), [&](bool ok) { placed.push_back({2, ok}); });
    desktop.hold(false);
    ASSERT_TRUE(pumpUntil([&] { return !placed.empty(); }));
    drain();
    EXPECT_EQ(placed, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(names(window.model().suggestions()), std::vector<std::string>{"second"});
}

TEST_F(PanelPresenterTest, AHideOvertakesAWaitingShow) {
    bool called = false;
    desktop.hold(true);
    presenter->show(content("first"), [&](bool) { called = true; });
    ASSERT_TRUE(desktop.waitLookups(1));
    presenter->hide();
    desktop.hold(false);
    drain();
    EXPECT_FALSE(called);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(PanelPresenterTest, FailuresHideAtOnceOrAfterTheLookup) {
    struct Case {
        const char* name;
        std::optional<caret::WindowList::Front> front;
        bool withGrid;
        bool atOnce;
    };
    const std::vector<Case> cases{
        {"nothing in front", std::nullopt, true, true},
        {"unsupported terminal", front(4242, "dev.warp.Warp-Stable"), true, true},
        // Needs accessibility, which this desktop does not give.
        {"accessibility terminal", front(4242, "fun.tw93.kaku"), true, true},
        {"no grid report", front(4242), false, false},
    };
    for (const auto& c : cases) {
        desktop.front = c.front;
        std::optional<bool> result;
        presenter->show(content("x", c.withGrid), [&](bool ok) { result = ok; });
        EXPECT_EQ(result.has_value(), c.atOnce) << c.name;
        drain();
        EXPECT_EQ(result, false) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
    }
}

TEST_F(PanelPresenterTest, ShowsBelowTheCaretCell) {
    std::optional<bool> result;
    presenter->show(content("checkout"), [&](bool ok) { result = ok; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    const auto id = std::to_string(window.panel().winId());
    // Cell (3, 7) of xterm's centered grid: x 100 + 2 + 42, bottom 100 + 2 + 39 + 13.
    ASSERT_TRUE(pumpUntil([&] {
        const auto geometry = window.panel().geometry();
        return window.isVisible() && geometry.y() == 100 + 2 + 39 + 13 + 2;
    }));
    EXPECT_EQ(PanelPresenter::appKitRect({100, 50, 8, 16}, 900), (ui::Rect{100, 834, 8, 16}));
    EXPECT_EQ(PanelPresenter::appKitRect({100, 50, 8, 16}, std::nullopt), (ui::Rect{100, 50, 8, 16}));
}

class DemoTest : public ::testing::Test {
protected:
    qtest::TempHome home;
    platform::Defaults defaults{std::string(platform::Defaults::appDomain), home.config() / "quillfen/defaults"};
    ui::PopupSettings settings{defaults};
    std::unique_ptr<DemoShell> demo;

    void SetUp() override {
        auto engine = std::make_shared<completion::CompletionEngine>(
            std::make_shared<completion::SpecStore>(fs::path(QUILLFEN_SOURCE_DIR) / "quillfen/tests/fixtures/specs"), nullptr,
            200, home.paths());
        demo = std::make_unique<DemoShell>(engine, home.paths(), settings, [] {});
        ASSERT_TRUE(pumpUntil([&] { return demo->window()->isActive() && demo->field()->hasActiveFocus(); }));
    }
    QString text() const { return demo->field()->property("text").toString(); }
};

TEST_F(DemoTest, CompletesAcceptsAndCloses) {
    typeText(demo->window(), "git ch");
    ASSERT_TRUE(pumpUntil([&] { return demo->popup().isVisible() && contains(names(demo->popup().model().suggestions()), "checkout"); }));
    EXPECT_EQ(demo->seq(), 6u);
    EXPECT_TRUE(demo->routing().visible);
    QTest::keyClick(demo->window(), Qt::Key_Tab);
    ASSERT_TRUE(pumpUntil([&] { return text() == "git checkout"; })) << text().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !demo->popup().isVisible(); }));
    EXPECT_TRUE(demo->transcript().empty());

    // Esc closes a popup; with none, Tab inserts nothing.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(demo->window(), Qt::Key_Backspace);
    }
    ASSERT_TRUE(pumpUntil([&] { return demo->popup().isVisible(); })) << text().toStdString();
    EXPECT_EQ(text(), "git c");
    QTest::keyClick(demo->window(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !demo->popup().isVisible() && !demo->routing().visible; }));
    QTest::keyClick(demo->window(), Qt::Key_Tab);
    EXPECT_EQ(text(), "git c");

    QSignalSpy finished(demo.get(), &DemoShell::finished);
    demo->window()->close();
    EXPECT_TRUE(pumpUntil([&] { return finished.count() == 1; }));
}

TEST_F(DemoTest, TheTranscriptKeepsTwelveLines) {
    for (int i = 1; i <= 13; ++i) {
        typeText(demo->window(), QString("echo %1").arg(i));
        QTest::keyClick(demo->window(), Qt::Key_Return);
        ASSERT_TRUE(pumpUntil([&] { return text().isEmpty(); }));
    }
    ASSERT_EQ(demo->transcript().size(), DemoShell::maxLines);
    EXPECT_EQ(demo->transcript().front(), "~ % echo 2");
    EXPECT_EQ(demo->transcript().back(), "~ % echo 13");
}

// The app program from the bundle, with a home of its own on the test's X server.
class AppProgramTest : public ::testing::Test {
protected:
    qtest::TempHome home;

    qtest::Process::Options options(std::vector<std::string> extra = {}) {
        qtest::Process::Options o;
        o.argv = {std::string(QUILLFEN_BIN_DIR) + "/Quillfen"};
        o.argv.insert(o.argv.end(), extra.begin(), extra.end());
        o.environment = {{"DISPLAY", X11Session::current().display()}, {"QT_QPA_PLATFORM", "xcb"}, {"QT_QUICK_BACKEND", "software"}};
        return o;
    }
    fs::path lockPath() const { return home.tmp() / ("quillfen-" + std::to_string(::getuid())) / "hub.lock"; }
    // Whether the app has a shell's pipe open: its hub attached the shell.
    static bool readsPipeOf(pid_t app, const std::string& shellPid) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(app) / "fd", ec)) {
            if (fs::read_symlink(fd.path(), ec).filename().string().starts_with(shellPid + ".")) {
                return true;
            }
        }
        return false;
    }

    // Whether a process holds the hub lock, from the kernel's list of locks: looking
    // must not take the lock.
    bool holdsLock(pid_t pid) const {
        struct stat st {};
        if (::stat(lockPath().c_str(), &st) != 0) {
            return false;
        }
        std::ifstream locks("/proc/locks");
        const std::string inode = ":" + std::to_string(st.st_ino) + " ";
        for (std::string line; std::getline(locks, line);) {
            if (line.find("FLOCK") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos &&
                line.find(inode) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(AppProgramTest, ASecondCopyExitsAndTermQuitsCleanly) {
    qtest::Process first(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(first.pid()); }));

    qtest::Process second(options());
    const auto refused = second.finish();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Another copy of Quillfen is running. Quit it, then open Quillfen again."), std::string::npos)
        << refused.err;
    EXPECT_TRUE(holdsLock(first.pid()));

    first.signal(SIGTERM);
    const auto outcome = first.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const int fd = ::open(lockPath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is free";
    ::close(fd);
}

// Without an X server to draw on, Qt would abort: the app says why in one line instead.
TEST_F(AppProgramTest, WithoutADisplayExitsWithOneLine) {
    struct Case {
        const char* name;
        qtest::EnvironmentChanges environment;
        const char* says;
    };
    const std::vector<Case> cases{
        {"no DISPLAY", {}, "DISPLAY is not set"},
        {"only a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "DISPLAY is not set"},
        {"an X display nobody serves", {{"DISPLAY", ":" + std::to_string(4000 + ::getpid() % 1000)}},
         "can't open the X11 display"},
    };
    for (const auto& c : cases) {
        for (const auto& extra : std::vector<std::vector<std::string>>{{}, {"--demo"}}) {
            auto o = options(extra);
            o.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                             {"XDG_SESSION_TYPE", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
            for (const auto& [name, value] : c.environment) {
                o.environment[name] = value;
            }
            const auto outcome = qtest::Process(o).finish();
            EXPECT_EQ(outcome.termSignal, 0) << c.name;
            EXPECT_EQ(outcome.exitCode, 1) << c.name;
            EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.name << ": " << outcome.err;
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.name << ": " << outcome.err;
            EXPECT_TRUE(outcome.err.starts_with("Quillfen ")) << outcome.err;
            EXPECT_FALSE(fs::exists(lockPath())) << c.name << ": it stopped before taking the hub lock";
        }
    }
}

TEST_F(AppProgramTest, EndsTheOtherFlavourBeforeItStarts) {
    qtest::DbusSession session;
    qtest::Process::Options copy;
    copy.argv = {QUILLFEN_APP_PEER, "owner", "dev.quillfen.Quillfen.staging", "term"};
    qtest::Process staging(copy);
    ASSERT_EQ(staging.readLine(), "ready");

    qtest::Process app(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(app.pid()); }));
    EXPECT_EQ(staging.finish().termSignal, SIGTERM);
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); }));
    EXPECT_EQ(bus->connectionPid(*bus->nameOwner("dev.quillfen.Quillfen")), app.pid());

    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// What `quillfen settings` asks the running app about its login item.
TEST_F(AppProgramTest, AnswersTheToolAboutOpeningAtLogin) {
    qtest::DbusSession session;
    qtest::Process app(options());
    auto bus = platform::NotificationCenter::connectSession();
    ASSERT_TRUE(bus);
    ASSERT_TRUE(qtest::waitUntil([&] { return bus->nameOwner("dev.quillfen.Quillfen").has_value(); }));

    auto settings = [&](std::vector<std::string> words) {
        qtest::Process::Options tool;
        tool.argv = {std::string(QUILLFEN_BIN_DIR) + "/quillfen", "settings"};
        tool.argv.insert(tool.argv.end(), words.begin(), words.end());
        qtest::Process run(tool);
        return run.finish();
    };
    const fs::path entry = home.config() / "autostart/dev.quillfen.Quillfen.desktop";
    auto got = settings({"get", "app.open-at-login"});
    EXPECT_EQ(got.out, "off\n") << got.err;
    EXPECT_EQ(settings({"set", "app.open-at-login", "on"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(qtest::readFile(entry).find("\nExec=\"" + std::string(QUILLFEN_BIN_DIR) + "/Quillfen\"\n"), std::string::npos)
        << qtest::readFile(entry);
    EXPECT_EQ(settings({"get", "app.open-at-login"}).out, "on\n");
    EXPECT_EQ(settings({"set", "app.open-at-login", "off"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(entry));
    got = settings({"get", "app.accessibility"});
    EXPECT_EQ(got.out, "not granted\n") << got.err;

    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

// Stand-ins for shells: live processes with their pipe pairs in the app's channel
// directory, which write edits, then all end at the moment the app is told to quit.
TEST_F(AppProgramTest, QuitsWhileAttachedShellsEnd) {
    qtest::Process app(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(app.pid()); }));
    const hub::ChannelDirectory directory(home.paths());
    struct Shell {
        std::unique_ptr<qtest::Process> process;
        platform::UniqueFd up;
        platform::UniqueFd down;
    };
    std::vector<Shell> shells;
    for (int i = 0; i < 6; ++i) {
        qtest::Process::Options sleeper;
        sleeper.argv = {"/bin/sleep", "300"};
        Shell shell{std::make_unique<qtest::Process>(sleeper), {}, {}};
        const auto pid = static_cast<std::int32_t>(shell.process->pid());
        for (auto direction : {hub::ChannelDirectory::Direction::up, hub::ChannelDirectory::Direction::down}) {
            const auto path = directory.pipePath(pid, direction);
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            (direction == hub::ChannelDirectory::Direction::up ? shell.up : shell.down) =
                platform::UniqueFd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        }
        shells.push_back(std::move(shell));
    }
    for (const auto& shell : shells) {
        ASSERT_TRUE(qtest::waitUntil([&] { return readsPipeOf(app.pid(), std::to_string(shell.process->pid())); }));
    }
    for (const auto& shell : shells) {
        std::string frames;
        for (int seq = 1; seq <= 20; ++seq) {
            frames += protocol::Frame{{"E", std::to_string(seq), "start", "main", "git ch", "", "0"}}.encode();
        }
        ASSERT_EQ(::write(shell.up.get(), frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    }
    for (auto& shell : shells) {
        shell.process->signal(SIGKILL);
    }
    app.signal(SIGTERM);
    ASSERT_TRUE(qtest::waitUntil([&] { return app.hasExited(); }, std::chrono::seconds(60))) << "the app hangs at quit";
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
}

} // namespace
} // namespace quillfen::app

namespace quillfen::app {
namespace {

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return trimmed(X11Session::current().run(args));
}

// The whole road: xterm running zsh with the integration, the app from the bundle, and
// keys typed as a person would.
TEST_F(AppProgramTest, APopupAtTheCaretOfAZshInXterm) {
    const auto tool = std::string(QUILLFEN_BIN_DIR) + "/quillfen";
    qtest::writeFile(home.home() / ".zshrc", "PS1='READY> '\nKEYTIMEOUT=1\n");
    {
        qtest::Process::Options install;
        install.argv = {tool, "install", "zsh"};
        qtest::Process installer(install);
        ASSERT_EQ(installer.finish().exitCode, 0);
    }
    // After the integration: the test reads the line through its own key, and learns the
    // shell's pid once it is at its prompt. The key is one byte: with KEYTIMEOUT=1 a
    // two-key sequence splits when the second key comes late on a busy machine.
    std::ofstream(home.home() / ".zshrc", std::ios::app)
        << "_test_dump() { print -rn -- \"$BUFFER\" > ~/buffer.txt }\nzle -N _test_dump\nbindkey '^T' _test_dump\n"
           "_test_ready() { print -rn -- $'\\e[H\\e[2J'; print -r -- $$ > ~/ready.txt }\nprecmd_functions+=(_test_ready)\n";

    qtest::Process app(options());
    ASSERT_TRUE(qtest::waitUntil([&] { return holdsLock(app.pid()); }));

    qtest::Process::Options terminal;
    // The text-area report the shell asks for is one of xterm's window operations.
    terminal.argv = {"/usr/bin/xterm", "-geometry", "80x24+40+40", "-fn", "fixed", "-xrm", "*allowWindowOps: true",
                     "-e", "/usr/bin/zsh", "-i"};
    terminal.environment = {{"DISPLAY", X11Session::current().display()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    qtest::Process xterm(terminal);
    std::string xtermId;
    ASSERT_TRUE(qtest::waitUntil([&] {
        xtermId = xdotool({"search", "--onlyvisible", "--pid", std::to_string(xterm.pid())});
        return !xtermId.empty();
    }));
    xtermId = xtermId.substr(0, xtermId.find('\n'));
    xdotool({"windowactivate", xtermId});
    ASSERT_TRUE(qtest::waitUntil([&] { return xdotool({"getwindowfocus"}) == xtermId; }));

    // The shell is at its prompt and the app reads its pipe.
    std::string shellPid;
    ASSERT_TRUE(qtest::waitUntil([&] {
        std::ifstream in(home.home() / "ready.txt");
        return std::getline(in, shellPid) && !shellPid.empty();
    }));
    ASSERT_TRUE(qtest::waitUntil([&] { return readsPipeOf(app.pid(), shellPid); }));

    // A fresh prompt, now that the app listens: the shell reports its grid with it. Every
    // prompt clears the screen, so it is always on the first row.
    auto newPrompt = [&] {
        for (int attempt = 0; attempt < 5; ++attempt) {
            fs::remove(home.home() / "ready.txt");
            xdotool({"key", "Return"});
            if (qtest::waitUntil([&] { return fs::exists(home.home() / "ready.txt"); }, std::chrono::seconds(6))) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(newPrompt());
    auto line = [&] {
        fs::remove(home.home() / "buffer.txt");
        xdotool({"key", "ctrl+t"});
        // The widget writes the file only when it runs.
        if (!qtest::waitUntil([&] { return fs::exists(home.home() / "buffer.txt"); })) {
            return std::string("(no answer)");
        }
        return qtest::readFile(home.home() / "buffer.txt");
    };
    // The line editor takes keys again once the prompt's grid exchange is over.
    ASSERT_EQ(line(), "");

    auto panelId = [&] {
        const auto found = xdotool({"search", "--onlyvisible", "--pid", std::to_string(app.pid())});
        return found.substr(0, found.find('\n'));
    };
    xdotool({"type", "--delay", "50", "git ch"});
    std::string panel;
    ASSERT_TRUE(qtest::waitUntil([&] {
        panel = panelId();
        return !panel.empty() && windowInfo(panel).viewable;
    })) << "no popup; the app said: " << (app.signal(SIGTERM), app.finish().err);
    // The caret cell from the grid xterm reports (80 x 24 cells of "fixed", 6 x 13, inside
    // a 2-pixel border) and the window's place: row 0, after "READY> git ch".
    const WindowInfo window = windowInfo(xtermId);
    const int cellWidth = (window.width - 4) / 80;
    const int cellHeight = (window.height - 4) / 24;
    const int caretX = window.x + 2 + 13 * cellWidth;
    const int caretBottom = window.y + 2 + cellHeight;
    // The popup's names start under the word being completed (2 cells to the left).
    ASSERT_TRUE(qtest::waitUntil([&] {
        const auto info = windowInfo(panel);
        return std::abs(info.y - (caretBottom + 2)) <= cellHeight &&
               std::abs(info.x + 36 + 2 * cellWidth - caretX) <= cellWidth;
    })) << windowInfo(panel).x << "," << windowInfo(panel).y << " caret " << caretX << "," << caretBottom;
    EXPECT_EQ(xdotool({"getwindowfocus"}), xtermId) << "the terminal keeps the focus";

    // A screenshot of the terminal with its popup.
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    fs::create_directories(QUILLFEN_ARTEFACTS);
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / "app-xterm-popup.png").string()), "PNG"));
    // Its rows are drawn: far more than the few colours of an empty or black window.
    const auto drawn = windowInfo(panel);
    std::set<QRgb> colours;
    for (int y = drawn.y; y < drawn.y + drawn.height; ++y) {
        for (int x = drawn.x; x < drawn.x + drawn.width; ++x) {
            colours.insert(shot.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 8u) << "the popup is not drawn";

    xdotool({"key", "Tab"});
    ASSERT_TRUE(qtest::waitUntil([&] { return !windowInfo(panel).viewable; }));
    EXPECT_EQ(line(), "git checkout");

    xdotool({"key", "ctrl+u"});
    xdotool({"type", "--delay", "50", "git ch"});
    ASSERT_TRUE(qtest::waitUntil([&] { return windowInfo(panelId()).viewable; }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(qtest::waitUntil([&] { return panelId().empty() || !windowInfo(panelId()).viewable; }));
    EXPECT_EQ(line(), "git ch");
    EXPECT_EQ(xdotool({"getwindowfocus"}), xtermId) << "the terminal keeps the focus";

    // A command run is learned; the quit writes it out.
    xdotool({"key", "ctrl+u"});
    xdotool({"type", "--delay", "50", "git --version"});
    ASSERT_TRUE(newPrompt());
    EXPECT_EQ(xdotool({"getwindowfocus"}), xtermId) << "the terminal keeps the focus";

    app.signal(SIGTERM);
    const auto outcome = app.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const auto usage = home.data() / "quillfen/usage.json";
    ASSERT_TRUE(fs::exists(usage));
    EXPECT_NE(qtest::readFile(usage).find("git"), std::string::npos) << qtest::readFile(usage);
    EXPECT_FALSE(holdsLock(app.pid()));
}

} // namespace
} // namespace quillfen::app
