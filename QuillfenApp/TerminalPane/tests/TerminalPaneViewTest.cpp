#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QGuiApplication>

#include <atomic>
#include <deque>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/Integration/IntegrationSettings.hpp"
#include "QuillfenApp/TerminalPane/FontsController.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "testing/ManualExecutor.hpp"
#include "testing/TempHome.hpp"
#include "QuillfenUI/Qt/QmlModule.hpp"
#include "ViewTesting.hpp"
#include "PaneViewHarness.hpp"

using namespace quillfen::terminalpane;
using namespace quillfen::terminalpane::viewtest;

namespace {

// A fonts backend held in memory: a test fills the public fields, the model reads them through the
// overrides, and the calls that matter leave a trace in chosen, installs, listings or
// iconsTurnedOn. Overrides that no test here looks at return empty results. The two counters are
// atomic because a controller built without a Queue may call in from a worker while the test
// thread reads them.
class FakeFonts final : public FontsBackend {
public:
    // Answers for both the installed and the terminal families, so a font put here counts as
    // present in both lists.
    std::vector<std::string> text;
    // Read by chosenFont and written by setFont, so after the queued work has run it shows what a
    // click in the list really saved.
    std::optional<std::string> chosen;
    std::vector<std::string> installs;
    std::vector<TerminalIcons::Report> iconReportList;
    std::vector<TerminalFontReport> fontReportList;
    std::optional<quillfen::prompt::GlyphChoice> glyphChoice;
    // What listing the release fails with; none: it lists.
    std::optional<std::string> listFailure;
    // Goes up before listRelease decides whether to throw, so failed listings count too. The
    // failed-listing test relies on this to tell a plain refresh from a real retry.
    std::atomic<int> listings{0};
    // Called off the main thread.
    std::atomic<int> iconsTurnedOn{0};
    std::vector<std::string> installedFamilies() override { return text; }
    std::vector<std::string> terminalFamilies() override { return text; }
    std::optional<std::string> chosenFont() override { return chosen; }
    std::vector<TerminalIcons::Report> iconReports() override { return iconReportList; }
    std::vector<TerminalFontReport> fontReports() override { return fontReportList; }
    std::optional<quillfen::prompt::GlyphChoice> glyphs() override { return glyphChoice; }
    bool hasHelper() override { return true; }
    void publishIconReports(const std::vector<TerminalIcons::Report>&) override {}
    void syncAfterChange(bool, bool) override {}
    bool useAutomaticGlyphs() override { return false; }
    // Lists three fixed families, or throws the scripted failure. Hack carries true, and its Get
    // button is expected to be hidden; JetBrainsMono carries false and can be fetched. Of the
    // three names just JetBrainsMono contains "mono", which is what the search test counts on.
    FontHelper::Release listRelease() override {
        ++listings;
        if (listFailure) {
            throw std::runtime_error(*listFailure);
        }
        return {"v3.4.0",
                {{"Hack", 2'400'000, true}, {"JetBrainsMono", 3'100'000, false}, {"NerdFontsSymbolsOnly", 1'000'000, false}}};
    }
    TerminalIcons::Outcome turnOnAll(const std::vector<IconTerminal>&, const FontHelper::Progress&) override { return {}; }
    TerminalIcons::Outcome turnOn(const IconTerminal&, const std::vector<std::string>&, const FontHelper::Progress&) override {
        ++iconsTurnedOn;
        return {};
    }
    std::vector<std::string> turnOff(const IconTerminal&, const std::vector<std::string>&) override { return {}; }
    std::vector<std::string> applyChosenFont(const IconTerminal&) override { return {}; }
    std::vector<std::string> revertFont(const IconTerminal&) override { return {}; }
    // Saves the family where chosenFont will find it. No family clears the choice, since the
    // optional is stored as it comes.
    TerminalIcons::Outcome setFont(const std::optional<std::string>& family) override {
        chosen = family;
        return {{"chose"}, false};
    }
    // Notes the name and reports success with an empty third part. The name handed back is the one
    // that ends up in the summary, as in "Installed JetBrainsMono".
    FontHelper::Installed install(const std::string& name, const FontHelper::Progress&) override {
        installs.push_back(name);
        return {name, "v3.4.0", {}};
    }
    std::vector<std::string> families(const std::vector<std::string>&) override { return {}; }
};

// A runner for the fonts model that runs nothing by itself: work waits in tasks until the test
// calls drain, which makes the busy and loading states observable. The functions it hands out
// point back at this object, so a Queue is declared before its model and must outlive it.
struct Queue {
    std::deque<std::function<void()>> tasks;
    TerminalFontsModel::Runner runner() {
        // Both halves of the runner push into the same queue, so background work and its follow-up
        // run on the test's thread in the order they were posted.
        auto push = [this](std::function<void()> f) { tasks.push_back(std::move(f)); };
        return {push, push};
    }
    void drain() {
        // Checks for emptiness again after each task, because a finished piece of work may post
        // its result as another task. The task is moved out and popped before it runs, so whatever
        // it posts simply joins the end, and one drain carries a refresh through to its last step.
        while (!tasks.empty()) {
            auto f = std::move(tasks.front());
            tasks.pop_front();
            f();
        }
    }
};

} // namespace

// Opens the picker from the well and drags in its two parts, the saturation and brightness field
// and the hue track, reading the outcome from the outer bound property. The colour makes a round
// trip: the picker emits picked, the handler writes bound, and the binding hands it back to the
// well.
TEST(ColorWellView, DragSetsSaturationAndBrightnessAndClampsAtTheEdges) {
    Harness h(R"(
        Item {
            property color bound: "#FF0000"
            ColorWell {
                objectName: "well"
                x: 10; y: 10
                title: "Background"
                color: parent.bound
                onPicked: c => parent.bound = c
            }
        })",
              {});
    ASSERT_TRUE(h.root);
    h.render(320, 420);
    auto* well = h.find("well");
    ASSERT_TRUE(well);
    // The field is looked up after this click, not before, since the picker's items are expected
    // to be there once it is open.
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(well, 22, 12));
    QCoreApplication::processEvents();
    auto* field = h.find("saturationBrightness");
    ASSERT_TRUE(field) << "the picker did not open";
    saveArtefact(h.window->grabWindow(), "terminal-pane-color-picker.png");
    // Positions below are fractions of the real size, so the expected colours hold whatever size
    // the picker is laid out at.
    const double w = field->width(), ht = field->height();
    // A quarter in and a quarter down: saturation 0.25, brightness 0.75 of red.
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(field, w / 4, ht / 4));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(field, w / 4, ht / 4));
    QColor bound = h.root->property("bound").value<QColor>();
    // With hue red, the red channel equals the brightness, 0.75, and green equals brightness times
    // one minus saturation: 0.75 * 0.75 = 0.5625. The tolerance of 0.01 leaves room for the click
    // landing on a whole pixel and for 8-bit channels.
    EXPECT_NEAR(bound.redF(), 0.75, 0.01);
    EXPECT_NEAR(bound.greenF(), 0.75 * 0.75, 0.01);
    auto* hex = h.find("hexField");
    ASSERT_TRUE(hex);
    // A colour picked with the mouse is written into the hex field in upper case. Typed text keeps
    // its own case, as the next test shows.
    EXPECT_EQ(hex->property("text").toString(), bound.name(QColor::HexRgb).toUpper());
    // Dragged out past the bottom-left corner: no saturation and no brightness, black.
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(field, w / 2, ht / 2));
    // The press was inside the field, so the drag still belongs to it when the pointer leaves: -30
    // has to be held at 0 across, and ht + 40 at ht down.
    QTest::mouseMove(h.window.get(), at(field, -30, ht + 40));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(field, -30, ht + 40));
    bound = h.root->property("bound").value<QColor>();
    EXPECT_EQ(bound.name(), "#000000");
    auto* knob = findItem(field, "fieldKnob");
    ASSERT_TRUE(knob);
    // The knob's top left lies 8 before the picked point in both directions. At the bottom-left
    // corner, the point (0, ht), that gives exactly (-8, ht - 8).
    EXPECT_EQ(knob->x(), -8);
    EXPECT_EQ(knob->y(), ht - 8);
    // The hue track clamps too: far right is hue 1, which is red again.
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(field, w / 2, ht / 2));
    // Past the top-right corner this time, for full saturation and full brightness. The hue drag
    // below needs such a colour to start from: on black, a change of hue would not alter the
    // colour and the check would prove nothing.
    QTest::mouseMove(h.window.get(), at(field, w + 50, -50));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(field, w + 50, -50));
    EXPECT_EQ(h.root->property("bound").value<QColor>().name(), "#ff0000");
    auto* hue = h.find("hueTrack");
    ASSERT_TRUE(hue);
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, at(hue, 20, 8));
    // Starts at 20 and ends 50 past the right end, so the value has to be held at the track's end.
    QTest::mouseMove(h.window.get(), at(hue, hue->width() + 50, 8));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, at(hue, hue->width() + 50, 8));
    bound = h.root->property("bound").value<QColor>();
    EXPECT_EQ(bound.name(), "#ff0000");
    auto* hueKnob = findItem(hue, "trackKnob");
    // Hue 0 and hue 1 are the same red, so the colour alone can't tell the two ends apart. The
    // knob can: resting at width - 16 shows that the value stayed at the right end and did not
    // wrap round to the left.
    EXPECT_EQ(hueKnob->x(), hue->width() - 16);
    saveArtefact(h.window->grabWindow(), "terminal-pane-color-picker-dragged.png");
}

// Types a colour in two parts to show when the field picks: an unfinished value leaves the colour
// alone, the full six digits pick it, and the text is not rewritten afterwards.
TEST(ColorWellView, TypedHexPicksAndStaysAsTyped) {
    Harness h(R"(
        Item {
            property color bound: "#000000"
            ColorWell { objectName: "well"; title: "Text"; color: parent.bound; onPicked: c => parent.bound = c }
        })",
              {});
    ASSERT_TRUE(h.root);
    h.render(320, 420);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(h.find("well"), 10, 10));
    QCoreApplication::processEvents();
    auto* hex = h.find("hexField");
    ASSERT_TRUE(hex);
    hex->forceActiveFocus();
    // Selects the text already in the field, so the typing replaces it; otherwise the new
    // characters would be added to the old colour.
    QTest::keyClick(h.window.get(), Qt::Key_A, Qt::ControlModifier);
    typeInto(h.window.get(), "#abc");
    // "#abc" is a valid short colour elsewhere, but here it is half of "#abcdef". Picking at three
    // digits would flash a wrong colour on the way, so bound has to be black still.
    EXPECT_EQ(h.root->property("bound").value<QColor>().name(), "#000000");
    typeInto(h.window.get(), "def");
    EXPECT_EQ(h.root->property("bound").value<QColor>().name(), "#abcdef");
    // The lower case stays, though the same colour picked with the mouse would read "#ABCDEF".
    EXPECT_EQ(hex->property("text").toString(), "#abcdef");
}

// Checks the font tab's layout on both sides of its width limit, then follows a choice and a
// download from the click through the queued work to the backend.
TEST(FontTabView, OneColumnBelow720PointsAndTwoFrom720) {
    auto backend = std::make_shared<FakeFonts>();
    backend->text = {"Hack Nerd Font Mono", "JetBrainsMono Nerd Font Mono"};
    backend->chosen = "Hack Nerd Font Mono";
    Queue queue;
    TerminalFontsModel model(backend, queue.runner());
    FontsController controller(model);
    model.refresh();
    // Finishes the refresh before the view is made, so the tab starts with its fonts and its
    // release list already there.
    queue.drain();
    Harness h("FontTab { }", {{"model", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    auto* list = h.find("fontList");
    auto* downloads = h.find("downloadList");
    ASSERT_TRUE(list && downloads);

    saveArtefact(h.render(719, 900), "terminal-pane-font-719.png");
    EXPECT_EQ(h.find("fontGrid")->property("columns").toInt(), 1);
    // In one column the two lists share a left edge and the downloads come below; at 720 it is the
    // other way round, with a shared top edge and the downloads to the right.
    EXPECT_EQ(list->x(), downloads->x());
    EXPECT_GT(downloads->y(), list->y());

    saveArtefact(h.render(720, 900), "terminal-pane-font-720.png");
    EXPECT_EQ(h.find("fontGrid")->property("columns").toInt(), 2);
    EXPECT_GT(downloads->x(), list->x());
    EXPECT_EQ(downloads->y(), list->y());
    // The title drops the trailing " Mono" of the family that is really stored. The counts are 0
    // of 0 because the backend was given no font reports.
    EXPECT_EQ(h.find("everyTerminalTitle")->property("title").toString(), "Hack Nerd Font in 0 of 0 terminals");
    EXPECT_FALSE(h.find("noTextFonts")->isVisible());

    // Choosing a row marks it before the work is done; the work then saves it.
    auto* row = h.find("fontRow-JetBrainsMono Nerd Font");
    // The row is named after the shortened family, while the controller and the backend keep the
    // full one with "Mono" at its end.
    ASSERT_TRUE(row);
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(row, 30, 10));
    EXPECT_EQ(controller.chosenFont(), "JetBrainsMono Nerd Font Mono");
    // The queue has not been drained yet: the controller already answers with the new font, the
    // backend has not been told, and "choose" marks the work as pending.
    EXPECT_EQ(controller.busy(), "choose");
    queue.drain();
    EXPECT_EQ(backend->chosen, "JetBrainsMono Nerd Font Mono");

    // "Get" downloads; the list shows its loading state until it is fetched again.
    auto* get = h.find("get-JetBrainsMono");
    ASSERT_TRUE(get);
    // The button exists for Hack as well but is hidden, matching the true that the fake release
    // gives it.
    EXPECT_FALSE(h.find("get-Hack")->isVisible());
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(get, get->width() / 2, get->height() / 2));
    // The click has queued the work and nothing more, so the loading state can be seen here. The
    // drain after it covers both the install and the listing that follows.
    EXPECT_TRUE(h.find("releaseLoading")->isVisible());
    queue.drain();
    EXPECT_EQ(backend->installs, (std::vector<std::string>{"JetBrainsMono"}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("releaseLoading")->isVisible());
    EXPECT_EQ(controller.summary(), "Installed JetBrainsMono");
    saveArtefact(h.render(720, 900), "terminal-pane-font-installed.png");
}

// A few fonts, or the listing still loading, leave no blank area: each list is as tall as
// what it shows.
TEST(FontTabView, TheListsAreAsTallAsWhatTheyShow) {
    // One font is enough here: a list with a fixed or minimum height would show itself as a height
    // larger than its single row needs.
    auto backend = std::make_shared<FakeFonts>();
    backend->text = {"Hack Nerd Font Mono"};
    Queue queue;
    TerminalFontsModel model(backend, queue.runner());
    FontsController controller(model);
    // Left undrained, so the listing waits in the queue and the tab is first rendered in its
    // loading state.
    model.refresh();
    Harness h("FontTab { }", {{"model", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(719, 900);
    auto* loading = h.find("releaseLoading");
    ASSERT_TRUE(loading);
    ASSERT_TRUE(loading->isVisible());
    // An upper bound, not an exact height: it leaves the note free to change its font or padding
    // but not to keep the room of a full list.
    EXPECT_LT(loading->height(), 100) << "blank under the loading note";
    saveArtefact(h.render(719, 900), "terminal-pane-font-loading.png");

    queue.drain();
    h.render(719, 900);
    auto* rows = h.find("fontListRows");
    ASSERT_TRUE(rows && h.find("fontRow-Hack Nerd Font"));
    EXPECT_GT(rows->height(), 0);
    // Equal heights rule out both errors at once: a taller list leaves blank space, and a shorter
    // one would cut its rows off or scroll on its own. The check for more than 0 comes first, as
    // two zeros would be equal too.
    EXPECT_EQ(rows->height(), rows->property("contentHeight").toDouble()) << "blank under the one font";
    auto* downloads = h.find("downloads");
    ASSERT_TRUE(downloads && downloads->isVisible());
    EXPECT_GT(downloads->height(), 0);
    EXPECT_EQ(downloads->height(), downloads->property("contentHeight").toDouble()) << "blank under three downloads";
    saveArtefact(h.render(719, 900), "terminal-pane-font-one-font.png");
}

// Follows a listing from loading to failure, through a refresh that must not ask again, to a retry
// that succeeds. Loading, failure and downloads take turns in the same place, so the checks look
// at what is hidden as well as at what shows.
TEST(FontTabView, AFailedListingShowsItsFailureAndTryAgainListsAgain) {
    auto backend = std::make_shared<FakeFonts>();
    backend->listFailure = "couldn't reach api.github.com";
    Queue queue;
    TerminalFontsModel model(backend, queue.runner());
    FontsController controller(model);
    model.refresh();
    Harness h("FontTab { }", {{"model", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(800, 900);
    auto* loading = h.find("releaseLoading");
    auto* failure = h.find("releaseFailure");
    ASSERT_TRUE(loading && failure);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(failure->isVisible());

    // The fake throws inside a queued task. The model has to catch that and turn it into a state,
    // or the exception would come out of drain and end the test.
    queue.drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(loading->isVisible());
    ASSERT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->property("title").toString(), "Couldn't list the Nerd Fonts");
    // The detail is the exception's own text, passed on word for word.
    EXPECT_EQ(failure->property("detail").toString(), "couldn't reach api.github.com");
    saveArtefact(h.render(800, 900), "terminal-pane-font-listing-failed.png");

    // Another refresh (the section shown again) leaves the failure standing; Try Again asks.
    const int listed = backend->listings;
    model.refresh();
    queue.drain();
    QCoreApplication::processEvents();
    // Comparing with the count taken before the refresh avoids relying on how many listings came
    // earlier.
    EXPECT_EQ(backend->listings, listed) << "a refresh listed the release again";
    EXPECT_TRUE(failure->isVisible());
    // Cleared before the click, so that the listing the retry queues finds a backend that answers.
    backend->listFailure.reset();
    auto* retry = findItem(failure, "tryAgain");
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(retry, retry->width() / 2, retry->height() / 2));
    QCoreApplication::processEvents();
    // The retry goes back to loading straight away, with the listing still in the queue, so the
    // old failure does not stay up while the new attempt runs.
    EXPECT_TRUE(loading->isVisible());
    EXPECT_FALSE(failure->isVisible());
    queue.drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(loading->isVisible());
    EXPECT_FALSE(failure->isVisible());
    EXPECT_TRUE(h.find("downloads")->isVisible());
}

TEST(FontTabView, SearchFiltersAndNamesWhatFoundNothing) {
    // No installed fonts at all, which is what brings up the noTextFonts note further down.
    auto backend = std::make_shared<FakeFonts>();
    Queue queue;
    TerminalFontsModel model(backend, queue.runner());
    FontsController controller(model);
    model.refresh();
    queue.drain();
    Harness h("FontTab { }", {{"model", QVariant::fromValue(&controller)}});
    ASSERT_TRUE(h.root);
    h.render(800, 900);
    EXPECT_TRUE(h.find("noTextFonts")->isVisible());
    // The search ignores surrounding blanks and case: " mono " finds JetBrainsMono and leaves out
    // Hack and NerdFontsSymbolsOnly.
    EXPECT_EQ(controller.downloads(" mono ").size(), 1);
    h.root->setProperty("query", " zzz ");
    QCoreApplication::processEvents();
    auto* none = h.find("noMatch");
    EXPECT_TRUE(none->isVisible());
    // Matching trims the search, but the message quotes it as typed, with the blanks inside the
    // quotation marks.
    EXPECT_EQ(none->property("text").toString(), QString::fromUtf8("No font named like “ zzz ”."));
    saveArtefact(h.render(800, 900), "terminal-pane-font-nothing-found.png");
}

// Moves between tabs and checks three things about it: the tab is stored under terminalTab, a page
// exists just while its tab is shown, and a page that is opened again starts afresh.
TEST(TerminalPaneView, TheTabBarStoresTheTabAndAFreshFontTabForgetsItsSearch) {
    quillfen::testing::TempHome home;
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", home.root() / "defaults");
    // Not one of the lower-case names the tab bar stores, so the controller has to fall back when
    // it reads this.
    defaults.set("terminalTab", "Colors");
    auto backend = std::make_shared<FakeFonts>();
    TerminalPaneController terminal(defaults, backend);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(900, 900);
    // An unknown stored value opens on Prompt.
    EXPECT_EQ(terminal.tab(), "prompt");
    // The item is absent, not merely hidden: the font page is not built until its tab is chosen.
    EXPECT_FALSE(h.find("fontGrid"));
    auto* bar = h.find("terminalTabs");
    ASSERT_TRUE(bar);
    // Emits the bar's own signal with the tab's stored name, which takes the path of a real choice
    // without depending on where the tabs are drawn.
    QMetaObject::invokeMethod(bar, "selected", Q_ARG(QString, "font"));
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string("terminalTab"), "font");
    ASSERT_TRUE(h.find("fontGrid"));
    auto* font = h.find("terminalPage");
    // The page is reached through the item property of its holder. The pointer is good until the
    // tab changes, because the holder then drops this page.
    QQuickItem* tab = font->property("item").value<QQuickItem*>();
    ASSERT_TRUE(tab);
    // Leaves a search in this page, so the empty query after coming back can't be mistaken for one
    // that was never set.
    tab->setProperty("query", "mono");
    saveArtefact(h.render(900, 900), "terminal-pane-font-tab.png");
    QMetaObject::invokeMethod(bar, "selected", Q_ARG(QString, "title"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("fontGrid"));
    QMetaObject::invokeMethod(bar, "selected", Q_ARG(QString, "font"));
    QCoreApplication::processEvents();
    // Fetched again because the earlier page went away with its tab; the old pointer must not be
    // used from here on.
    tab = font->property("item").value<QQuickItem*>();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->property("query").toString(), "");
    // "Choose Apps…" switches to the Apps tab.
    QMetaObject::invokeMethod(tab, "openApps");
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.string("terminalTab"), "apps");
}

// Starts with no terminal to be found, so the fold is open, then closes it by hand and checks that
// the choice holds when a terminal turns up.
TEST(TerminalPaneView, SupportedTerminalsFoldOpensWhenNothingIsInstalledAndRemembersTheUsersChoice) {
    quillfen::testing::TempHome home;
    // Points both the desktop entries and the program search into the temporary home. Otherwise
    // terminals installed on the machine that runs the test would be counted.
    home.setEnv("XDG_DATA_DIRS", (home.root() / "share").string());
    home.setEnv("PATH", (home.root() / "bin").string());
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", home.config() / "quillfen/defaults");
    defaults.set("terminalTab", "apps");
    // No fonts backend: this test needs just the discovery of terminals.
    TerminalPaneController terminal(defaults, nullptr);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1000);
    EXPECT_EQ(terminal.installedCount(), 0);
    auto* title = h.find("supportedTitle");
    ASSERT_TRUE(title);
    // The number is the count of supported terminals, so adding or dropping one means changing it
    // here as well.
    EXPECT_EQ(title->property("title").toString(), "Every supported terminal (28)");
    EXPECT_EQ(title->property("subtitle").toString(), "");
    ASSERT_TRUE(h.find("supportedList")->isVisible());
    auto* kitty = h.find("tile-kitty");
    ASSERT_TRUE(kitty);
    EXPECT_EQ(h.find("terminalCardBackground"), nullptr) << "no card shows";
    // Resting on a tile opens its card after a moment; leaving closes it.
    QTest::mouseMove(h.window.get(), at(kitty, 20, 14));
    // The card opens after a delay, so the test waits for showing and doesn't read it straight
    // after the move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kitty->property("showing").toBool(); }));
    EXPECT_NE(h.find("terminalCardBackground"), nullptr);
    saveArtefact(h.window->grabWindow(), "terminal-pane-apps-supported.png");
    // A point near the window's far corner, well off the tile. Closing has no delay: one turn of
    // the event loop is enough.
    QTest::mouseMove(h.window.get(), QPoint(890, 990));
    QCoreApplication::processEvents();
    EXPECT_FALSE(kitty->property("showing").toBool());
    EXPECT_EQ(h.find("terminalCardBackground"), nullptr);

    QTest::mouseClick(h.window.get(), Qt::LeftButton, {}, at(h.find("supportedHeader"), 40, 8));
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("supportedList")->isVisible());
    // Folded, the subtitle takes over from the hidden list by naming the terminals. It was empty
    // while the list was open.
    EXPECT_TRUE(title->property("subtitle").toString().startsWith("Alacritty, Cursor, Ghostty"));
    saveArtefact(h.render(900, 400), "terminal-pane-apps-folded.png");

    // With an installed terminal the stored choice still wins.
    std::filesystem::create_directories(home.data() / "applications");
    // The stream is a temporary and closes at the end of this statement, so the entry is complete
    // on disk before discover reads it.
    std::ofstream(home.data() / "applications/kitty.desktop") << "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\n";
    terminal.discover();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal.installedCount(), 1);
    EXPECT_FALSE(h.find("supportedList")->isVisible());
    EXPECT_TRUE(title->property("subtitle").toString().endsWith(" · 1 on this computer"));
}

// An installed terminal whose entry names a theme icon shows that image in its row, in
// place of the initials.
TEST(TerminalPaneView, ATerminalsThemeIconShowsOnItsTile) {
    // Builds a small icon theme, one image and one desktop entry in a temporary home, then reads a
    // pixel from the rendered window to prove that this very image is what was drawn.
    quillfen::testing::TempHome home;
    const auto share = home.root() / "share";
    home.setEnv("XDG_DATA_DIRS", share.string());
    home.setEnv("PATH", (home.root() / "bin").string());
    std::filesystem::create_directories(share / "icons/hicolor/64x64/apps");
    // Icon lookup goes through the theme's index: a folder that Directories doesn't list is not
    // searched, so without this file the image below would not be found. hicolor is the theme that
    // lookups fall back on.
    std::ofstream(share / "icons/hicolor/index.theme")
        << "[Icon Theme]\nName=Hicolor\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n";
    QImage red(64, 64, QImage::Format_ARGB32);
    // One flat, unusual colour, so a single pixel from the middle is enough to recognise the
    // image.
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString((share / "icons/hicolor/64x64/apps/kitty.png").string())));
    std::filesystem::create_directories(share / "applications");
    // Icon gives a bare name, not a path, so it has to be resolved through the theme to kitty.png.
    std::ofstream(share / "applications/kitty.desktop")
        << "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\nIcon=kitty\n";
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", home.config() / "quillfen/defaults");
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, nullptr);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1000);
    ASSERT_EQ(terminal.installedCount(), 1);
    // The row goes by the terminal's own id, not by the name of the desktop entry, which is
    // kitty.desktop here.
    auto* row = h.find("appRow-net.kovidgoyal.kitty");
    ASSERT_TRUE(row);
    auto* icon = quillfen::ui::viewtest::findInTree(row, "appIcon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(QTest::qWaitFor([&] { return icon->isVisible(); })) << "the initials show";
    // Rendered again after the icon has become visible, since the first picture may still show the
    // initials.
    const QImage shot = h.render(900, 1000);
    const QPointF middle = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2));
    // The position is in scene units and the picture in device pixels, hence the scaling: at a
    // ratio of 2, the point (100, 50) is pixel (200, 100).
    EXPECT_EQ(shot.pixelColor((middle * h.window->effectiveDevicePixelRatio()).toPoint()).rgb(), QColor(220, 20, 20).rgb());
    saveArtefact(shot, "terminal-pane-apps-theme-icon.png");
}

namespace {

using quillfen::testing::ManualExecutor;

// The app's integration settings over a temporary home, with the desktop's parts
// (accessibility, the input method) standing in and their slow work run by hand.
struct HandRunIntegration {
    // Declared first and so destroyed last. The settings are declared last and go first, while the
    // executors and the fields their callbacks use still exist.
    quillfen::testing::TempHome home;
    // Separate executors for the main thread, the probes and the input method's work, so nothing
    // posted to them runs until a test drains them.
    ManualExecutor main, probes, inputMethod;
    // What the settings are told when they ask for the accessibility permission. Changing it tells
    // them nothing; they notice at their next look.
    bool trusted = false;
    int requested = 0;
    // The callback of the repeating check, empty until the settings start one. Calling it stands
    // for one interval going by.
    std::function<void()> tick;
    // When set, the next installs throw this text. It is read at the moment of the call, so it can
    // be set after construction.
    std::optional<std::string> installFails;
    std::vector<std::string> imeCalls;
    // Held by pointer because it is built in the constructor's body, after the environment has
    // been prepared. Its callbacks capture this object, so the object must stay where it was made.
    std::unique_ptr<quillfen::app::IntegrationSettings> settings;

    HandRunIntegration() {
        // No desktop entries or programs but the test's own.
        home.setEnv("XDG_DATA_DIRS", (home.root() / "share").string());
        home.setEnv("PATH", (home.root() / "bin").string());
        using quillfen::app::IntegrationSettings;
        // Passes in the parts of the desktop that a test must control or must not touch: timers,
        // the permission, the input method and the short-name check. The file paths come from the
        // temporary home, so the shell block and the autostart entry end up there.
        settings = std::make_unique<IntegrationSettings>(
            quillfen::settings::AppDefaults(), home.paths(),
            IntegrationSettings::System{
                .main = &main,
                .probes = &probes,
                .inputMethod = &inputMethod,
                .repeat = [this](std::chrono::milliseconds, std::function<void()> ticks) -> std::shared_ptr<void> {
                    // Ignores the interval and keeps the callback for the test to fire. The
                    // returned handle is a non-null dummy that stops nothing when it is released.
                    tick = std::move(ticks);
                    return std::make_shared<int>(0);
                },
                .isTrusted = [this] { return trusted; },
                .requestTrust = [this] { ++requested; },
                .appContents = std::nullopt,
                .executable = "/opt/quillfen/bin/Quillfen",
                .appID = "dev.quillfen.Quillfen",
                .installInputMethod =
                    [this] {
                        // Noted before the throw, so an install that fails shows up in the list as
                        // well.
                        imeCalls.push_back("install");
                        if (installFails) {
                            throw std::runtime_error(*installFails);
                        }
                    },
                .removeInputMethod =
                    [this](bool) {
                        imeCalls.push_back("remove");
                        return true;
                    },
                .setInputMethodCaret = [](bool) {},
                .checkShortName = [](const std::string&, const std::filesystem::path&) {
                    return quillfen::shell::ShortName::Check(quillfen::shell::ShortName::Free{});
                },
            });
    }
    // Work on one executor may post to another: an install that finishes, for one, reports back to
    // main. So the rounds go on until a whole round has run nothing. The sum evaluates all three
    // drains in each round; joining them with || would skip the later ones.
    void runAll() {
        while (probes.drain() + inputMethod.drain() + main.drain() > 0) {
        }
    }
    // A terminal app installed for the desktop, known by its window class.
    void installApp(const std::string& file, const std::string& windowClass) {
        // The window class is used as the visible name too. That class is how the app is
        // recognised, so the program in Exec doesn't have to exist.
        quillfen::testing::writeFile(home.data() / "applications" / file,
                                     "[Desktop Entry]\nType=Application\nName=" + windowClass +
                                         "\nExec=/opt/none\nStartupWMClass=" + windowClass + "\n");
    }
    // Opens the store in this home's defaults folder as a new object with each call. The tests
    // keep it in a local because the pane's controller works with it for the rest of the test.
    quillfen::platform::Defaults defaults() const {
        return quillfen::platform::Defaults("dev.quillfen.Quillfen", home.config() / "quillfen/defaults");
    }
};

// Reads a property as text. A property the item lacks gives an empty string, not an error, and the
// item itself must not be null, so the tests assert it first.
QString text(const QQuickItem* item, const char* property = "text") { return item->property(property).toString(); }

// Clicks the middle of the item and lets the events run, so bindings have caught up when the
// caller reads them. The item must be laid out already, since the point comes from its size.
void click(QQuickWindow* window, const QQuickItem* item) {
    QTest::mouseClick(window, Qt::LeftButton, {}, at(item, item->width() / 2, item->height() / 2));
    QCoreApplication::processEvents();
}

} // namespace

// Goes through the integration's whole cycle from the Apps tab: off, on with a step left,
// permitted, and off again. On the way it checks the login entry, and at the end the layout of the
// cards and the slot for the short-name card.
TEST(AppsTabView, TheStatusCardAndTheAccessCardActOnTheIntegrationAndTheCardsSplitAt800Points) {
    HandRunIntegration integration;
    auto& settings = *integration.settings;
    // Makes the starting state explicit, so the test doesn't hang on what the settings hold when
    // they are new.
    settings.switchShell(false);
    // VS Code finds the cursor through accessibility.
    integration.installApp("code.desktop", "Code");
    auto defaults = integration.defaults();
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, nullptr, &settings);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(800, 1300);

    // Off: the empty muted ring with "power", and "Turn On" as the prominent button.
    auto* title = h.find("statusTitle");
    auto* detail = h.find("statusDetail");
    auto* ring = h.find("statusRing");
    auto* button = h.find("shellSwitch");
    ASSERT_TRUE(title && detail && ring && button);
    EXPECT_EQ(text(title), "Autocomplete is off");
    EXPECT_EQ(text(detail), "Turn it on to add a small marked block to ~/.zshrc; a backup is saved first.");
    EXPECT_EQ(text(ring, "symbol"), "power");
    EXPECT_EQ(ring->property("filled").toDouble(), 0.0);
    EXPECT_EQ(text(button), "Turn On");
    EXPECT_FALSE(h.find("shellFailure")->isVisible());
    // Being off must leave no trace: switching off did not create a start-up file that was not
    // there.
    EXPECT_FALSE(std::filesystem::exists(integration.home.home() / ".zshrc"));

    // Turn On writes the block; accessibility is the one step left.
    click(h.window.get(), button);
    // True without running the held-back executors: the block is written as part of the click
    // itself.
    EXPECT_TRUE(settings.shellEnabled());
    EXPECT_NE(quillfen::testing::readFile(integration.home.home() / ".zshrc").find("quillfen"), std::string::npos);
    EXPECT_EQ(text(title), "One step left");
    EXPECT_EQ(text(ring, "symbol"), "hand.raised.fill");
    EXPECT_EQ(text(ring, "tint"), "accent");
    EXPECT_EQ(text(button), "Turn Off");

    auto* allow = h.find("accessibilityAllow");
    auto* allowed = h.find("accessibilityAllowed");
    ASSERT_TRUE(allow && allowed);
    // The two items share one place on the card, so they are checked as a pair, with just one of
    // them visible.
    EXPECT_TRUE(allow->isVisible());
    EXPECT_FALSE(allowed->isVisible());
    saveArtefact(h.render(800, 1300), "terminal-pane-apps.png");

    // Allow… asks the desktop; once the switch is seen on, "Allowed" takes the button's place.
    click(h.window.get(), allow);
    EXPECT_EQ(integration.requested, 1);
    // Asking is not the same as being allowed. The button stays until a later check finds the
    // permission granted.
    EXPECT_TRUE(allow->isVisible());
    // The request has started the repeating check; without it there would be nothing here to
    // notice the grant.
    ASSERT_TRUE(integration.tick);
    integration.trusted = true;
    // Reads trusted again through the callback, which is what moves the title, the ring and the
    // button on to their final state.
    integration.tick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(allow->isVisible());
    EXPECT_TRUE(allowed->isVisible());
    EXPECT_EQ(text(title), "Autocomplete is on");
    EXPECT_EQ(text(ring, "symbol"), "checkmark");
    EXPECT_EQ(ring->property("filled").toDouble(), 1.0);

    // Open at login is the autostart entry.
    const auto entry = integration.home.config() / "autostart/dev.quillfen.Quillfen.desktop";
    auto* login = h.find("loginSwitch");
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->property("isOn").toBool());
    click(h.window.get(), login);
    // The switch has no store of its own to check: the file's presence is the outcome, and
    // switching back removes it.
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(login->property("isOn").toBool());
    EXPECT_FALSE(h.find("loginFailure")->isVisible());
    click(h.window.get(), login);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(login->property("isOn").toBool());

    // Turn Off takes the block out again.
    click(h.window.get(), button);
    EXPECT_FALSE(settings.shellEnabled());
    EXPECT_EQ(text(title), "Autocomplete is off");
    EXPECT_EQ(text(button), "Turn On");

    // The cards under the table: one column below 800 points, two from 800.
    auto* grid = h.find("cardGrid");
    auto* access = h.find("accessCard");
    ASSERT_TRUE(grid && access);
    h.render(799, 1300);
    EXPECT_EQ(grid->property("columns").toInt(), 1);
    EXPECT_DOUBLE_EQ(access->width(), 799.0);
    h.render(800, 1300);
    EXPECT_EQ(grid->property("columns").toInt(), 2);
    // Two equal columns with a gap of 20: (800 - 20) / 2 = 390. At 799 the single column takes the
    // full width.
    EXPECT_DOUBLE_EQ(access->width(), 390.0);

    // The app's short-name card: no place for it until the app hands one over, then its
    // view, given the card, in the second column.
    EXPECT_FALSE(h.find("shortNameCard")->isVisible());
    // A folder of its own for the view's file, apart from the home that the integration reads.
    quillfen::testing::TempHome views;
    const auto view = views.root() / "CardView.qml";
    // The view declares card as required, so it can be created just when the pane passes the card
    // in. Showing the card's object name proves that the right object arrived.
    quillfen::testing::writeFile(view, "import QtQuick\nText { objectName: \"cardText\"; required property QtObject card;"
                                       " text: card.objectName }\n");
    QObject card;
    card.setObjectName("the card");
    terminal.setShortNameCard(&card, QUrl::fromLocalFile(QString::fromStdString(view.string())));
    QCoreApplication::processEvents();
    auto* shortName = h.find("shortNameCard");
    ASSERT_TRUE(shortName->isVisible());
    ASSERT_TRUE(h.find("cardText"));
    EXPECT_EQ(text(h.find("cardText")), "the card");
    EXPECT_DOUBLE_EQ(shortName->width(), 390.0);
    // Both positions are turned into scene coordinates, since the cards' own x values are relative
    // to their parents. Further right than the first card's right edge means the second column.
    EXPECT_GT(shortName->mapToScene({0, 0}).x(), access->mapToScene({0, 0}).x() + 390.0);
    saveArtefact(h.render(800, 1300), "terminal-pane-apps-short-name-slot.png");
    // Handing over null empties the slot. It is done while the card and the view's file still
    // exist: both are declared after terminal, so they are destroyed before it.
    terminal.setShortNameCard(nullptr, {});
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.find("shortNameCard")->isVisible());
    // The view is gone from the tree, not just hidden along with its slot.
    EXPECT_FALSE(h.find("cardText"));
}

// Zed's desktop entry in the home's applications.
static void installZed(const quillfen::testing::TempHome& home) {
    std::filesystem::create_directories(home.data() / "applications");
    // The file's name without its ending, dev.zed.Zed, is the id under which the table's row and
    // cells are found.
    std::ofstream(home.data() / "applications/dev.zed.Zed.desktop")
        << "[Desktop Entry]\nType=Application\nName=Zed\nExec=zed %U\n";
}

// The table's cells and the "Set Up Icons" button say what they mean while the pointer
// rests on them, and tell screen readers the same.
TEST(AppsTabView, TheTablesCellsShowTheirHelpOnHover) {
    // Zed serves as the example because its autocomplete cell has something to explain: the
    // integration is on, yet the popup does not reach it while the input method is off.
    HandRunIntegration integration;
    auto& settings = *integration.settings;
    settings.switchShell(true);
    auto defaults = integration.defaults();
    defaults.set("terminalTab", "apps");
    installZed(integration.home);
    TerminalPaneController terminal(defaults, nullptr, &settings);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(800, 1300);
    terminal.discover();
    QCoreApplication::processEvents();
    auto* circle = h.find("cell-dev.zed.Zed-0");
    ASSERT_TRUE(circle);
    // Column 0 is the autocomplete cell. Its help puts the empty circle into words.
    EXPECT_EQ(helpOver(*h.window, circle), "Not supported");
    // Reads the description given to screen readers, without moving the pointer.
    EXPECT_EQ(describedAs(h.find("setUpIcons")),
              "Installs a Nerd Font where one is missing and turns icons on wherever Quillfen can");
    saveArtefact(h.window->grabWindow(), "terminal-pane-apps-cell-help.png");
}

// Follows the input method's row through its life: hidden, shown with Zed installed, busy, failed,
// cleared, and hidden again once Zed is gone. The install and the removal are held back on the
// executor, so the time in between can be seen.
TEST(AppsTabView, TheZedRowShowsTheSpinnerWhileTheInputMethodInstallsAndItsFailureUntilItIsRemoved) {
    HandRunIntegration integration;
    auto& settings = *integration.settings;
    settings.switchShell(true);
    auto defaults = integration.defaults();
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, nullptr, &settings);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(800, 1300);
    auto* row = h.find("zedRow");
    ASSERT_TRUE(row);
    // Neither wanted nor needed: no row.
    EXPECT_FALSE(row->isVisible());
    EXPECT_TRUE(h.find("noApps")->isVisible());
    EXPECT_FALSE(h.find("appTable")->isVisible());

    // Zed finds its cursor only through the input method: with Zed installed the row shows.
    installZed(integration.home);
    terminal.discover();
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->isVisible());
    auto* zedSwitch = h.find("zedSwitch");
    auto* busy = h.find("zedBusy");
    auto* failure = h.find("zedFailure");
    ASSERT_TRUE(zedSwitch && busy && failure);
    EXPECT_TRUE(zedSwitch->isVisible());
    EXPECT_FALSE(zedSwitch->property("isOn").toBool());
    EXPECT_FALSE(busy->isVisible());
    // Its table row: an empty circle for autocomplete; the icons feature does not know it.
    EXPECT_FALSE(h.find("noApps")->isVisible());
    // Looks the cell up anew at each call, because the table may have rebuilt its rows since the
    // last one. The name built here lives until find returns.
    auto cell = [&](int column) { return h.find(("cell-dev.zed.Zed-" + std::to_string(column)).c_str()); };
    ASSERT_TRUE(cell(0) && cell(1) && cell(2) && cell(3));
    EXPECT_EQ(text(cell(0), "kind"), "emptyCircle");
    for (int column : {1, 2, 3}) {
        EXPECT_EQ(text(cell(column), "kind"), "dash") << column;
    }
    // The columns have fixed widths: 120 for autocomplete and 68 for the icons column next to it.
    EXPECT_EQ(cell(0)->width(), 120.0);
    EXPECT_EQ(cell(1)->width(), 68.0);
    EXPECT_EQ(text(h.find("appTitle"), "subtitle"), "Autocomplete: not supported");

    // On: the spinner until the install has run, then its failure under the switch.
    integration.installFails = "ibus-daemon is not running";
    // Turns the wish on at once, which is why zedInput is already true below, while the install
    // itself waits on its executor.
    click(h.window.get(), zedSwitch);
    EXPECT_TRUE(settings.zedInput());
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(zedSwitch->isVisible());
    saveArtefact(h.render(800, 1300), "terminal-pane-apps-zed-busy.png");
    // Runs the install, which throws the text set above, and then the follow-up that brings the
    // outcome back to the view.
    integration.runAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(integration.imeCalls, std::vector<std::string>{"install"});
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(zedSwitch->isVisible());
    // A failed install does not undo the user's choice: the switch stays on and the note below it
    // says what went wrong.
    EXPECT_TRUE(zedSwitch->property("isOn").toBool());
    // The switch is what counts for the table: the green check.
    EXPECT_EQ(text(cell(0), "kind"), "check");
    EXPECT_EQ(text(h.find("appTitle"), "subtitle"), "Autocomplete: the popup opens at the cursor");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(text(failure, "title"), "Couldn't change Zed's input method");
    EXPECT_EQ(text(failure, "detail"), "ibus-daemon is not running");
    saveArtefact(h.render(800, 1300), "terminal-pane-apps-zed-failed.png");

    // Off: the note goes once the removal has gone through.
    click(h.window.get(), zedSwitch);
    EXPECT_FALSE(settings.zedInput());
    EXPECT_FALSE(zedSwitch->property("isOn").toBool());
    integration.runAll();
    QCoreApplication::processEvents();
    // Switching off asks for a removal even though the install had failed, and the failure goes
    // when that removal reports success.
    EXPECT_EQ(integration.imeCalls, (std::vector<std::string>{"install", "remove"}));
    EXPECT_FALSE(failure->isVisible());
    // The row stays while Zed is installed.
    EXPECT_TRUE(row->isVisible());

    // Removed while another app was in front: gone once this app is active again.
    std::filesystem::remove(integration.home.data() / "applications/dev.zed.Zed.desktop");
    // (The offscreen platform never changes the state: the announcement stands in.)
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // Losing the front does not start a new search: the table still lists Zed until the app
    // becomes active.
    EXPECT_TRUE(h.find("appTable")->isVisible());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal.installedCount(), 0);
    EXPECT_FALSE(row->isVisible());
    EXPECT_TRUE(h.find("noApps")->isVisible());
}

// With autocomplete on, the terminal the popup could not open in is what the card says,
// not that autocomplete is on; a popup shown again takes it back.
TEST(AppsTabView, TheStatusCardNamesATerminalAutocompleteDoesNotReach) {
    // Konsole is the example of a terminal that needs the input method, not accessibility. The
    // test plays the popup's part by setting the unreached terminal itself.
    HandRunIntegration integration;
    auto& settings = *integration.settings;
    settings.switchShell(true);
    integration.installApp("org.kde.konsole.desktop", "Konsole");
    auto defaults = integration.defaults();
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, nullptr, &settings);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(800, 1300);
    auto* title = h.find("statusTitle");
    auto* detail = h.find("statusDetail");
    auto* ring = h.find("statusRing");
    ASSERT_TRUE(title && detail && ring);
    // On with no step left, even though the permission is not granted: the one installed terminal
    // has no use for it.
    ASSERT_EQ(text(title), "Autocomplete is on");

    // Carries the terminal's name and the reason. The reason picks the advice in the detail text
    // and brings up the input method's row.
    settings.setUnreached(quillfen::app::Unreached{.terminal = "Konsole", .why = quillfen::app::Unreached::Why::inputMethod});
    QCoreApplication::processEvents();
    EXPECT_EQ(text(title), "Autocomplete doesn't reach Konsole");
    EXPECT_EQ(text(detail), "Konsole tells the input method where its cursor is. Turn on Quillfen's input method in "
                            "Settings › Terminal › Apps.");
    EXPECT_EQ(text(ring, "tint"), "orange");
    // Konsole tells its cursor to the input method: its row is the one to turn on.
    auto* zedSwitch = h.find("zedSwitch");
    ASSERT_TRUE(zedSwitch);
    EXPECT_TRUE(h.find("zedRow")->isVisible());
    // The switch is the one Zed uses, with the title naming the terminal that needs it now.
    EXPECT_EQ(text(zedSwitch, "title"), "Autocomplete in Konsole");
    saveArtefact(h.render(800, 1300), "terminal-pane-apps-unreached.png");

    // Clearing it must bring back the plain state in full, the ring's colour included.
    settings.setUnreached(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(title), "Autocomplete is on");
    EXPECT_EQ(text(ring, "tint"), "green");
}

// Puts two sources together in one table: kitty is known to both the integration and the fonts
// model, VS Code to the fonts model alone. It checks how a cell's kind follows from what each
// source says.
TEST(AppsTabView, TheTableShowsEachTerminalsCellsAndTheNotesOfTheFontsModel) {
    HandRunIntegration integration;
    integration.settings->switchShell(true);
    std::filesystem::create_directories(integration.home.data() / "applications");
    std::ofstream(integration.home.data() / "applications/kitty.desktop")
        << "[Desktop Entry]\nType=Application\nName=kitty\nExec=kitty\n";
    auto backend = std::make_shared<FakeFonts>();
    const auto kitty = *IconTerminal::withID("kitty");
    const auto vscode = *IconTerminal::withID("vscode");
    // kitty can turn its icons on and VS Code has them on already; both come out as a toggle. The
    // font report covers kitty alone, so VS Code's font cell is a dash.
    backend->iconReportList = {{kitty, TerminalIcons::Status::canTurnOn, "kitty can show icons", false},
                            {vscode, TerminalIcons::Status::ready, "VS Code shows icons", false}};
    backend->fontReportList = {{kitty, TerminalFontReport::Status::canFollow, std::nullopt, "kitty draws with its own font", true}};
    // A prompt set to ascii draws no icons, which is what the note above the switches has to
    // explain.
    backend->glyphChoice = quillfen::prompt::GlyphChoice::ascii;
    auto defaults = integration.defaults();
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, backend, integration.settings.get());
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(800, 1300);
    // The fonts model has no hand-run queue here, so its reports arrive in their own time. Waiting
    // for a cell that comes from those reports makes sure they are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.find("cell-vscode-1") != nullptr; }, 5000));

    // Gives "missing" for a cell that isn't there, so a failed comparison says so and nothing is
    // read from a null item.
    auto kind = [&](const std::string& id, int column) {
        auto* cell = h.find(("cell-" + id + "-" + std::to_string(column)).c_str());
        return cell ? text(cell, "kind") : QString("missing");
    };
    // kitty: autocomplete, an icon switch that can turn on, a font switch waiting for a font.
    const std::string kittyID = terminal.appRows().at(0).toMap().value("id").toString().toStdString();
    EXPECT_EQ(kind(kittyID, 0), "check");
    // The integration removed (as `quillfen uninstall --all` does): no terminal gets the popup.
    std::filesystem::remove(integration.home.home() / ".zshrc");
    // The file was removed behind the settings' back, so they have to be told to look again before
    // the table can change.
    integration.settings->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(kind(kittyID, 0), "emptyCircle");
    // Writes the block back into the file that was removed, and the autocomplete cell returns to
    // its check.
    integration.settings->updateShellBlock();
    QCoreApplication::processEvents();
    EXPECT_EQ(kind(kittyID, 0), "check");
    EXPECT_EQ(kind(kittyID, 1), "toggle");
    EXPECT_EQ(kind(kittyID, 2), "toggle");
    EXPECT_EQ(kind(kittyID, 3), "dash");
    // VS Code, known only to the icons feature, comes last with no autocomplete.
    EXPECT_EQ(terminal.appRows().size(), 2);
    EXPECT_EQ(kind("vscode", 0), "dash");
    EXPECT_EQ(kind("vscode", 1), "toggle");
    EXPECT_EQ(kind("vscode", 2), "dash");

    EXPECT_TRUE(h.find("setUpIcons")->isEnabled());
    auto* iconsNote = h.find("iconsNote");
    ASSERT_TRUE(iconsNote);
    EXPECT_TRUE(iconsNote->isVisible());
    EXPECT_EQ(terminal.iconsNote(),
              "The icon switches have no effect: the prompt uses no icons (prompt.glyphs ascii).");
    EXPECT_TRUE(h.find("fontNote")->isVisible());
    saveArtefact(h.render(800, 1300), "terminal-pane-apps-table.png");

    // The font switch waits for a font; the icon switch turns kitty's icons on.
    auto* fontCell = h.find(("cell-" + kittyID + "-2").c_str());
    // The switch is taken as the last child of its cell, so an item added after it in the cell
    // would break this lookup.
    auto* fontSwitch = fontCell->childItems().last();
    // The backend has no chosen font, and with nothing to apply the switch is shown but can't be
    // used.
    EXPECT_FALSE(fontSwitch->isEnabled());
    EXPECT_EQ(fontSwitch->property("title").toString(), "The chosen font in kitty");
    auto* iconCell = h.find(("cell-" + kittyID + "-1").c_str());
    auto* iconSwitch = iconCell->childItems().last();
    EXPECT_TRUE(iconSwitch->isEnabled());
    EXPECT_FALSE(iconSwitch->property("isOn").toBool());
    click(h.window.get(), iconSwitch);
    // The click hands the work to the fonts model's own runner, so the count is awaited. Exactly 1
    // also rules out a second call up to that moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->iconsTurnedOn.load() == 1; }, 5000));
}

// Takes the pill through off, on, one step left and needs attention by changing the installed
// apps, the permission and the start-up file, then checks that a click leads to the Apps tab.
TEST(SetupPillView, FourStatesOneHelpAndAClickShowsApps) {
    HandRunIntegration integration;
    auto& settings = *integration.settings;
    settings.switchShell(false);
    auto defaults = integration.defaults();
    defaults.set("terminalTab", "font");
    auto backend = std::make_shared<FakeFonts>();
    TerminalPaneController terminal(defaults, backend, &settings);
    // The pill as the settings window's heading shows it, over the pane.
    Harness h(R"(
        Column {
            id: host
            required property TerminalPaneController terminal
            SetupPill { integration: host.terminal.integration; onOpen: host.terminal.tab = "apps" }
            TerminalPane { width: host.width; terminal: host.terminal }
        })",
              {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(800, 900);
    auto* pill = h.find("setupPill");
    ASSERT_TRUE(pill);
    // The muted and accent colours are read from the engine's palette, so these expectations
    // follow the theme. The green and the orange below are fixed values.
    const QColor muted = quillfen::kit::KitEnvironment::of(*h.engine).palette()->property("muted").value<QColor>();
    const QColor accent = quillfen::kit::KitEnvironment::of(*h.engine).palette()->property("accent").value<QColor>();
    struct State {
        const char* title;
        const char* symbol;
        QColor colour;
    };
    // Lets pending changes through first, then checks title, symbol and colour together. The help
    // text is not part of State because it is the same in all the states.
    auto expect = [&](const State& s) {
        QCoreApplication::processEvents();
        EXPECT_EQ(text(pill, "title"), s.title);
        EXPECT_EQ(text(pill, "symbol"), s.symbol) << s.title;
        EXPECT_EQ(pill->property("color").value<QColor>(), s.colour) << s.title;
        EXPECT_EQ(text(pill, "help"), "Autocomplete's setup: open Apps");
    };
    expect({"Autocomplete is off", "power", muted});
    saveArtefact(h.window->grabWindow().copy(0, 0, 300, 40), "terminal-pane-setup-pill-off.png");
    // With only terminals whose cursor needs no accessibility (kitty's grid report),
    // the permission is no step of the setup.
    integration.installApp("kitty.desktop", "kitty");
    // Announcing the app as active makes it look again at the installed terminals, so the new
    // desktop entry counts from here.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settings.switchShell(true);
    // The permission is still missing at this point, yet the setup is complete, because kitty
    // doesn't need it.
    expect({"Autocomplete is on", "checkmark", QColor("#34C759")});
    // VS Code needs it.
    integration.installApp("code.desktop", "Code");
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    expect({"One step left", "hand.raised.fill", accent});
    // The permission granted while another app was in front shows when this one is back.
    integration.trusted = true;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    expect({"Autocomplete is on", "checkmark", QColor("#34C759")});
    // The marked block taken out of the start-up file by hand.
    quillfen::testing::writeFile(integration.home.home() / ".zshrc", "# mine\n");
    // The settings still want the integration on, but the block is no longer in the file. That
    // mismatch is what "Setup needs attention" stands for, as opposed to plain "off".
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    expect({"Setup needs attention", "exclamationmark", QColor("#FF9500")});
    saveArtefact(h.window->grabWindow().copy(0, 0, 300, 40), "terminal-pane-setup-pill-failed.png");

    // A click shows the Apps tab; a second click there changes nothing.
    QSignalSpy tabs(&terminal, &TerminalPaneController::tabChanged);
    click(h.window.get(), pill);
    EXPECT_EQ(defaults.string("terminalTab"), "apps");
    EXPECT_TRUE(h.find("appsCard"));
    click(h.window.get(), pill);
    // Two clicks and one change: choosing the tab that is already shown must not announce it
    // again.
    EXPECT_EQ(tabs.count(), 1);
}

// Uses the number of font rows to tell whether a refresh has happened: the backend's fonts are
// changed quietly, and the rows follow just when the model reads them again.
TEST(TerminalPaneView, TheFontsRefreshWhenTheSectionShowsAndOnPublishedIconsOnlyWhileItIsShown) {
    quillfen::testing::TempHome home;
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", home.root() / "defaults");
    defaults.set("terminalTab", "font");
    auto backend = std::make_shared<FakeFonts>();
    backend->text = {"Hack Nerd Font Mono"};
    TerminalPaneController terminal(defaults, backend);
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    // Loading the pane is not enough; it counts as on screen once its window has been rendered.
    EXPECT_FALSE(terminal.onScreen());
    h.render(800, 900);
    EXPECT_TRUE(terminal.onScreen());
    // One installed font gives 2 rows, so the list holds one row more than there are fonts. Two
    // fonts give 3 in the same way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.fonts()->fontRows().size() == 2; }, 5000));

    // Published while the window is away: nothing until the section shows again.
    backend->text = {"Hack Nerd Font Mono", "JetBrainsMono Nerd Font Mono"};
    h.window->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(terminal.onScreen());
    terminal.iconsPublished();
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives a
    // wrongly started refresh time to finish and show itself in the count.
    QTest::qWait(200);
    EXPECT_EQ(terminal.fonts()->fontRows().size(), 2);
    h.window->show();
    QCoreApplication::processEvents();
    // Coming back on screen brings in what was published meanwhile, without a second call to
    // iconsPublished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.fonts()->fontRows().size() == 3; }, 5000));
    // Published while shown: at once.
    backend->text = {"Hack Nerd Font Mono"};
    terminal.iconsPublished();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.fonts()->fontRows().size() == 2; }, 5000));
}

// What an older Quillfen left for the terminals of macOS (their profiles in preference
// files of its own, records in icons.json) brings no row for them to the Apps table: its
// rows are the terminals whose settings are found on this computer.
TEST(AppsTabView, TheTerminalsOfMacOSHaveNoRowWhatEverAnOlderQuillfenLeft) {
    // Lays out the leftover files together with one real kitty configuration, then reads them
    // through the system's fonts backend and not a fake, since what that backend makes of the
    // files is the point.
    quillfen::testing::TempHome home;
    home.setEnv("XDG_DATA_DIRS", (home.root() / "share").string());
    home.setEnv("PATH", (home.root() / "bin").string());
    const auto defaultsFolder = home.config() / "quillfen/defaults";
    quillfen::testing::writeFile(defaultsFolder / "com.apple.Terminal.json",
                                 R"({"Default Window Settings": "Basic", "Window Settings": {"Basic": {}}})");
    quillfen::testing::writeFile(defaultsFolder / "com.googlecode.iterm2.json",
                                 R"({"New Bookmarks": [{"Guid": "G-1", "Normal Font": "Monaco 12"}]})");
    quillfen::testing::writeFile(
        home.config() / "quillfen/icons.json",
        R"({"off": ["terminal"], "changes": {"iterm2": [{"place": {"store": "iterm2Profile", "location": "G-1",)"
        R"( "key": "Non Ascii Font"}, "wrote": "SymbolsNFM 12"}]}})");
    // The one sign of kitty in this home: there is no desktop entry and no program, so its row can
    // come from the settings file alone.
    quillfen::testing::writeFile(home.config() / "kitty/kitty.conf", "font_size 11\n");
    quillfen::platform::Defaults defaults("dev.quillfen.Quillfen", defaultsFolder);
    defaults.set("terminalTab", "apps");
    TerminalPaneController terminal(defaults, systemFontsBackend(home.paths()));
    Harness h("TerminalPane { }", {{"terminal", QVariant::fromValue(&terminal)}});
    ASSERT_TRUE(h.root);
    h.render(900, 1000);
    // Collects the ids in the order of the table, so the comparison below covers extra rows as
    // well as missing ones.
    const auto rowIDs = [&] {
        QStringList ids;
        for (const auto& row : terminal.appRows()) {
            ids << row.toMap().value("id").toString();
        }
        return ids;
    };
    // Waits for both the model's row and the item drawn for it. Without that, the checks for
    // absent rows could pass on a table that is still empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowIDs().contains("kitty") && h.find("appRow-kitty"); }, 20000))
        << rowIDs().join(", ").toStdString();
    EXPECT_EQ(rowIDs(), QStringList{"kitty"});
    // The same two terminals once more, in the view itself, under the ids they would have there.
    for (const char* gone : {"appRow-terminal", "appRow-iterm2"}) {
        EXPECT_EQ(h.find(gone), nullptr) << gone;
    }
    saveArtefact(h.render(900, 1000), "terminal-pane-apps-no-macos-terminals.png");
}
