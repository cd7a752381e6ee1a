// The settings window's Runtimes section on a private X server with a window manager,
// over the one runtimes model the app keeps, driving the installer's test build against a
// loopback HTTPS download site: install from the releases card, make it the default,
// remove it; replace a real nvm folder of the home with the replace sheet.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/MainExecutor.hpp"
#include "QuillfenApp/RuntimesPane/RuntimesPaneController.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenRuntimes/RuntimesModel/tests/e2e/NodeMirror.hpp"
#include "QuillfenApp/XcodeSignIn/XcodeSignIn.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "platform/SecretStore.hpp"
#include "testing/DbusSession.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/Process.hpp"
#include "testing/TempHome.hpp"
#include "ViewTesting.hpp"

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using runtimesclient::RuntimesModel;
using runtimesclient::RuntimeTool;

class RuntimesSection : public ::testing::Test {
protected:
    qtest::TempHome home;
    runtimesclient::testkit::NodeMirror mirror{home.root() / "mirror"};
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "quillfen/defaults"};
    MainExecutor main;
    std::unique_ptr<RuntimesModel> model;
    std::unique_ptr<kit::AppLook> look;
    std::unique_ptr<settingswindow::SettingsWindow> window;

    std::string testbed() const { return std::string(QUILLFEN_BIN_DIR) + "/quillfen-runtimes-testbed"; }

    void SetUp() override {
        kit::KitEnvironment::setAnimationsOffByDefault(true);
        home.setEnv("QUILLFEN_TESTBED_CONFIG", mirror.settings().string());
        home.setEnv("QUILLFEN_RUNTIMES", mirror.store().string());
        home.setEnv("GITHUB_TOKEN", std::nullopt);
        home.setEnv("QUILLFEN_RUNTIMES_BIN_NAME", std::nullopt);
        const auto paths = platform::UserPaths::current();
        model = std::make_unique<RuntimesModel>(runtimesclient::RuntimesHelper(testbed(), paths), main, paths);
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        window = std::make_unique<settingswindow::SettingsWindow>(settingswindow::SettingsWindow::Inputs{
            .look = *look, .defaults = defaults, .desktopDark = false, .runtimes = model.get()});
        window->window().resize(1100, 1300);
    }
    void TearDown() override {
        window.reset();
        model.reset();
    }

    QQuickItem* find(const QString& name) const { return findIn(window->window().contentItem(), name); }
    static QQuickItem* findIn(QQuickItem* item, const QString& name) { return ui::viewtest::findInTree(item, name); }
    bool shown(const QString& name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }
    // Nothing the model runs is about to remake the rows: a click lands on the row it aims at.
    bool idle() const {
        return !model->refreshes().running() && !model->detections().running() &&
               !(model->remote->contains(RuntimeTool::node) && model->remote->at(RuntimeTool::node).isLoading());
    }
    void waitFor(const std::function<bool()>& condition, int ms = 60000) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return condition(); }, ms));
    }
    // The item named `name` in the row named `row`, or null while there is none: a row the
    // model just changed is remade, and is missing for a moment.
    QQuickItem* inRow(const QString& row, const QString& name) const { return findIn(find(row), name); }
    bool shownInRow(const QString& row, const QString& name) const {
        auto* item = inRow(row, name);
        return item && item->isVisible();
    }
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_NO_FATAL_FAILURE(click([item = QPointer<QQuickItem>(item)] { return item.data(); }));
    }
    void click(const QString& row, const QString& name) {
        ASSERT_NO_FATAL_FAILURE(click([=, this] { return inRow(row, name); }));
    }
    // Rows place their items when a frame is made, and a row the model just changed is
    // remade and moves its buttons: the click waits until the item is there, under the
    // pointer, and two frames agree where it is.
    void click(const std::function<QQuickItem*()>& target) {
        const auto nextFrame = [&] {
            QSignalSpy drawn(&window->window(), &QQuickWindow::frameSwapped);
            window->window().update();
            drawn.wait(2000);
        };
        QQuickItem* item = nullptr;
        std::optional<QPoint> at;
        bool settled = false;
        for (int i = 0; i < 40 && !settled; ++i) {
            nextFrame();
            item = target();
            if (!item || !item->isVisible() || !item->isEnabled()) {
                at.reset();
                continue;
            }
            // Inside the replace sheet, its own scroller; else the settings page.
            ui::viewtest::scrollIntoView(ui::viewtest::enclosingNamed(item, "sheetScroll", find("page")), item);
            const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
            settled = at == middle;
            at = middle;
            // The pointer rests on it first: what hovering opens (a tooltip) opens before
            // the press, not between the press and the release.
            QTest::mouseMove(&window->window(), middle);
        }
        ASSERT_TRUE(settled) << (item ? item->objectName().toStdString() + " is not shown and enabled in one place"
                                      : std::string("the item is not there"));
        QTest::mouseClick(&window->window(), Qt::LeftButton, {}, *at);
        QCoreApplication::processEvents();
    }
    void shot(const std::string& name) {
        QCoreApplication::processEvents();
        fs::create_directories(QUILLFEN_ARTEFACTS);
        EXPECT_TRUE(window->window().grabWindow().save(QString::fromStdString(std::string(QUILLFEN_ARTEFACTS "/") + name)));
    }
    std::string current() const {
        qtest::Process::Options options;
        options.argv = {testbed(), "current"};
        options.workingDirectory = home.home();
        auto outcome = qtest::Process(options).finish();
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return outcome.out;
    }
};

TEST_F(RuntimesSection, InstallsFromTheReleasesCardSetsTheDefaultAndRemovesWithConfirmation) {
    // Eight MiB arrive as about thirty progress lines.
    const std::string archive = mirror.makeArchive(8u << 20);
    mirror.publish(archive, archive);
    window->open(settingswindow::SettingsSection::runtimes);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shown("releaseRow-22.11.0") && *model->loaded && idle(); }));
    EXPECT_EQ(find("runtimesPill")->property("title").toString(), "Nothing installed");
    EXPECT_EQ(find("defaultLine")->property("text").toString(), "Not installed");
    shot("runtimes-e2e-releases.png");

    // The progress shows while the download runs, then the row appears.
    ASSERT_NO_FATAL_FAILURE(click("releaseRow-22.11.0", "installButton"));
    std::set<int> percentages;
    bool shotTaken = false;
    ASSERT_NO_FATAL_FAILURE(waitFor([&] {
        if (shown("installProgress")) {
            percentages.insert(qRound(find("installProgress")->property("fraction").toDouble() * 100));
            if (!shotTaken && percentages.size() >= 2) {
                shot("runtimes-e2e-installing.png");
                shotTaken = true;
            }
        }
        return shown("versionRow-22.11.0") && model->installs->empty();
    }));
    // The install's refresh and the releases' reload remake the rows: the clicks below
    // come once they are done.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->remote->contains(RuntimeTool::node) && idle(); }));
    EXPECT_GE(percentages.size(), 2u);
    EXPECT_TRUE(model->errors->empty());
    EXPECT_FALSE(shown("installProgress"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shownInRow("releaseRow-22.11.0", "installedLabel"); }));
    const auto ltsTag = [&] {
        auto* row = find("versionRow-22.11.0");
        return row ? row->findChild<QQuickItem*>("ltsTag") : nullptr;
    };
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return ltsTag() != nullptr && idle(); }));
    EXPECT_EQ(ltsTag()->property("text").toString(), "LTS Jod");

    // Made the default, as the installer itself then says.
    ASSERT_NO_FATAL_FAILURE(click("versionRow-22.11.0", "defaultButton"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shownInRow("versionRow-22.11.0", "defaultTag") && idle(); }));
    EXPECT_EQ(find("defaultLine")->property("text").toString(), "1 version · default 22.11.0");
    // The installer's own view of the home folder: node asks for 22.11.0 and has it.
    const std::string pinned = current();
    EXPECT_NE(pinned.find("node 22.11.0  "), std::string::npos) << pinned;
    EXPECT_EQ(pinned.find("not installed"), std::string::npos) << pinned;
    shot("runtimes-e2e-default.png");

    // Removed after the confirmation.
    ASSERT_NO_FATAL_FAILURE(click("versionRow-22.11.0", "removeButton"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shown("confirmRemove"); }));
    shot("runtimes-e2e-confirm.png");
    ASSERT_NO_FATAL_FAILURE(click(find("confirmRemove")));
    // The rows are remade as the removal runs: the card goes once no version is left.
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return !shown("versionsCard") && !model->isWorking(RuntimeTool::node, "22.11.0"); }));
    EXPECT_FALSE(shown("versionRow-22.11.0"));
    EXPECT_FALSE(fs::exists(mirror.store() / "node/22.11.0"));
    EXPECT_EQ(find("defaultLine")->property("text").toString(), "Not installed");
    const std::string after = current();
    EXPECT_TRUE(after.find("22.11.0") == std::string::npos || after.find("not installed") != std::string::npos) << after;
}

// nvm as people have it: its folder with one Node.js, its default alias and its two lines
// in .zshrc. The sheet installs that version from the loopback site, makes it the default
// and turns the lines off with a backup; "Turn shell lines back on" gives the file back
// byte for byte. Replaced again with "Also remove", nvm's folder goes to the Trash.
TEST_F(RuntimesSection, TheReplaceSheetTurnsNvmsLinesOffAndBackOnAndMovesItToTheTrash) {
    const fs::path h = home.home();
    home.setEnv("NVM_DIR", std::nullopt);
    fs::create_directories(h / ".nvm/versions/node/v22.11.0/bin");
    fs::create_directories(h / ".nvm/alias");
    qtest::writeFile(h / ".nvm/alias/default", "22.11.0\n");
    qtest::writeFile(h / ".nvm/nvm.sh", "# nvm\n");
    const std::string zshrc = "# mine\nexport NVM_DIR=\"$HOME/.nvm\"\n"
                              "[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\nalias ll='ls -l'\n";
    qtest::writeFile(h / ".zshrc", zshrc);
    const std::string archive = mirror.makeArchive(1u << 20);
    mirror.publish(archive, archive);
    defaults.set(settings::DefaultsKey::runtimesTab, "managers");
    window->open(settingswindow::SettingsSection::runtimes);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
    auto phase = [&] {
        auto* pane = window->root()->property("runtimes").value<runtimespane::RuntimesPaneController*>();
        auto* sheet = pane ? pane->replacement() : nullptr;
        return sheet ? sheet->phase() : QString();
    };
    auto backups = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(h)) {
            if (entry.path().filename().string().starts_with(".zshrc.quillfen-backup-")) {
                found.push_back(entry.path());
            }
        }
        return found;
    };

    // Replaced, with nvm kept.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shown("managerRow-nvm") && idle(); }));
    ASSERT_NO_FATAL_FAILURE(click("managerRow-nvm", "replaceButton"));
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return shown("sheetPrimary") && find("sheetPrimary")->isEnabled() && find("rcEdit-~/.zshrc"); }));
    EXPECT_EQ(find("sheetPrimary")->property("text").toString(), "Install and Replace nvm");
    shot("runtimes-e2e-replace-review.png");
    ASSERT_NO_FATAL_FAILURE(click(find("sheetPrimary")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return phase() == "done" || phase() == "stopped"; }));
    ASSERT_EQ(phase(), "done") << (shown("stopFailure") ? find("stopFailure")->property("detail").toString().toStdString() : "");
    EXPECT_TRUE(fs::is_directory(mirror.store() / "node/22.11.0"));
    EXPECT_NE(current().find("node 22.11.0  "), std::string::npos);
    const std::string off = qtest::readFile(h / ".zshrc");
    EXPECT_NE(off.find("#quillfen-off# export NVM_DIR"), std::string::npos) << off;
    EXPECT_NE(off.find("#quillfen-off# [ -s"), std::string::npos) << off;
    auto made = backups();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(qtest::readFile(made[0]), zshrc);
    EXPECT_TRUE(fs::is_directory(h / ".nvm"));
    shot("runtimes-e2e-replace-done.png");
    ASSERT_NO_FATAL_FAILURE(click(find("restoreButton")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shown("restoredLine"); }));
    EXPECT_EQ(qtest::readFile(h / ".zshrc"), zshrc);
    shot("runtimes-e2e-replace-restored.png");
    ASSERT_NO_FATAL_FAILURE(click(find("sheetDone")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !shown("sheetHeader"); }));

    // Replaced again, removing nvm: its folder goes to the freedesktop Trash.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shown("managerRow-nvm") && idle(); }));
    ASSERT_NO_FATAL_FAILURE(click("managerRow-nvm", "replaceButton"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return shown("sheetPrimary") && find("sheetPrimary")->isEnabled(); }));
    EXPECT_EQ(find("sheetPrimary")->property("text").toString(), "Replace nvm");
    ASSERT_NO_FATAL_FAILURE(click(find("alsoRemove")));
    ASSERT_NO_FATAL_FAILURE(click(find("sheetPrimary")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return phase() == "done" || phase() == "stopped"; }));
    ASSERT_EQ(phase(), "done");
    EXPECT_EQ(findIn(find("sheetHeader"), "headerTitle")->property("text").toString(), "nvm is replaced and removed");
    EXPECT_FALSE(fs::exists(h / ".nvm"));
    EXPECT_TRUE(fs::is_directory(home.data() / "Trash/files/.nvm/versions/node/v22.11.0"));
    EXPECT_NE(qtest::readFile(h / ".zshrc").find("#quillfen-off# export NVM_DIR"), std::string::npos);
    // One backup of each text a change found: the two turnings off found the original
    // (kept once), the turning back on found the lines off.
    made = backups();
    ASSERT_EQ(made.size(), 2u);
    std::size_t originals = 0;
    for (const auto& backup : made) {
        const std::string text = qtest::readFile(backup);
        originals += text == zshrc ? 1 : 0;
        EXPECT_TRUE(text == zshrc || text == off) << backup;
    }
    EXPECT_EQ(originals, 1u);
    shot("runtimes-e2e-replace-removed.png");
    // Done at once, while the run still reloads the model: nvm leaves the model and
    // the tab all the same, which then has nothing left to list.
    ASSERT_NO_FATAL_FAILURE(click(find("sheetDone")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !shown("sheetHeader"); }, 10000));
    ASSERT_NO_FATAL_FAILURE(waitFor(
        [&] {
            return std::none_of(model->managers->begin(), model->managers->end(),
                                [](const auto& install) { return install.manager == migration::LegacyManager::nvm; });
        },
        10000));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !shown("managerRow-nvm") && shown("noManagers"); }, 10000));
    shot("runtimes-e2e-replace-managers-after.png");
}

// The Apple sign-in against a loopback page standing for Apple's account area, trusted the
// way the web engine trusts certificates (an NSS database in the home): the session cookie
// it sets goes through the installer's test build into gnome-keyring on a private bus,
// and its value shows up nowhere else: not in the home, not in anything this process or
// the installer printed.
TEST_F(RuntimesSection, SignInKeepsTheSessionInTheSecretServiceAndNowhereElse) {
    const std::string secret = "Kq9" + std::to_string(::getpid()) + "SessionValue";
    qtest::TestCa ca{home.root() / "site-ca"};
    qtest::HttpsServer site{ca};
    qtest::Reply account = qtest::Reply::ok("<!doctype html><h1>Account</h1>");
    account.contentType = "text/html";
    account.headers = {{"Set-Cookie", "myacinfo=" + secret + "; Path=/; Secure; HttpOnly"},
                       {"Set-Cookie", "dslang=GB-EN; Path=/; Secure"}};
    qtest::Reply signin = qtest::Reply::ok("<!doctype html><h1>Sign in with your Apple Account</h1><input>");
    signin.contentType = "text/html";
    site.script("/account/", {qtest::Reply::redirect("/signin"), account});
    site.serve("/signin", signin);
    const fs::path nss = home.home() / ".pki/nssdb";
    fs::create_directories(nss);
    auto run = [](std::vector<std::string> argv, const std::string& shell = "") {
        qtest::Process::Options options;
        options.argv = shell.empty() ? std::move(argv) : std::vector<std::string>{"/bin/sh", "-c", shell};
        return qtest::Process(options).finish();
    };
    ASSERT_EQ(run({"/usr/bin/certutil", "-N", "-d", "sql:" + nss.string(), "--empty-password"}).exitCode, 0);
    ASSERT_EQ(run({"/usr/bin/certutil", "-A", "-d", "sql:" + nss.string(), "-t", "C,,", "-n", "site", "-i",
                   ca.caFile().string()})
                  .exitCode,
              0);
    // The Secret Service: gnome-keyring on a bus of this test, its login keyring unlocked.
    qtest::DbusSession bus;
    ASSERT_EQ(run({}, "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1").exitCode, 0);

    // Everything this process and its children print from here on is kept to be searched.
    const fs::path printed = home.root() / "printed.txt";
    std::fflush(nullptr);
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    const int sink = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(sink, 1);
    ::dup2(sink, 2);
    ::close(sink);

    window.reset();
    defaults.set(settings::DefaultsKey::runtimesLanguage, "xcode");
    window = std::make_unique<settingswindow::SettingsWindow>(settingswindow::SettingsWindow::Inputs{
        .look = *look,
        .defaults = defaults,
        .desktopDark = false,
        .runtimes = model.get(),
        .offerSignIn = [&](QQmlEngine& engine, runtimespane::RuntimesPaneController& runtimes) {
            xcodesignin::XcodeSignIn::offer(engine, runtimes,
                                            {.domain = "127.0.0.1",
                                             .developerHost = "127.0.0.1",
                                             .accountPage = site.base() + "/account/"},
                                            [](const QUrl&) {}, qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
        }});
    window->window().resize(1100, 900);
    window->open(settingswindow::SettingsSection::runtimes);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->appleSignedIn->has_value() && shown("signIn"); }));
    EXPECT_FALSE(model->appleSignedIn->value());
    ASSERT_NO_FATAL_FAILURE(click(find("signIn")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] {
        auto* status = find("statusLine");
        return status && status->property("text").toString().startsWith("Sign in with your Apple Account");
    }));
    EXPECT_NE(find("addressText")->property("text").toString().indexOf("/signin"), -1);
    shot("runtimes-e2e-sign-in.png");

    // Signing in lands on the account area, which sets the session.
    QMetaObject::invokeMethod(find("signInWebView"), "runJavaScript", Q_ARG(QString, QStringLiteral("location.href = '/account/'")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !*model->signingIn; }));
    EXPECT_EQ(model->appleSessionError->value_or(""), "");
    EXPECT_TRUE(model->appleSignedIn->value_or(false));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("signInHeader") == nullptr && shown("signOut"); }));
    shot("runtimes-e2e-signed-in.png");
    const auto kept = platform::SecretStore::system().read({"dev.quillfen.apple-developer-session", "default"});

    window.reset();
    std::fflush(nullptr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);

    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, "myacinfo=" + secret + "; dslang=GB-EN");
    EXPECT_EQ(site.count("/account/"), 2u);
    const std::string output = qtest::readFile(printed);
    if (HasFailure()) {
        std::fprintf(stderr, "printed while signing in:\n%s\n", output.c_str());
    }
    EXPECT_EQ(output.find(secret), std::string::npos) << "printed by this process or its children";
    // The keyring's own file holds it encrypted.
    for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            EXPECT_EQ(qtest::readFile(entry.path()).find(secret), std::string::npos) << entry.path();
        }
    }
}

} // namespace
} // namespace quillfen::app
