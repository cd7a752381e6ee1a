// The update window on a real X server with a window manager: each stage as drawn, and
// the user's check against a loopback HTTPS feed ending with the bundle swapped in. Also
// the activation retry that windows of the app use when the window manager keeps the
// focus elsewhere.
#include "QuillfenApp/Activation.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateInstaller.hpp"
#include "QuillfenApp/StatusAndUpdates/UpdateWindow.hpp"
#include "QuillfenApp/tests/UpdateTestbed.hpp"
#include "QuillfenCaret/WindowActivation.hpp"
#include "testing/HttpsServer.hpp"
#include "testing/TestCa.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>
#include <mutex>

namespace quillfen::app {
namespace {

namespace fs = std::filesystem;
namespace qtest = quillfen::testing;
using namespace updatetest;
using Stage = UpdatePrompt::Stage;
using Outcome = Updater::Outcome;

bool pump(const std::function<bool()>& condition) {
    return qtest::waitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// Every item drawn in the window: a Repeater's items are only in the visual tree.
void walk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    visit(item);
    for (auto* child : item->childItems()) {
        walk(child, visit);
    }
}

QQuickItem* itemNamed(QQuickWindow& window, const QString& name) {
    QQuickItem* found = nullptr;
    walk(window.contentItem(), [&](QQuickItem* item) {
        if (!found && item->objectName() == name) {
            found = item;
        }
    });
    return found;
}

std::string textOf(QQuickWindow& window, const char* name) {
    auto* item = itemNamed(window, QString::fromUtf8(name));
    return item ? item->property("text").toString().toStdString() : "<none>";
}

// The buttons' titles, left to right, as drawn.
std::vector<std::string> buttonsOf(QQuickWindow& window) {
    std::vector<std::pair<double, std::string>> found;
    walk(window.contentItem(), [&](QQuickItem* item) {
        if (item->objectName().startsWith(QStringLiteral("updateButton")) && item->isVisible()) {
            found.emplace_back(item->mapToScene(QPointF(0, 0)).x(), item->property("text").toString().toStdString());
        }
    });
    std::sort(found.begin(), found.end());
    std::vector<std::string> titles;
    for (const auto& [x, title] : found) {
        titles.push_back(title);
    }
    return titles;
}

// Once the window manager has given the window the height of the stage it shows: a
// button of a taller stage is below the bottom edge before.
bool sized(QQuickWindow& window) {
    auto* body = itemNamed(window, QStringLiteral("updateBody"));
    return body && pump([&] { return window.height() == qRound(body->implicitHeight()) + 40; });
}

void click(QQuickWindow& window, UpdatePrompt::Answer answer) {
    const auto name = "updateButton" + std::to_string(static_cast<int>(answer));
    ASSERT_TRUE(sized(window)) << name;
    auto* item = itemNamed(window, QString::fromStdString(name));
    ASSERT_TRUE(item) << name;
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void keep(QQuickWindow& window, const std::string& name) {
    EXPECT_TRUE(sized(window)) << name;
    fs::create_directories(QUILLFEN_ARTEFACTS);
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull()) << name;
    EXPECT_TRUE(shot.save(QString::fromStdString((fs::path(QUILLFEN_ARTEFACTS) / name).string()), "PNG")) << name;
}

// Whether the window manager made the window the active one.
bool activeOnX(QWindow& window) {
    static auto activation = caret::WindowActivation::x11();
    return activation && activation->isActive(static_cast<std::uint32_t>(window.winId()));
}

// The user's check against a loopback HTTPS feed: the window offers the update, and
// "Install Update" downloads it, checks its signature and swaps the bundle in.
void installFromTheFeed() {
    qtest::TempHome home;
    qtest::TestCa ca{home.tmp() / "ca"};
    qtest::HttpsServer server{ca};
    SigningKey key;
    const fs::path apps = home.home() / "Applications";
    const fs::path bundle = apps / "Quillfen.app";
    makeBundle(bundle, "1.0");
    const std::string archive = packedBundle(home.tmp() / "build", "2.0");
    server.serve("/Quillfen-2.0.tar.gz", qtest::Reply::ok(archive));
    server.serve("/appcast.xml", qtest::Reply::ok(appcast(item("2.0", server.base() + "/Quillfen-2.0.tar.gz", archive.size(),
                                                                key.sign(archive), "2.0", "<p>Faster <b>popups</b>.</p>"))));
    const UpdateConfig config{.feedURL = server.base() + "/appcast.xml", .publicKey = key.publicKey(), .caFile = ca.caFile().string()};
    const fs::path temporary = home.tmp() / "work";
    fs::create_directories(temporary);
    auto updater = makeBundleUpdater(config, bundle, "1.0", temporary,
                                     platform::Defaults("dev.quillfen.Quillfen", home.tmp() / "defaults"));
    UpdateWindow window(*updater, "1.0");

    updater->checkForUpdates();
    ASSERT_TRUE(pump([&] { return window.shown().has_value(); }));
    QQuickWindow& drawn = *window.window();
    ASSERT_TRUE(pump([&] { return drawn.isExposed(); }));
    EXPECT_EQ(window.shown()->stage, Stage::available);
    EXPECT_EQ(textOf(drawn, "updateTitle"), "Quillfen 2.0 is available");
    EXPECT_EQ(textOf(drawn, "updateNotesText"), "Faster popups.");
    EXPECT_EQ(server.count("/Quillfen-2.0.tar.gz"), 0u) << "nothing is downloaded before the user says so";
    EXPECT_EQ(qtest::readFile(bundle / "Contents/MacOS/marker"), "1.0\n");

    ASSERT_NO_FATAL_FAILURE(click(drawn, UpdatePrompt::Answer::install));
    ASSERT_TRUE(pump([&] { return window.shown() && window.shown()->stage != Stage::installing; }));
    EXPECT_EQ(window.shown()->stage, Stage::installed) << window.shown()->error;
    EXPECT_EQ(textOf(drawn, "updateTitle"), "Quillfen 2.0 is installed");
    EXPECT_EQ(qtest::readFile(bundle / "Contents/MacOS/marker"), "2.0\n") << "the new bundle is in place";
    EXPECT_EQ(server.count("/Quillfen-2.0.tar.gz"), 1u);
    // Nothing left beside the bundle or in the work folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(apps), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(temporary));
}

// One program start for both: each stage as drawn, then the whole road from the feed.
TEST(UpdateWindowView, EachStageAsDrawnAndTheUsersCheckInstallsFromTheFeed) {
    std::mutex gate;
    Outcome next;
    std::optional<std::string> installError;
    Updater updater(
        [&](std::stop_token) {
            std::lock_guard lock(gate);
            return next;
        },
        [&](const UpdateItem&, std::stop_token) {
            std::lock_guard lock(gate);
            if (installError) {
                throw UpdateError(UpdateError::Kind::install, *installError);
            }
        });
    // Outlives the test's frame: a showing's activation ends 0.3 s after it.
    auto activations = std::make_shared<std::vector<Activation>>();
    UpdateWindow window(updater, "1.4", [activations](QQuickWindow& shown) {
        ensureActivated(shown, [activations](Activation a) { activations->push_back(a); });
    });
    const UpdateItem two{"200", "2.0", "https://h/u.tar.gz", 1, "s",
                         "Faster popups: the list opens before the second key.\nFewer bugs in the settings window."};
    auto check = [&](Outcome outcome) {
        {
            std::lock_guard lock(gate);
            next = std::move(outcome);
        }
        updater.checkForUpdates();
        EXPECT_TRUE(pump([&] { return !updater.busy() && window.shown(); }));
    };

    check(Outcome{.update = two});
    ASSERT_TRUE(window.window());
    QQuickWindow& drawn = *window.window();
    ASSERT_TRUE(pump([&] { return drawn.isExposed(); }));
    EXPECT_EQ(drawn.title(), "Software Update");
    EXPECT_EQ(textOf(drawn, "updateTitle"), "Quillfen 2.0 is available");
    EXPECT_EQ(textOf(drawn, "updateMessage"), "You have 1.4. Install the new version now?");
    EXPECT_EQ(textOf(drawn, "updateNotesText"), two.notes);
    EXPECT_TRUE(itemNamed(drawn, "updateNotes")->isVisible());
    EXPECT_EQ(buttonsOf(drawn), (std::vector<std::string>{"Skip This Version", "Remind Me Later", "Install Update"}));
    EXPECT_TRUE(pump([&] { return activations->size() == 1; }));
    EXPECT_NE(activations->front(), Activation::turnedDown);
    EXPECT_TRUE(activeOnX(drawn)) << "the window is in front, with the focus";
    ASSERT_NO_FATAL_FAILURE(keep(drawn, "update-window-available.png"));
    // Remind Me Later closes it and changes nothing.
    ASSERT_NO_FATAL_FAILURE(click(drawn, UpdatePrompt::Answer::later));
    EXPECT_TRUE(pump([&] { return !window.shown(); }));
    EXPECT_EQ(updater.skippedVersion(), std::nullopt);

    struct Case {
        const char* name;
        Outcome outcome;
        const char* title;
        const char* message;
    };
    for (const auto& c : std::vector<Case>{
             {"up-to-date", Outcome{}, "Quillfen is up to date", "Quillfen 1.4 is the newest version."},
             {"check-failed", Outcome{.error = "Quillfen could not read the list of updates."},
              "Quillfen could not check for updates", "Quillfen could not read the list of updates."}}) {
        check(c.outcome);
        EXPECT_EQ(textOf(drawn, "updateTitle"), c.title) << c.name;
        EXPECT_EQ(textOf(drawn, "updateMessage"), c.message) << c.name;
        EXPECT_FALSE(itemNamed(drawn, "updateNotes")->isVisible()) << c.name;
        EXPECT_EQ(buttonsOf(drawn), std::vector<std::string>{"OK"}) << c.name;
        ASSERT_NO_FATAL_FAILURE(keep(drawn, std::string("update-window-") + c.name + ".png"));
        // Escape closes it: a key goes to the window with the focus, which the window
        // manager hands over some time after the window shows.
        ASSERT_TRUE(pump([&] { return QGuiApplication::focusWindow() == &drawn; })) << c.name;
        QTest::keyClick(&drawn, Qt::Key_Escape);
        EXPECT_TRUE(pump([&] { return !window.shown(); })) << c.name;
    }

    // Installing: no answers until it ends; then its failure, or that it is in place.
    for (const auto& failure : {std::optional<std::string>("Quillfen could not unpack the update."),
                                std::optional<std::string>()}) {
        check(Outcome{.update = two});
        std::unique_lock hold(gate);
        installError = failure;
        ASSERT_NO_FATAL_FAILURE(click(drawn, UpdatePrompt::Answer::install));
        ASSERT_TRUE(pump([&] { return window.shown() && window.shown()->stage == Stage::installing; }));
        EXPECT_EQ(textOf(drawn, "updateTitle"), "Installing Quillfen 2.0…");
        EXPECT_TRUE(buttonsOf(drawn).empty());
        EXPECT_TRUE(itemNamed(drawn, "updateWorking")->isVisible());
        if (failure) {
            // Drawn once, while the install is held.
            ASSERT_TRUE(pump([&] { return QGuiApplication::focusWindow() == &drawn; }));
            QTest::keyClick(&drawn, Qt::Key_Escape);
            EXPECT_TRUE(window.shown()) << "Escape does not stop an install";
            ASSERT_NO_FATAL_FAILURE(keep(drawn, "update-window-installing.png"));
        }
        hold.unlock();
        ASSERT_TRUE(pump([&] { return window.shown() && window.shown()->stage != Stage::installing; }));
        EXPECT_EQ(textOf(drawn, "updateTitle"), failure ? "Quillfen could not install the update" : "Quillfen 2.0 is installed");
        EXPECT_EQ(textOf(drawn, "updateMessage"),
                  failure ? *failure
                          : std::string("It starts the next time Quillfen opens: quit Quillfen and open it again to use it now."));
        EXPECT_EQ(buttonsOf(drawn), std::vector<std::string>{"OK"});
        ASSERT_NO_FATAL_FAILURE(
            keep(drawn, failure ? "update-window-install-failed.png" : "update-window-installed.png"));
        ASSERT_NO_FATAL_FAILURE(click(drawn, UpdatePrompt::Answer::ok));
        EXPECT_TRUE(pump([&] { return !window.shown(); }));
    }

    ASSERT_NO_FATAL_FAILURE(installFromTheFeed());
}

// The retry the app's windows use: a window already in front is left alone, one the
// window manager left behind another is asked once more.
TEST(Activation, AWindowTheWindowManagerLeftBehindIsAskedAgain) {
    // Two windows of the app: the second takes the focus, as another program would.
    QWindow first;
    QWindow second;
    first.setGeometry(40, 40, 200, 120);
    second.setGeometry(300, 40, 200, 120);
    // Asked once it is on screen: a window manager ignores a request for a window it has
    // not mapped yet.
    first.show();
    ASSERT_TRUE(pump([&] { return first.isExposed(); }));
    first.requestActivate();
    ASSERT_TRUE(pump([&] { return activeOnX(first); }));
    std::vector<Activation> outcomes;
    ensureActivated(first, [&](Activation a) { outcomes.push_back(a); });
    ASSERT_TRUE(pump([&] { return outcomes.size() == 1; }));
    EXPECT_EQ(outcomes[0], Activation::active) << "in front by itself: not asked again";

    second.show();
    ASSERT_TRUE(pump([&] { return second.isExposed(); }));
    second.requestActivate();
    ASSERT_TRUE(pump([&] { return activeOnX(second); }));
    // The first window's own request was turned down (it made none here): asked again,
    // it comes to the front.
    ensureActivated(first, [&](Activation a) { outcomes.push_back(a); });
    ASSERT_TRUE(pump([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes[1], Activation::askedAgain);
    EXPECT_TRUE(activeOnX(first));
    EXPECT_TRUE(pump([&] { return first.isActive(); })) << "and Qt hears of the focus";

    // A window that is gone: nothing to ask.
    auto gone = std::make_unique<QWindow>();
    gone->show();
    ensureActivated(*gone, [&](Activation a) { outcomes.push_back(a); });
    gone.reset();
    ASSERT_TRUE(pump([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2], Activation::unavailable);
}

} // namespace
} // namespace quillfen::app
