/*
 * Drives the real settings window, opened on its Runtimes section, and checks what it shows
 * against a fake installer. The fixture sets the installer's answers in a temporary home; `make`
 * then builds the model, the look and the window over them, and the tests press, type and read
 * items by object name. Clicks go through the pane to the model and on to the fake, whose recorded
 * calls are counted. State that is hard to reach is set straight on the model. Answers needed by
 * the first load must be in place before `make`, and the window must go before the model.
 */
#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <source_location>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/RuntimesPane/ReplaceSheetController.hpp"
#include "QuillfenApp/RuntimesPane/RuntimesPaneController.hpp"
#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsController.hpp"
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"
#include "QuillfenRuntimes/tests/FakeInstaller.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "privileged-client/tests/HelperFakes.hpp"
#include "testing/TempHome.hpp"
#include "ViewTesting.hpp"

namespace settings = quillfen::settings;
namespace platform = quillfen::platform;
namespace kit = quillfen::kit;
namespace migration = quillfen::migration;
using namespace quillfen::runtimesclient;
using quillfen::settingswindow::SettingsSection;
using quillfen::settingswindow::SettingsWindow;
using json = nlohmann::json;
namespace viewtest = quillfen::ui::viewtest;

namespace {

// The model's main actor is the Qt main thread, as in the app.
class QtMain : public platform::Executor {
public:
    // Queues the task as an event on `context_`, so it runs on a later pass of the event loop and
    // not inside the call to `post`. The model's results therefore reach the views only while a
    // test processes events, as `settle` and `waitFor` do.
    void post(std::function<void()> task) override {
        QMetaObject::invokeMethod(&context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
    }

private:
    // Lives in the thread that made this executor, which decides where the tasks run. Qt drops
    // calls still queued for an object when it is destroyed, so a task left over at the end of a
    // test does not run.
    QObject context_;
};

// Lets the window catch up with what just happened. Call it after a change made straight on the
// model and before reading items; the helpers that click, type or wait end with it already.
void settle() {
    // Several passes, because handling one event may queue another: a model task changes a
    // property, and what follows from it may be posted again.
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
    }
    // A section's page fills in between frames.
    if (SettingsWindow::makingParts()) {
        // Up to 20 seconds. The check is not fatal, so a part that never comes is reported and the
        // test still goes on to its own checks.
        EXPECT_TRUE(QTest::qWaitFor([] { return !SettingsWindow::makingParts(); }, 20000)) << "a part was never made";
        // The finished parts may have queued events of their own, so the passes are run once more.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
        }
    }
}

// One entry of the installer's `list` answer. The folder is derived from the version alone:
// "20.18.1" gives /opt/store/node/20.18.1, and the Go and Xcode entries get a node folder too,
// which matters only to a test that reads the path. Left out, `aliases` and `verified` become
// empty arrays.
json installed(const std::string& version, bool isDefault, std::vector<std::string> aliases = {},
               std::vector<std::string> verified = {}) {
    return {{"version", version}, {"path", "/opt/store/node/" + version}, {"default", isDefault},
            {"aliases", aliases}, {"verified", verified}};
}

// As the installer answers: oldest first (the model shows them newest first).
json releases(int count) {
    // For a count of 40 the loop makes 20.1.0 to 20.38.0, and two fixed releases bring the total
    // to 40. A count below 2 still gives the two fixed ones.
    json list = json::array();
    for (int i = 1; i <= count - 2; ++i) {
        list.push_back({{"version", "20." + std::to_string(i) + ".0"}, {"prerelease", false}, {"aliases", {"lts-iron"}}});
    }
    // The release the tests look for by name: it is also in the fixture's installed list, and the
    // alias "lts-jod" is found on no other release, so a filter for "jod" has one match.
    list.push_back({{"version", "22.11.0"}, {"prerelease", false}, {"aliases", {"lts", "lts-jod"}}, {"date", "2024-10-29"}});
    // The newest release, without aliases and not installed at the start, so its row offers the
    // install button.
    list.push_back({{"version", "23.3.0"}, {"prerelease", false}, {"aliases", json::array()}, {"date", "2024-11-20"}});
    return list;
}

// The members are declared in the order they depend on each other: the fake and the defaults take
// their paths from the temporary home, and the model uses the executor, so both home and executor
// outlive the model.
class Pane : public ::testing::Test {
protected:
    quillfen::testing::TempHome home;
    testkit::FakeInstaller fake{home.root() / "fake"};
    platform::Defaults defaults{"dev.quillfen.Quillfen", home.config() / "quillfen/defaults"};
    QtMain main;
    std::unique_ptr<RuntimesModel> model;
    std::unique_ptr<kit::AppLook> look;
    std::unique_ptr<SettingsWindow> window;

    // The stock answers. A test that needs others calls `fake.answer` again before `make`, which
    // starts the first load.
    void SetUp() override {
        kit::KitEnvironment::setAnimationsOffByDefault(true);
        // Two Node.js versions and one Go version, which is where the pill's "3 versions" comes
        // from. Only 22.11.0 has verification lines, so the two Node.js rows show both cases of
        // the shield and of the unfolded checks.
        fake.answer("list", json{{"node", {installed("22.11.0", true, {"lts", "lts-jod"},
                                                     {"The release's signature is from the Node.js release team.",
                                                      "The archive matches its published SHA-256 sum."}),
                                           installed("20.18.1", false, {"lts-iron"})}},
                                 {"go", {installed("1.23.4", true)}}}
                                .dump());
        // An empty list means that no folder asks for a version, so no pin warning shows unless a
        // test answers otherwise.
        fake.answer("current", "[]");
        // Set for the command without a tool, so the same forty releases serve whichever language
        // a test opens.
        fake.answer("list-remote", releases(40).dump());
    }
    // The window's pane holds a reference to the model and has to be gone before it. The look
    // needs no line here: it is declared before the window and outlives it.
    void TearDown() override {
        window.reset();
        model.reset();
    }

    // Waits for the first load and, on the Languages tab, for node's releases.
    void make(bool withRunner = true, bool onLanguages = true, std::shared_ptr<XcodeAdmin> admin = nullptr) {
        // Stays empty without a runner, and the model made from it has no installer to call; the
        // pane then reports the helper as missing.
        std::optional<RuntimesHelper> helper;
        if (withRunner) {
            helper.emplace(fake.script(), platform::UserPaths::current());
        }
        // Each place the detection is given lies in the temporary home, so applications, the Xcode
        // link or Homebrew on the machine running the tests do not change the results.
        RuntimesModel::Detection detection{.applications = home.root() / "Applications",
                                           .xcodeSelectLink = home.root() / "xcode_select_link",
                                           .homebrewPrefixes = {home.root() / "brew"}};
        model = std::make_unique<RuntimesModel>(std::move(helper), main, platform::UserPaths::current(), detection,
                                                std::move(admin));
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        window = std::make_unique<SettingsWindow>(
            SettingsWindow::Inputs{.look = *look, .defaults = defaults, .desktopDark = false, .runtimes = model.get()});
        // A fatal check returns only from the function it stands in. Callers therefore wrap `make`
        // in ASSERT_NO_FATAL_FAILURE, or they would go on with a window that was never finished.
        ASSERT_NE(window->root(), nullptr);
        window->window().resize(1100, 1400);
        ASSERT_NO_FATAL_FAILURE(window->open(SettingsSection::runtimes));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
        if (withRunner) {
            // `contains` comes before `at`, which throws for a tool that has no entry yet. Tests
            // that store another tab or language first pass `onLanguages` as false, since the wait
            // is for Node.js's releases in particular.
            ASSERT_NO_FATAL_FAILURE(waitFor([&] {
                return *model->loaded && (!onLanguages || (model->remote->contains(RuntimeTool::node) &&
                                                           model->remote->at(RuntimeTool::node).isLoaded()));
            }));
        }
        settle();
    }
    // Processes events until the condition holds, for at most 20 seconds, then settles so the
    // items match the model. The default argument is evaluated at the call, so a timeout names the
    // line of the test that waited and not this one.
    void waitFor(const std::function<bool()>& condition, std::source_location from = std::source_location::current()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return condition(); }, 20000)) << "waiting from line " << from.line();
        settle();
    }
    // Null when no such item exists, which tests use to tell a part that was not made from one
    // that is only hidden. Names such as `removeButton` repeat in each row, so find the row first
    // and search inside it with `findIn`.
    QQuickItem* find(const QString& name) const { return findIn(window->window().contentItem(), name); }
    static QQuickItem* findIn(QQuickItem* item, const QString& name) { return viewtest::findInTree(item, name); }
    // The items on show whose names start with the prefix. A full name works as well, and counts
    // how many rows show that part, as with `countBadge`.
    std::vector<QQuickItem*> shown(const QString& prefix) const {
        return viewtest::shownInTree(window->window().contentItem(), prefix);
    }
    // False both for a missing item and for a hidden one. Use it where the item may not have been
    // made; `find(...)->isVisible()` needs it to exist.
    bool isShown(const QString& name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }
    // A missing item gives a marker naming it, so a comparison fails with a readable message
    // instead of dereferencing null.
    QString text(const QString& name) const {
        auto* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // Scrolls the settings page, or the sheet the item is in, until the item is shown.
    void reveal(QQuickItem* item) {
        // The nearest of the sheet, the language list and the detail, each scrolling on
        // its own; then the page.
        QQuickItem* scroll = nullptr;
        // Climbs from the item itself and stops at the first scrolling ancestor. For a button in a
        // release row that is `detailScroll`, reached before the page.
        for (auto* up = item; up && !scroll; up = up->parentItem()) {
            for (const char* name : {"sheetScroll", "languageScroll", "detailScroll"}) {
                scroll = up->objectName() == QLatin1String(name) ? up : scroll;
            }
        }
        viewtest::scrollIntoView(scroll, item);
        // The page comes second, because scrolling the inner area has already changed where the
        // item lies in the page.
        viewtest::scrollIntoView(find("page"), item);
        settle();
    }
    // Presses the middle of an item with a mouse event sent to the window. Qt picks the receiver
    // by position, so something lying over the item would get the press, as it would for a person.
    // Its checks are fatal, so wrap the call like `make`.
    void click(QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible());
        // Where a person would press: the window as its next frame lays it out. A row a
        // repeater has just made lies over its neighbours until its column places it.
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&window->window()));
        // Before the position is worked out, as scrolling moves the item.
        reveal(item);
        // The middle in window coordinates: an item 80 by 24 whose corner is at (100, 200) is
        // pressed at (140, 212).
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(&window->window(), Qt::LeftButton, {}, at);
        settle();
    }
    // Typed into the focused item, key by key.
    void type(const char* text) {
        // One byte is one key, so the text has to be ASCII. The keys go to whatever has the focus;
        // a test gives it to the field first.
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(&window->window(), *c);
        }
        settle();
    }
    // Saves a picture of the window for people to look at. Nothing is compared with it: the test
    // fails here only when the picture is empty or cannot be written.
    void shot(const std::string& name) {
        settle();
        std::filesystem::create_directories(QUILLFEN_ARTEFACTS);
        const QImage image = window->window().grabWindow();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString::fromStdString(std::string(QUILLFEN_ARTEFACTS "/") + name)));
    }
    // Empty when there is no pill, so a comparison with a title fails without a crash.
    QString pillTitle() const {
        auto* pill = find("runtimesPill");
        return pill ? pill->property("title").toString() : QString();
    }
};

TEST_F(Pane, LanguagesTabListsInstalledRuntimesFirstWithTheChosenOnesDetail) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(pillTitle(), "3 versions");
    EXPECT_EQ(window->controller().section(), "runtimes");
    auto rows = shown("languageRow-");
    // Two installed tools and thirteen that are not. The installed ones come first, so Java at
    // index 2 opens the second group.
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0]->objectName(), "languageRow-node");
    EXPECT_EQ(rows[1]->objectName(), "languageRow-go");
    EXPECT_EQ(rows[2]->objectName(), "languageRow-java");
    ASSERT_NE(find("caption-Installed"), nullptr);
    EXPECT_TRUE(find("caption-Not installed")->isVisible());
    // Nothing chosen: the first installed tool.
    EXPECT_EQ(text("detailName"), "Node.js");
    EXPECT_EQ(text("defaultLine"), "2 versions · default 22.11.0");
    EXPECT_EQ(text("versionsCaption"), "Installed · 2");
    // Node.js is the only tool here with more than one version, and the only row with a count.
    EXPECT_EQ(shown("countBadge").size(), 1u);
    EXPECT_TRUE(find("versionRow-22.11.0")->findChild<QQuickItem*>("defaultTag")->isVisible());
    // The default version has no button to make it the default; the other one does.
    EXPECT_FALSE(findIn(find("versionRow-22.11.0"), "defaultButton")->isVisible());
    EXPECT_TRUE(findIn(find("versionRow-20.18.1"), "defaultButton")->isVisible());
    // Made from the alias "lts-jod" in the installed entry, not from the version number.
    EXPECT_EQ(findIn(find("versionRow-22.11.0"), "ltsTag")->property("text").toString(), "LTS Jod");
    EXPECT_TRUE(findIn(find("versionRow-22.11.0"), "verifiedShield")->isVisible());
    EXPECT_FALSE(findIn(find("versionRow-20.18.1"), "verifiedShield")->isVisible());
    // The releases: eight of forty, then 25 more.
    EXPECT_EQ(shown("releaseRow-").size(), 8u);
    // The first number is the rows on show, the second all that match the filter, which with an
    // empty filter is the whole list.
    EXPECT_EQ(text("releaseCount"), "8 of 40");
    EXPECT_EQ(text("showMore"), "Show 25 More");
    ASSERT_NE(find("releaseRow-22.11.0"), nullptr);
    ASSERT_NE(findIn(find("releaseRow-22.11.0"), "installedLabel"), nullptr);
    EXPECT_TRUE(findIn(find("releaseRow-22.11.0"), "installedLabel")->isVisible());
    EXPECT_TRUE(findIn(find("releaseRow-23.3.0"), "installButton")->isVisible());
    shot("runtimes-languages.png");
    // "Install" hands the release to the model, and every button of the tool waits.
    fake.hold("install");
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("releaseRow-23.3.0"), "installButton")));
    // The install is held in the fake, so the model stays in this state until `release`, and the
    // buttons can be checked without racing its end.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->installs->contains(RuntimeTool::node); }));
    EXPECT_EQ(model->installs->at(RuntimeTool::node).version, "23.3.0");
    for (auto* button : shown("installButton")) {
        EXPECT_FALSE(button->isEnabled());
    }
    fake.release("install");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->installs->empty(); }));
    // One press asks the installer once, with the tool and version of the row that was pressed.
    EXPECT_EQ(fake.count("--json install node 23.3.0"), 1u);
    ASSERT_NO_FATAL_FAILURE(click(find("showMore")));
    // The 8 rows and 25 more make 33, which leaves 40 - 33 = 7 for the next press.
    EXPECT_EQ(shown("releaseRow-").size(), 33u);
    EXPECT_EQ(text("showMore"), "Show 7 More");
    // A new filter starts again at eight; "v" is ignored and aliases count.
    auto* filter = find("releaseFilter");
    // The keys that follow go to the focused item, which after the last click is not known to be
    // the field.
    filter->forceActiveFocus();
    // With the "V" ignored this filters for "2", which all forty versions start with. The count
    // stays at 40 while the rows drop from 33 to 8, so it shows the row limit being reset.
    type("V2");
    settle();
    EXPECT_EQ(shown("releaseRow-").size(), 8u);
    EXPECT_EQ(text("releaseCount"), "8 of 40");
    // The field now holds "V22". Only 22.11.0 is left although 20.22.0 is in the list as well, so
    // a match in the middle of a version does not count.
    type("2");
    settle();
    EXPECT_EQ(shown("releaseRow-").size(), 1u);
    EXPECT_FALSE(find("moreLine")->isVisible());
    // Clears the field without taking its focus, so the next `type` starts from nothing.
    filter->setProperty("text", "");
    type("jod");
    settle();
    ASSERT_EQ(shown("releaseRow-").size(), 1u);
    EXPECT_EQ(shown("releaseRow-")[0]->objectName(), "releaseRow-22.11.0");
    filter->setProperty("text", "");
    type("99");
    settle();
    EXPECT_TRUE(find("releasesNote")->isVisible());
    EXPECT_EQ(text("releasesNote"), "No release matches “99”.");
}

// The list and the detail fill the window's height and scroll each on its own: the
// detail scrolled to its end leaves the list where it was, and the page does not move.
TEST_F(Pane, TheLanguageListAndTheDetailScrollSeparatelyInTheWindowsHeight) {
    ASSERT_NO_FATAL_FAILURE(make());
    // Half the height `make` gives the window, so the list and the detail are both taller than the
    // room they have.
    window->window().resize(1100, 700);
    settle();
    auto* page = find("page");
    auto* list = find("languageScroll");
    auto* detail = find("detailScroll");
    ASSERT_TRUE(page && list && detail);
    // In scene coordinates, because the two areas have different parents and their own positions
    // cannot be compared with the page's.
    const double pageBottom = page->mapToScene(QPointF(0, page->height())).y();
    for (auto* scroll : {list, detail}) {
        // Half a point is allowed for fractional layout sizes.
        EXPECT_LE(scroll->mapToScene(QPointF(0, scroll->height())).y(), pageBottom + 0.5)
            << scroll->objectName().toStdString() << " runs below the window";
    }
    EXPECT_LE(page->property("contentHeight").toDouble(), page->height() + 0.5) << "the page itself scrolls";
    // Fifteen rows and the releases do not fit in 700 points: both scroll.
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    EXPECT_GT(detail->property("contentHeight").toDouble(), detail->height());
    // The wheel goes to what lies under this point, so it has to be inside the detail and away
    // from the list.
    const QPoint over = detail->mapToScene(QPointF(detail->width() / 2, detail->height() / 2)).toPoint();
    // Forty notches down, far more than one screen. Notches beyond the end matter too: that is
    // where a scrolling area could hand the wheel on to the page around it.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(over, window->window().mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window->window(), &wheel);
    }
    // The position may change only in later frames, so the test waits for it before it checks that
    // the others stayed put.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->property("contentY").toDouble() > 0; }));
    settle();
    EXPECT_EQ(list->property("contentY").toDouble(), 0) << "the list moved with the detail";
    EXPECT_EQ(page->property("contentY").toDouble(), 0) << "the page moved";
    EXPECT_TRUE(find("languageRow-node")->isVisible());
    shot("runtimes-languages-scrolled-detail.png");
}

TEST_F(Pane, PickingAndArrowKeysChangeTheStoredLanguage) {
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(click(find("languageRow-go")));
    EXPECT_EQ(defaults.string(settings::DefaultsKey::runtimesLanguage), "go");
    EXPECT_EQ(text("detailName"), "Go");
    EXPECT_EQ(text("defaultLine"), "1 version · default 1.23.4");
    EXPECT_EQ(text("versionsCaption"), "Installed");
    // `make` waited for Node.js's releases only; Go's are asked for once its row is picked.
    ASSERT_NO_FATAL_FAILURE(waitFor(
        [&] { return model->remote->contains(RuntimeTool::go) && model->remote->at(RuntimeTool::go).isLoaded(); }));
    EXPECT_EQ(find("releaseFilter")->property("placeholderText").toString(), "Filter: type a version");
    // The list has the focus after a click: down goes on to the first tool not installed.
    QTest::keyClick(&window->window(), Qt::Key_Down);
    settle();
    // From Go, the last installed tool, down crosses the group caption to Java.
    EXPECT_EQ(defaults.string(settings::DefaultsKey::runtimesLanguage), "java");
    EXPECT_EQ(text("defaultLine"), "Not installed");
    EXPECT_FALSE(find("versionsCard")->isVisible());
    // Java to Go, Go to Node.js, and a third press at the top, which stays on Node.js and does not
    // wrap round to the last row.
    QTest::keyClick(&window->window(), Qt::Key_Up);
    QTest::keyClick(&window->window(), Qt::Key_Up);
    QTest::keyClick(&window->window(), Qt::Key_Up);
    settle();
    EXPECT_EQ(defaults.string(settings::DefaultsKey::runtimesLanguage), "node");
}

// Tools whose publishers have no Linux build the installer can verify say so, with the
// reason, and offer nothing to install.
TEST_F(Pane, AToolWithoutALinuxBuildSaysWhyAndOffersNoInstall) {
    ASSERT_NO_FATAL_FAILURE(make());
    struct Case {
        const char* tool;
        const char* name;
    };
    // Each is picked in turn and has to say so in three places: the row's summary, the line under
    // the name and the card with the reason.
    for (const Case& c : {Case{"erlang", "Erlang"}, Case{"elixir", "Elixir"}, Case{"ruby", "Ruby"}}) {
        const QString row = QStringLiteral("languageRow-%1").arg(c.tool);
        ASSERT_NE(find(row), nullptr) << c.tool;
        EXPECT_EQ(findIn(find(row), "languageSummary")->property("text").toString(), "Not available")
            << c.tool;
        ASSERT_NO_FATAL_FAILURE(click(find(row)));
        EXPECT_EQ(text("detailName"), c.name);
        EXPECT_EQ(text("defaultLine"), "Not available on this computer");
        ASSERT_TRUE(isShown("unavailableCard")) << c.tool;
        // The expected reason comes from the model's own function, so the card is compared with
        // its source. The raw name must be a known tool, as the result is dereferenced at once.
        const auto reason = unavailableReason(*runtimeToolFromRaw(c.tool));
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(findIn(find("unavailableCard"), "headerSubtitle")->property("text").toString().toStdString(), *reason);
        // Three tools but two endings: either one is accepted for each tool, so this line does not
        // tie a tool to its reason.
        EXPECT_TRUE(reason->ends_with("publishes no Linux build of Erlang/OTP that Quillfen can verify") ||
                    reason->ends_with("publishes no Linux build of Ruby that Quillfen can verify"))
            << *reason;
        EXPECT_FALSE(find("releasesCard")->isVisible()) << c.tool;
        if (std::string_view(c.tool) == "erlang") {
            shot("runtimes-not-available.png");
        }
    }
    // Whether the installer was asked for a tool's releases, looked up in the calls the fake
    // recorded.
    const auto asked = [&](const std::string& tool) {
        const auto calls = fake.calls();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const std::string& call) { return call.find("list-remote " + tool) != std::string::npos; });
    };
    // All three were opened above, and opening a language normally loads its releases; for these
    // no call was made.
    EXPECT_FALSE(asked("erlang"));
    EXPECT_FALSE(asked("elixir"));
    EXPECT_FALSE(asked("ruby"));
    // Gleam's Linux build is offered as any other.
    ASSERT_NO_FATAL_FAILURE(click(find("languageRow-gleam")));
    EXPECT_FALSE(isShown("unavailableCard"));
    EXPECT_TRUE(isShown("releasesCard"));
    EXPECT_EQ(text("defaultLine"), "Not installed");
    // The same lookup finds Gleam's call, which shows that the three misses above are not just a
    // search that matches nothing.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return asked("gleam"); }));
}

TEST_F(Pane, AnInstallUnderWayShowsItsProgressAndSpokenPercentage) {
    ASSERT_NO_FATAL_FAILURE(make());
    // The progress is put straight into the model, so no installer runs and the step stays at
    // "verify" for as long as the test needs.
    model->installs.update([](auto& map) {
        map[RuntimeTool::node] = InstallProgress{.version = "23.3.0", .step = "verify"};
    });
    settle();
    auto* progress = find("installProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->property("title").toString(), "Node.js 23.3.0");
    // Built from the same progress value as the model's, so the test checks that the pane passes
    // the message on, not its wording.
    const QString message = QString::fromStdString(InstallProgress{.version = "23.3.0", .step = "verify"}.message());
    EXPECT_EQ(progress->property("spoken").toString(), "85 percent, " + message);
    EXPECT_EQ(text("progressMessage"), message);
    // The pill rounds the same progress as the spoken text, so both say 85.
    EXPECT_EQ(pillTitle(), "Installing Node.js · 85%");
    EXPECT_EQ(shown("installRing").size(), 1u);
    EXPECT_EQ(shown("accessory-progress").size(), 1u);
    // Every "Install" of the tool waits.
    for (auto* button : shown("installButton")) {
        EXPECT_FALSE(button->isEnabled());
    }
    shot("runtimes-installing.png");
    // An install is over when the tool has no entry in the map; the progress row has to go with
    // it.
    model->installs.update([](auto& map) { map.erase(RuntimeTool::node); });
    settle();
    EXPECT_FALSE(isShown("installProgress"));
    EXPECT_TRUE(find("releaseRow-23.3.0")->findChild<QQuickItem*>("installButton") != nullptr);
}

TEST_F(Pane, AVersionUnfoldsItsChecksAndIsRemovedAfterTheConfirmation) {
    ASSERT_NO_FATAL_FAILURE(make());
    // The pointer is used again after other clicks, so the row must remain the same item while its
    // neighbours unfold and the dialog opens and closes.
    auto* row = find("versionRow-22.11.0");
    ASSERT_NO_FATAL_FAILURE(click(findIn(row, "foldButton")));
    auto* checks = findIn(row, "verifiedList");
    ASSERT_TRUE(checks->isVisible());
    // The two lines are the `verified` texts that the fixture gives 22.11.0, in the same order.
    const auto lines = viewtest::shownInTree(checks, "checkLine");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->property("text").toString(), "The release's signature is from the Node.js release team.");
    EXPECT_EQ(findIn(row, "installFolder")->property("text").toString(), "/opt/store/node/22.11.0");
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("versionRow-20.18.1"), "foldButton")));
    // 20.18.1 has no verification lines; unfolded, it says so instead of showing an empty list.
    EXPECT_TRUE(findIn(find("versionRow-20.18.1"), "noChecks")->isVisible());
    ASSERT_NO_FATAL_FAILURE(click(findIn(row, "removeButton")));
    auto* dialog = find("confirmTitle");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // This version is the default, so the dialog warns about projects that rely on it. For 20.18.1
    // further down the message is the milder one.
    EXPECT_EQ(text("confirmTitle"), "Remove Node.js 22.11.0?");
    EXPECT_EQ(text("confirmMessage"),
              "It is the default: projects that don't ask for a Node.js version will no longer get one from Quillfen "
              "until you pick another default.");
    shot("runtimes-remove-confirmation.png");
    // Cancel removes nothing.
    ASSERT_NO_FATAL_FAILURE(click(find("confirmCancel")));
    EXPECT_FALSE(isShown("confirmTitle"));
    EXPECT_EQ(fake.count("--json uninstall"), 0u);
    // Keeps the removal under way until `release`, so the waiting row can be looked at.
    fake.hold("uninstall");
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("versionRow-20.18.1"), "removeButton")));
    EXPECT_EQ(text("confirmMessage"), "Folders that ask for it will say it is missing until it is installed again.");
    ASSERT_NO_FATAL_FAILURE(click(find("confirmRemove")));
    // Work is kept by tool and version together, which is what lets one row wait while its
    // neighbour stays usable.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->isWorking(RuntimeTool::node, "20.18.1"); }));
    auto* other = find("versionRow-20.18.1");
    EXPECT_TRUE(findIn(other, "workingSpinner")->isVisible());
    EXPECT_FALSE(findIn(other, "removeButton")->isEnabled());
    EXPECT_FALSE(findIn(other, "defaultButton")->isEnabled());
    // Only that version's row waits.
    EXPECT_TRUE(findIn(find("versionRow-22.11.0"), "removeButton")->isEnabled());
    // Changed while the removal is still held, so the list read after it no longer has 20.18.1.
    // With the old answer the row would come back.
    fake.answer("list", json{{"node", {installed("22.11.0", true)}}, {"go", {installed("1.23.4", true)}}}.dump());
    fake.release("uninstall");
    // Either outcome counts as gone: the item destroyed, or still there but hidden.
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return find("versionRow-20.18.1") == nullptr || !find("versionRow-20.18.1")->isVisible(); }));
    EXPECT_EQ(fake.count("--json uninstall node 20.18.1"), 1u);
    // With one version left the caption drops its count; it read "Installed · 2" before.
    EXPECT_EQ(text("versionsCaption"), "Installed");
}

TEST_F(Pane, AFailedActionShowsItsNoteAndTheRowsWarning) {
    // Makes the `use` command end with status 1 and this line on its error output, which is what
    // the pane has to turn into a note.
    fake.answer("use", "", 1, "quillfen-runtimes: node 20.18.1 is damaged\n");
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("versionRow-20.18.1"), "defaultButton")));
    // Waits for both the error and the end of the work. The error alone could be seen while the
    // row is still busy.
    ASSERT_NO_FATAL_FAILURE(waitFor(
        [&] { return model->errors->contains(RuntimeTool::node) && !model->isWorking(RuntimeTool::node, "20.18.1"); }));
    // Making a version the default is the installer's `use -g`.
    EXPECT_EQ(fake.count("--json use -g node 20.18.1"), 1u);
    auto* failure = find("actionFailure");
    ASSERT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->property("title").toString(), "Couldn't make Node.js 20.18.1 the default");
    EXPECT_EQ(shown("accessory-failed").size(), 1u);
    shot("runtimes-failed-action.png");
}

TEST_F(Pane, HomePinAndOtherManagersWarnInTheDetail) {
    // Set before `make`, since the first load reads the pins. The null path marks the requested
    // version as not installed; the fixture has 20 and 22 but no 18.
    fake.answer("current", json::array({{{"tool", "node"}, {"request", "18"},
                                         {"source", (home.home() / ".nvmrc").string()}, {"path", nullptr}}})
                               .dump());
    ASSERT_NO_FATAL_FAILURE(make());
    // The file's full path lies in the temporary home and is shortened to start with "~".
    EXPECT_EQ(find("pinWarning")->property("text").toString(), "~/.nvmrc asks for Node.js 18, which is not installed.");
    EXPECT_EQ(shown("accessory-pinMissing").size(), 1u);
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm};
    nvm.versions.push_back({.tool = "node", .name = "v18.20.4", .request = "18.20.4"});
    // Replaces what the detection found, without creating an nvm folder on disk.
    model->managers.set({nvm});
    settle();
    EXPECT_TRUE(find("managersHint")->isVisible());
    ASSERT_NO_FATAL_FAILURE(click(find("reviewManagers")));
    // The link in the detail changes the stored tab, and the page follows it.
    EXPECT_EQ(defaults.string(settings::DefaultsKey::runtimesTab), "managers");
    EXPECT_TRUE(find("managersCard")->isVisible());
    ASSERT_NE(find("managerRow-nvm"), nullptr);
    // The subtitle shows the version as it would be requested, "18.20.4", and not nvm's own name
    // "v18.20.4".
    EXPECT_EQ(find("managerRow-nvm")->property("subtitle").toString(), "Node.js 18.20.4");
    EXPECT_EQ(find("runtimesTabs")->property("badges").toMap().value("managers").toInt(), 1);
}

TEST_F(Pane, OtherManagersTabWhenNothingIsFoundAndWithHomebrewRuntimes) {
    defaults.set(settings::DefaultsKey::runtimesTab, "managers");
    // This tab does not load Node.js's releases, so `make` must not wait for them.
    ASSERT_NO_FATAL_FAILURE(make(true, false));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("noManagers") != nullptr && find("noManagers")->isVisible(); }));
    EXPECT_FALSE(find("managersCard")->isVisible());
    // With nothing to review the map is empty; there is no badge reading zero.
    EXPECT_EQ(find("runtimesTabs")->property("badges").toMap().size(), 0);
    shot("runtimes-managers-none.png");
    // One formula in each of three states: it can be removed, another package needs it, and still
    // being checked.
    model->brewRuntimes.set({{"node@20", BrewRuntime::Removable{}}, {"python@3.12", BrewRuntime::Needed{}},
                             {"ruby", BrewRuntime::Checking{}}});
    model->managers.set({migration::LegacyInstall{.manager = migration::LegacyManager::mise,
                                              .versions = {{.tool = "python", .name = "3.12.7", .request = "3.12.7"}}}});
    settle();
    EXPECT_TRUE(find("managersCard")->isVisible());
    // One manager and three formulae give 2, so the formulae are not counted one by one.
    EXPECT_EQ(find("runtimesTabs")->property("badges").toMap().value("managers").toInt(), 2);
    ASSERT_NE(find("brewRow-node@20"), nullptr);
    EXPECT_EQ(find("brewRow-node@20")->property("subtitle").toString(),
              "Homebrew's Node.js · no other Homebrew package needs it");
    // Only the removable formula offers its button. The one another package needs keeps its row
    // without it.
    EXPECT_TRUE(findIn(find("brewRow-node@20"), "removeBrew")->isVisible());
    EXPECT_FALSE(findIn(find("brewRow-python@3.12"), "removeBrew")->isVisible());
    shot("runtimes-managers-found.png");
    // Folding hides the list and is kept.
    ASSERT_NO_FATAL_FAILURE(click(find("homebrewFold")));
    // Null rather than hidden: folding destroys the rows, so look them up again after unfolding
    // instead of keeping pointers.
    EXPECT_EQ(find("brewRow-node@20"), nullptr);
    EXPECT_EQ(defaults.string("runtimesFold.homebrew"), "folded");
    const QString summary = text("homebrewSummary");
    // Only the start and the end of the summary are compared. Of the three formulae just node@20
    // is removable, hence the 1.
    EXPECT_TRUE(summary.startsWith("3 formulae: node@20")) << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(" · 1 can be removed")) << summary.toStdString();
    shot("runtimes-managers-folded.png");
}

TEST_F(Pane, WithoutTheInstallerTheLanguagesTabSaysWhatIsMissing) {
    // Not the name of any tab. The stored value can be anything, and an unknown one has to lead to
    // the Languages tab.
    defaults.set(settings::DefaultsKey::runtimesTab, "neither");
    ASSERT_NO_FATAL_FAILURE(make(false));
    settle();
    EXPECT_EQ(pillTitle(), "Helper missing");
    ASSERT_NE(find("runnerMissing"), nullptr);
    EXPECT_TRUE(find("runnerMissing")->isVisible());
    // The message takes the place of the tab's content, which is not made at all.
    EXPECT_EQ(find("languagesTab"), nullptr);
    shot("runtimes-missing.png");
    // Stands in for a press on the tab: the control's own selection is set, then its `selected`
    // signal is raised by name, as the page listens for it.
    find("runtimesTabs")->setProperty("selection", "managers");
    QMetaObject::invokeMethod(find("runtimesTabs"), "selected", Q_ARG(QString, "managers"));
    settle();
    EXPECT_NE(find("managersTab"), nullptr);
    EXPECT_EQ(find("runnerMissing"), nullptr);
}

TEST_F(Pane, ThePillOpensTheLanguageBeingInstalled) {
    defaults.set(settings::DefaultsKey::runtimesTab, "managers");
    ASSERT_NO_FATAL_FAILURE(make(true, false));
    // Python is written first but the pill names Go, so the order of writing does not decide which
    // install it shows.
    model->installs.update([](auto& map) {
        map[RuntimeTool::python] = InstallProgress{.version = "3.13.1", .step = "download", .bytes = 1, .total = 2};
        map[RuntimeTool::go] = InstallProgress{.version = "1.24.0", .step = "download", .bytes = 1, .total = 4};
    });
    settle();
    // A quarter of the download reads as 24 percent and not 25, because the figure covers the
    // whole install and the download is only one part of it.
    EXPECT_EQ(pillTitle(), "Installing Go · 24%");
    // The stored tab is Other Managers and no language is stored, so both values checked below
    // come from this press.
    ASSERT_NO_FATAL_FAILURE(click(find("runtimesPill")));
    EXPECT_EQ(defaults.string(settings::DefaultsKey::runtimesTab), "languages");
    EXPECT_EQ(defaults.string(settings::DefaultsKey::runtimesLanguage), "go");
    EXPECT_EQ(text("detailName"), "Go");
    EXPECT_TRUE(find("installProgress")->isVisible());
}

// ---- the replace sheet

const std::string nvmLines = "export NVM_DIR=\"$HOME/.nvm\"\n[ -s \"$NVM_DIR/nvm.sh\" ] && \\. \"$NVM_DIR/nvm.sh\"\n";

// Adds a shell file with nvm's lines and helpers for the replace sheet. A test calls `open` in
// place of `make`, and looks items up again after each phase.
class Sheet : public Pane {
protected:
    std::string zshrc = "# mine\n" + nvmLines + "alias ll='ls -l'\n";

    // The Other Managers tab once its first detection is over, with the given install
    // found, and the sheet opened for it.
    void open(const migration::LegacyInstall& install) {
        // Written before the window exists, so the sheet finds the lines however early it reads
        // the file.
        quillfen::testing::writeFile(home.home() / ".zshrc", zshrc);
        defaults.set(settings::DefaultsKey::runtimesTab, "managers");
        ASSERT_NO_FATAL_FAILURE(make(true, false));
        // A detection that finished later would write its own result over the install set on the
        // next line.
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !model->detections().running(); }));
        model->managers.set({install});
        settle();
        // Rows are named after the manager's display name, so the helper works for any manager a
        // test passes in.
        ASSERT_NO_FATAL_FAILURE(click(findIn(
            find("managerRow-" + QString::fromStdString(std::string(migration::Legacy::displayName(install.manager)))),
            "replaceButton")));
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("replaceSheet") || isShown("sheetHeader"); }));
    }
    // Reads through the header without a null check, so call it only while the sheet is open.
    QString headerText(const char* part) const { return findIn(find("sheetHeader"), part)->property("text").toString(); }
    // By the name the manager itself uses, such as "v20.5.0", not by the version Quillfen would
    // install.
    QQuickItem* row(const QString& name) const { return find("checkRow-" + name); }
    QString rowText(const QString& name, const char* part) const {
        return findIn(row(name), part)->property("text").toString();
    }
    // The sheet's controller, reached from the root item's `runtimes` property through the pane.
    // Null when no sheet is open, which is also how a test sees that it was closed.
    quillfen::runtimespane::ReplaceSheetController* replacement() const {
        auto* pane = window->root()->property("runtimes").value<quillfen::runtimespane::RuntimesPaneController*>();
        return pane ? pane->replacement() : nullptr;
    }
    // What a screen reader would be told, asked of Qt's accessibility interface rather than read
    // from the item's properties.
    static QString spoken(QQuickItem* item, QAccessible::Text which) {
        auto* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return face ? face->text(which) : QStringLiteral("<no accessible>");
    }
    // Empty when no sheet is open, so it can be polled in `waitFor` before the controller exists.
    QString phase() const {
        auto* controller = replacement();
        return controller ? controller->phase() : QString();
    }
    // One text for each item on show. An item without the part adds an empty string, so the length
    // still equals the number of items.
    QStringList texts(const QString& prefix, const char* part) const {
        QStringList out;
        for (auto* item : shown(prefix)) {
            auto* found = findIn(item, part);
            out << (found ? found->property("text").toString() : QString());
        }
        return out;
    }
};

// An nvm install that reaches each section of the sheet: versions, a foreign tool, a folder, a
// Homebrew formula, global packages and a package that cannot be moved.
migration::LegacyInstall nvmFound(const std::filesystem::path& home) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm};
    // Three cases: v20.5.0 is in the release list and not installed, v22.11.0 is installed
    // already, and v18.20.4 is in neither list.
    nvm.versions = {{.tool = "node", .name = "v20.5.0", .request = "20.5.0", .isDefault = true},
                    {.tool = "node", .name = "v22.11.0", .request = "22.11.0"},
                    {.tool = "node", .name = "v18.20.4", .request = "18.20.4", .note = "Built from source"}};
    nvm.foreign = {{"io.js", {"3.3.1"}}};
    nvm.folders = {home / ".nvm"};
    nvm.homebrewFormulae = {"nvm"};
    nvm.globals = {{.tool = "node", .name = "v20.5.0", .request = "20.5.0",
                    .packages = {{"typescript", "5.6.3", {"tsc", "tsserver"}}}, .skipped = {"my-linked-tool"}}};
    return nvm;
}

TEST_F(Sheet, ReviewTicksWhatCanBeInstalledAndTheSectionsFollowAlsoRemove) {
    // Held before the sheet opens, otherwise the answer could arrive before the "checking…" state
    // is looked at.
    fake.hold("list-remote");
    ASSERT_NO_FATAL_FAILURE(open(nvmFound(home.home())));
    EXPECT_EQ(phase(), "reviewing");
    EXPECT_EQ(headerText("headerTitle"), "Replace nvm");
    EXPECT_TRUE(headerText("headerSubtitle").startsWith("Quillfen installs the checked versions, makes nvm's defaults"));
    // The release list is not there yet: the version that needs it is still being checked.
    EXPECT_EQ(rowText("v20.5.0", "versionStatus"), "checking…");
    EXPECT_TRUE(findIn(row("v20.5.0"), "checkingSpinner")->isVisible());
    // Replacing cannot start while a version is unresolved, as its tick may still change.
    EXPECT_FALSE(find("sheetPrimary")->isEnabled());
    fake.release("list-remote");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("sheetPrimary")->isEnabled(); }));
    EXPECT_EQ(rowText("v20.5.0", "versionStatus"), "");
    EXPECT_EQ(rowText("v20.5.0", "versionRequest"), "as 20.5.0");
    EXPECT_TRUE(findIn(row("v20.5.0"), "defaultTag")->isVisible());
    EXPECT_TRUE(findIn(row("v20.5.0"), "versionCheck")->property("checked").toBool());
    EXPECT_TRUE(findIn(row("v20.5.0"), "versionCheck")->isEnabled());
    EXPECT_EQ(rowText("v22.11.0", "versionStatus"), "already installed");
    // Ticked but not enabled: it counts as covered, and there is nothing to choose.
    EXPECT_TRUE(findIn(row("v22.11.0"), "versionCheck")->property("checked").toBool());
    EXPECT_FALSE(findIn(row("v22.11.0"), "versionCheck")->isEnabled());
    // The fake's releases are 20.1.0 to 20.38.0, 22.11.0 and 23.3.0, so nothing matches 18.20.4
    // and its box stays off.
    EXPECT_EQ(rowText("v18.20.4", "versionStatus"), "no precompiled build");
    EXPECT_FALSE(findIn(row("v18.20.4"), "versionCheck")->property("checked").toBool());
    EXPECT_EQ(rowText("v18.20.4", "versionNote"), "Built from source");
    // The status and the note are separate texts on screen; the check box speaks them together.
    EXPECT_EQ(spoken(findIn(row("v18.20.4"), "versionCheck"), QAccessible::Description),
              "no precompiled build. Built from source");
    EXPECT_EQ(spoken(findIn(row("v20.5.0"), "versionCheck"), QAccessible::Name), "Node.js v20.5.0, as 20.5.0, default");
    EXPECT_EQ(text("sheetPrimary"), "Install and Replace nvm");
    using quillfen::runtimespane::joinedList;
    // Changes to 2 further down, once the replacement also removes nvm.
    EXPECT_EQ(find("sheetPrimary")->property("kind").toInt(), 0);
    // The global packages, and the shell lines read from the real .zshrc; nothing written.
    EXPECT_EQ(texts("globals-", "globalsHeading"), QStringList{"Node.js v20.5.0"});
    EXPECT_EQ(text("goesInto"), "Goes into Quillfen's Node.js 20.5.0");
    EXPECT_EQ(text("packageLine"), "typescript 5.6.3 — tsc, tsserver");
    EXPECT_EQ(findIn(find("skippedNote"), "errorText")->property("text").toString(),
              "my-linked-tool: not moved; link it again with Quillfen's Node.js.");
    // The shell lines arrive separately from the release list, so the enabled button does not mean
    // they are there.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("rcEdit-~/.zshrc") != nullptr; }));
    EXPECT_EQ(text("shellNote"), "Turned off, not deleted; they can come back.");
    auto* edit = find("rcEdit-~/.zshrc");
    EXPECT_EQ(viewtest::shownInTree(findIn(edit, "changedLines"), "rcLine-").size(), 2u);
    EXPECT_EQ(findIn(findIn(edit, "rcLine-2"), "rcText")->property("text").toString(), "export NVM_DIR=\"$HOME/.nvm\"");
    // Reviewing only reads; the file has to match what was written before the sheet opened.
    EXPECT_EQ(quillfen::testing::readFile(home.home() / ".zshrc"), zshrc);
    // Removal is a choice: off, the folders are not listed and the foreign tool stays loaded-off.
    EXPECT_FALSE(find("trashBlock")->isVisible());
    EXPECT_FALSE(find("brewBlock")->isVisible());
    // A function rather than a stored string, because the note changes with the removal switch and
    // is read again after it.
    auto foreign = [&] { return findIn(find("foreignNote"), "errorText")->property("text").toString(); };
    EXPECT_TRUE(foreign().endsWith("with nvm's lines off, new shells no longer load it (its files stay).")) << foreign().toStdString();
    ASSERT_NO_FATAL_FAILURE(click(find("alsoRemove")));
    EXPECT_TRUE(find("trashBlock")->isVisible());
    EXPECT_EQ(findIn(find("trashFolder"), "pathText")->property("text").toString(), "~/.nvm");
    EXPECT_EQ(text("brewPackages"), "nvm");
    EXPECT_EQ(foreign(), "io.js 3.3.1: Quillfen doesn't manage it, so it goes with nvm.");
    EXPECT_EQ(find("sheetPrimary")->property("kind").toInt(), 2);
    // The steps are listed in lower case and the sentence starts with a capital, so the first
    // letter is swapped for "I". One version is counted: 22.11.0 is installed already and 18.20.4
    // cannot be.
    EXPECT_EQ(spoken(find("sheetPrimary"), QAccessible::Description),
              QString::fromStdString("I" + joinedList({"installs 1 version with Quillfen", "reinstalls the global packages",
                                                       "turns nvm's shell lines off", "removes nvm"})
                                               .substr(1)));
    shot("runtimes-replace-review.png");
    // Unticked, nothing is left to install.
    ASSERT_NO_FATAL_FAILURE(click(findIn(row("v20.5.0"), "versionCheck")));
    EXPECT_FALSE(findIn(row("v20.5.0"), "versionCheck")->property("checked").toBool());
    // The only version to install is now unticked, so the label drops "Install and".
    EXPECT_EQ(text("sheetPrimary"), "Replace nvm");
    ASSERT_NO_FATAL_FAILURE(click(find("sheetCancel")));
    EXPECT_FALSE(isShown("sheetHeader"));
    // Closing drops the controller as well as hiding the sheet, so opening it again starts afresh.
    EXPECT_EQ(replacement(), nullptr);
    EXPECT_EQ(fake.count("--json install"), 0u);
}

TEST_F(Sheet, ARunStopsGoesBackThenFinishesAndTurnsTheLinesBackOn) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm};
    nvm.versions = {{.tool = "node", .name = "v20.5.0", .request = "20.5.0", .isDefault = true}};
    nvm.folders = {home.home() / ".nvm"};
    // The first run has to fail at its first install, before the defaults or the shell file are
    // touched.
    fake.answer("install", "", 1, "quillfen-runtimes: node 20.5.0 is damaged\n");
    ASSERT_NO_FATAL_FAILURE(open(nvm));
    // Found again by the detections after the run, so its lines can come back.
    std::filesystem::create_directories(home.home() / ".nvm/versions/node/v20.5.0");
    // Both the release check and the shell lines have to be in before the run, since it installs
    // the one and turns off the other.
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return find("sheetPrimary")->isEnabled() && find("rcEdit-~/.zshrc") != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(click(find("sheetPrimary")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return phase() == "stopped"; }));
    EXPECT_EQ(headerText("headerTitle"), "nvm was not replaced");
    EXPECT_EQ(headerText("headerSubtitle"), "nvm works as before.");
    EXPECT_EQ(find("stopFailure")->property("title").toString(), "Replacing nvm stopped");
    EXPECT_TRUE(find("stopFailure")->property("detail").toString().contains("damaged"));
    // The single install failed, so there is nothing to report as kept.
    EXPECT_FALSE(find("keptInstalls")->isVisible());
    EXPECT_TRUE(isShown("sheetBack"));
    shot("runtimes-replace-stopped.png");
    ASSERT_NO_FATAL_FAILURE(click(find("sheetBack")));
    EXPECT_EQ(phase(), "reviewing");
    // Going back keeps the choices, so a second run does not need the boxes ticked again.
    EXPECT_TRUE(findIn(row("v20.5.0"), "versionCheck")->property("checked").toBool());

    // Now the install works; while it runs the sheet shows its progress.
    fake.program("install", "echo '" R"({"event":"step","step":"download","tool":"node"})" "'\n"
                            "echo '" R"({"event":"progress","bytes":50,"total":100})" "'\n"
                            "while [ -e \"$dir/install.wait\" ]; do sleep 0.01; done\n"
                            "echo '" R"({"event":"installed","version":"20.5.0"})" "'\n");
    // Takes away the failing answer set at the start of the test, so the program decides the
    // result.
    fake.answer("install", "");
    // The program loops for as long as this file exists. It must be there before the press, or the
    // install could end before its progress is seen.
    quillfen::testing::writeFile(fake.folder() / "install.wait", "");
    ASSERT_NO_FATAL_FAILURE(click(find("sheetPrimary")));
    // The step event alone gives a smaller fraction. Above 0.4 the 50 of 100 bytes have been
    // counted, which is the 43 percent checked below.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] {
        return phase() == "running" && isShown("stepProgress") &&
               find("stepProgress")->property("fraction").toDouble() > 0.4;
    }));
    EXPECT_EQ(headerText("headerTitle"), "Replacing nvm…");
    EXPECT_EQ(text("stepTitle"), "Installing Node.js 20.5.0");
    EXPECT_FALSE(isShown("stepDetail"));
    EXPECT_TRUE(isShown("sheetWorking"));
    // A run under way cannot be cancelled from the sheet; the working sign stands in the button's
    // place.
    EXPECT_FALSE(isShown("sheetCancel"));
    EXPECT_TRUE(find("stepProgress")->property("spoken").toString().startsWith("43 percent, "));
    shot("runtimes-replace-running.png");
    // Ends the program's loop, and it reports the version as installed.
    std::filesystem::remove(fake.folder() / "install.wait");
    fake.answer("list", json{{"node", {installed("22.11.0", false), installed("20.5.0", true)}}}.dump());
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return phase() == "done"; }));
    EXPECT_EQ(headerText("headerTitle"), "nvm is replaced");
    // Follows from `isDefault` on nvm's version: its default becomes Quillfen's.
    EXPECT_EQ(fake.count("--json use -g node 20.5.0"), 1u);
    const QStringList lines = texts("resultLine-", "summaryText");
    // Fatal, because the next lines index the list.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "Installed Node.js 20.5.0.");
    EXPECT_EQ(lines[1], "Default now: Node.js 20.5.0.");
    EXPECT_EQ(lines[2], "Turned off 2 lines in ~/.zshrc.");
    ASSERT_EQ(shown("resultNote").size(), 1u);
    // The removal switch was left off, so the note says how to remove the folders later.
    EXPECT_EQ(shown("resultNote")[0]->property("text").toString(), "nvm's folders stay. To remove it later, replace it again with Also remove nvm on.");
    const std::string off = quillfen::testing::readFile(home.home() / ".zshrc");
    // The line is kept behind a marker rather than deleted, which is what makes turning it back on
    // possible.
    EXPECT_NE(off.find("#quillfen-off# export NVM_DIR"), std::string::npos) << off;
    EXPECT_TRUE(std::filesystem::exists(home.home() / ".nvm"));
    EXPECT_TRUE(isShown("restoreNote"));
    shot("runtimes-replace-done.png");
    ASSERT_NO_FATAL_FAILURE(click(find("restoreButton")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("restoredLine"); }));
    EXPECT_EQ(findIn(find("restoredLine"), "summaryText")->property("text").toString(),
              "Turned 2 lines back on. New terminal tabs load nvm again.");
    // The lines are back, so a second press would have nothing to do.
    EXPECT_FALSE(find("restoreButton")->isEnabled());
    // The whole file equals the original, so the markers are gone and the lines around them were
    // not touched.
    EXPECT_EQ(quillfen::testing::readFile(home.home() / ".zshrc"), zshrc);
    ASSERT_NO_FATAL_FAILURE(click(find("sheetDone")));
    EXPECT_FALSE(isShown("sheetHeader"));
}

// ---- Xcode

// Turning the helper on waits for the administrator's password off the main thread: the
// row shows the step under way and the window goes on answering until the dialog closes.
TEST_F(Pane, TheWindowAnswersWhileTheHelperWaitsForThePassword) {
    HelperFakes fakes(home.root() / "helper");
    // A named pipe stands in for the password dialog: reading from it blocks until something is
    // written, which keeps the dialog open for as long as the test wants.
    ASSERT_EQ(::mkfifo(fakes.gate.c_str(), 0600), 0);
    // A failure on the way must not leave the model's worker waiting for the dialog.
    struct OpenGateAtEnd {
        // The object lives in the test body, so it goes before `TearDown` destroys the model, also
        // when a fatal check leaves the test early.
        std::filesystem::path gate;
        ~OpenGateAtEnd() {
            // Without O_NONBLOCK, opening a pipe for writing waits for a reader and would hang a
            // test whose dialog was already answered. With it the open fails at once when nobody
            // is reading, and nothing is written.
            const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] auto written = ::write(fd, "\n", 1);
                ::close(fd);
            }
        }
    } openAtEnd{fakes.gate};
    fake.answer("xcode-session", R"({"signedIn":false})");
    // The helper's row belongs to Xcode's detail, so that language is stored before the window
    // opens.
    defaults.set(settings::DefaultsKey::runtimesLanguage, "xcode");
    ASSERT_NO_FATAL_FAILURE(make(
        true, false, std::make_shared<quillfen::privileged::client::PrivilegedHelper>(fakes.requirement, fakes.setup())));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("helperButton"); }));
    EXPECT_EQ(find("helperButton")->property("text").toString(), "Turn On…");
    EXPECT_FALSE(isShown("helperSpinner"));
    ASSERT_NO_FATAL_FAILURE(click(find("helperButton")));
    // The fake's log names pkexec once the command has been started, which is the sign that the
    // worker has reached the dialog.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return fakes.logText().find("pkexec") != std::string::npos; }));
    // The dialog is up.
    EXPECT_TRUE(*model->adminHelperWorking);
    EXPECT_TRUE(isShown("helperSpinner"));
    EXPECT_FALSE(find("helperButton")->isEnabled());
    shot("runtimes-helper-waiting.png");
    // The presses are handled by the main thread, so they show that it is not the one waiting for
    // the pipe.
    ASSERT_NO_FATAL_FAILURE(click(find("languageRow-go")));
    EXPECT_EQ(text("detailName"), "Go");
    ASSERT_NO_FATAL_FAILURE(click(find("languageRow-xcode")));
    EXPECT_EQ(text("detailName"), "Xcode");
    // The detail was rebuilt for another language in between; the spinner comes from the model's
    // state and not from the row that was pressed.
    EXPECT_TRUE(isShown("helperSpinner"));
    // The person answers.
    std::ofstream(fakes.gate) << "yes\n";
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !*model->adminHelperWorking; }));
    // The worker's result reaches the model through the queued executor, so it is read only after
    // the wait above.
    EXPECT_EQ(*model->adminHelper, AdminHelperState::on);
    EXPECT_EQ(*model->adminHelperError, std::nullopt);
    EXPECT_FALSE(isShown("helperSpinner"));
    EXPECT_TRUE(find("helperButton")->isEnabled());
    EXPECT_EQ(find("helperButton")->property("text").toString(), "Turn Off");
}

TEST_F(Pane, XcodeShowsItsAccountSetupRowsAndSimulatorPlatforms) {
    // Two versions, so the test can tell actions on 16.2 from actions on the Xcode beside it.
    fake.answer("list", json{{"xcode", {installed("15.4", false), installed("16.2", true)}}}.dump());
    fake.answer("xcode-session", R"({"signedIn":false})");
    defaults.set(settings::DefaultsKey::runtimesLanguage, "xcode");
    ASSERT_NO_FATAL_FAILURE(make(true, false));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return find("appleRow") != nullptr; }));
    EXPECT_EQ(text("detailName"), "Xcode");
    EXPECT_TRUE(isShown("accountCard"));
    EXPECT_TRUE(isShown("xcodeExtras"));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("appleRow"); }));
    // The value is optional and empty until the installer has answered; signed out is an answer
    // too, so the wait is for any value.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->appleSignedIn->has_value(); }));
    EXPECT_EQ(find("appleRow")->property("subtitle").toString(),
              "Downloading Xcode needs it. Installing Xcode needs a Mac.");
    EXPECT_TRUE(find("signIn")->isEnabled());
    EXPECT_FALSE(find("signOut")->isVisible());
    // This build has no administrator helper: no row for it.
    EXPECT_FALSE(find("helperGroup")->isVisible());
    // 16.2 is installed and 9.9 is not. Only an installed version gets a setup row, so one row is
    // expected from two entries.
    model->xcodeSetupPending.set(std::set<std::string>{"16.2", "9.9"});
    settle();
    EXPECT_EQ(shown("setupRow-").size(), 1u);
    EXPECT_EQ(find("setupRow-16.2")->property("title").toString(), "Finish setting up Xcode 16.2");
    // Only the model's flag is checked. It is set back by hand on the next line, standing in for a
    // sheet that was closed.
    ASSERT_NO_FATAL_FAILURE(click(find("signIn")));
    EXPECT_TRUE(*model->signingIn);
    model->signingIn.set(false);
    reveal(find("accountCard"));
    shot("runtimes-xcode-account.png");
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("setupRow-16.2"), "finishSetup")));
    // The pending entry and the work are separate states; waiting for both keeps the next steps
    // clear of the reload.
    ASSERT_NO_FATAL_FAILURE(waitFor(
        [&] { return !model->xcodeSetupPending->contains("16.2") && !model->isWorking(RuntimeTool::xcode, "16.2"); }));
    EXPECT_EQ(fake.count("--json xcode first-launch 16.2"), 1u);
    EXPECT_EQ(shown("setupRow-").size(), 0u);

    // The simulators of 16.2: the listing fails first, then answers.
    fake.answer("xcode-platforms", "", 1, "quillfen-runtimes: simctl could not list the simulator runtimes\n");
    ASSERT_NE(find("versionRow-15.4"), nullptr);
    EXPECT_NE(findIn(find("versionRow-15.4"), "simulatorsButton"), nullptr);
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("versionRow-16.2"), "simulatorsButton")));
    // The first listing fails with status 1, which must show a failure with a way to try again and
    // not an empty list.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("platformsFailure"); }));
    EXPECT_EQ(find("platformsFailure")->property("title").toString(), "Couldn't read Xcode 16.2's simulator platforms");
    // R1 is ready and removable, R2 is being deleted, and R3 is marked as not for this Xcode. That
    // leaves two rows on show.
    const json listing{{"installed",
                        {{{"id", "R1"}, {"name", "iOS"}, {"version", "18.2"}, {"build", "22C150"}, {"state", "Ready"},
                          {"deletable", true}, {"sizeBytes", 8400000000LL}, {"forXcode", true}},
                         {{"id", "R2"}, {"name", "tvOS"}, {"version", "18.2"}, {"state", "Deleting"},
                          {"deletable", true}, {"forXcode", true}},
                         {{"id", "R3"}, {"name", "iOS"}, {"version", "17.5"}, {"deletable", true}, {"forXcode", false}}}},
                       {"downloadable", {"watchOS", "visionOS"}}};
    fake.answer("xcode-platforms", listing.dump());
    // Asks again with the new answer in place, without folding the section and opening it again.
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("platformsFailure"), "tryAgain")));
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("platformList"); }));
    EXPECT_EQ(shown("runtimeRow-").size(), 2u);
    ASSERT_NE(find("runtimeRow-iOS 18.2"), nullptr);
    EXPECT_EQ(findIn(find("runtimeRow-iOS 18.2"), "buildTag")->property("text").toString(), "22C150");
    // Decimal gigabytes: 8400000000 / 1000000000 = 8.40. In units of 1024 it would read 7.82.
    EXPECT_EQ(findIn(find("runtimeRow-iOS 18.2"), "runtimeStatus")->property("text").toString(), "8.40 GB");
    EXPECT_EQ(findIn(find("runtimeRow-tvOS 18.2"), "runtimeStatus")->property("text").toString(), "Deleting");
    // The listing calls R2 deletable, but a removal is already under way, so no button is offered.
    EXPECT_FALSE(findIn(find("runtimeRow-tvOS 18.2"), "removeRuntime")->isVisible());
    EXPECT_FALSE(isShown("noRuntimeNote"));
    EXPECT_FALSE(isShown("allInstalledNote"));
    EXPECT_EQ(shown("platformRow-").size(), 2u);
    shot("runtimes-xcode-simulators.png");
    // Removal asks first, in the row.
    fake.hold("xcode-platform");
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("runtimeRow-iOS 18.2"), "removeRuntime")));
    EXPECT_EQ(text("removalMessage"),
              "Xcode 16.2 runs its iOS simulators on it. Frees 8.40 GB. Simulators on it shut down; install it again "
              "any time.");
    ASSERT_NO_FATAL_FAILURE(click(find("confirmRemoval")));
    // The removal is held in the fake, so the spinner stays until `release` and the question has
    // to be gone by then.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return isShown("removingSpinner"); }));
    EXPECT_FALSE(isShown("runtimeConfirmation"));
    fake.release("xcode-platform");
    // The removal ends first and the list is read again after it, so both are waited for.
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->platformRemovals->empty() && isShown("platformList"); }));
    // The installer is given the runtime's id, R1, and not the "iOS 18.2" that names the row.
    EXPECT_EQ(fake.count("--json xcode platform remove R1"), 1u);
    // An install of one platform leaves the other's button alone.
    fake.hold("xcode-platform");
    ASSERT_NO_FATAL_FAILURE(click(findIn(find("platformRow-visionOS"), "installPlatform")));
    ASSERT_NO_FATAL_FAILURE(
        waitFor([&] { return findIn(find("platformRow-visionOS"), "platformProgress")->isVisible(); }));
    // Installs are tracked for each platform, so visionOS waits while watchOS stays ready.
    EXPECT_FALSE(findIn(find("platformRow-visionOS"), "installPlatform")->isEnabled());
    EXPECT_TRUE(findIn(find("platformRow-watchOS"), "installPlatform")->isEnabled());
    fake.release("xcode-platform");
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return model->platformInstalls->empty(); }));
    // The platform goes by name, together with the Xcode whose section was open.
    EXPECT_EQ(fake.count("--json xcode platform install visionOS --xcode 16.2"), 1u);
}

} // namespace
