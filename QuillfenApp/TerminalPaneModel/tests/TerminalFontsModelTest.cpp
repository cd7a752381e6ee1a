/*
 * Drives the model behind the terminal fonts settings through its refreshes and operations, mostly
 * against a fake backend that records the calls it gets. The model hands slow work to a runner and
 * takes the answers back on its own thread. Here both sides are plain queues, so a test decides
 * when work runs and in which order the answers land. Much of the file concerns that order: marks
 * set at once, one operation at a time, and older answers that must not undo newer choices. The
 * last test uses the real icons feature on a temporary home, to follow what is written to disk.
 */
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"

#include <deque>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "QuillfenIcons/IconsError.hpp"
#include "testing/TempHome.hpp"

using namespace quillfen::terminalpane;
using quillfen::icons::IconsError;
namespace fs = std::filesystem;
namespace qtest = quillfen::testing;

// fontconfig keeps the fonts registered for the process in structures it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
using Status = TerminalFontReport::Status;

namespace {

// The name differs from the id, so a test can see which of the two the model uses: busy keys show
// "kitty", failure lines show "alacritty app".
IconTerminal terminal(const std::string& id) {
    IconTerminal t;
    t.id = id;
    t.name = id + " app";
    return t;
}

// Stands in for the icons feature and the font runner, and records what is asked.
class FakeBackend final : public FontsBackend {
public:
    std::vector<std::string> nerdFamilies = {"Hack Nerd Font", "Hack Nerd Font Mono"};
    // The families offered for terminals, as opposed to every Nerd Font above. An installed font
    // is chosen only if one of its families is in this list.
    std::vector<std::string> text = {"Hack Nerd Font Mono"};
    std::optional<std::string> chosen;
    std::vector<TerminalFontReport> reports;
    bool helper = true;
    // The answer of useAutomaticGlyphs. When it is false, the model has nothing to follow up.
    bool selection = true;
    int listed = 0;
    // Without a value, listRelease throws, which is how a test makes the listing fail.
    std::optional<FontHelper::Release> release = FontHelper::Release{"v3", {{"Hack", 10, false}}};
    std::vector<std::string> calls;
    std::vector<std::string> installedFiles = {"/fonts/a.ttf"};
    // What families answers for freshly installed files. It has nothing to do with
    // installedFamilies, which returns nerdFamilies.
    std::vector<std::string> installedFamilies_ = {"Meslo Nerd Font", "MesloLGS Nerd Font Mono"};
    // Ids of the terminals whose applyChosenFont throws.
    std::set<std::string> failing;

    // Counts calls of installedFamilies, which the tests use as the number of times a refresh has
    // read the backend.
    int reads = 0;

    std::vector<std::string> installedFamilies() override {
        ++reads;
        return nerdFamilies;
    }
    std::vector<std::string> terminalFamilies() override { return text; }
    std::optional<std::string> chosenFont() override { return chosen; }
    std::vector<TerminalIcons::Report> iconReports() override { return {}; }
    std::vector<TerminalFontReport> fontReports() override { return reports; }
    std::optional<quillfen::prompt::GlyphChoice> glyphs() override { return std::nullopt; }
    bool hasHelper() override { return helper; }
    void publishIconReports(const std::vector<TerminalIcons::Report>&) override {}
    // Writes both flags as digits, adjust first: "sync 10" means adjust without post.
    void syncAfterChange(bool adjust, bool post) override {
        calls.push_back(std::string("sync ") + (adjust ? "1" : "0") + (post ? "1" : "0"));
    }
    bool useAutomaticGlyphs() override {
        calls.emplace_back("auto glyphs");
        return selection;
    }
    FontHelper::Release listRelease() override {
        // Counted before the possible throw, so failed listings are included in the total.
        ++listed;
        if (!release) {
            throw IconsError("no list");
        }
        return *release;
    }
    // The true in this outcome turns up as the second digit of the sync that follows, "sync 11".
    // The outcome of turnOn holds false and leads to "sync 10".
    TerminalIcons::Outcome turnOnAll(const std::vector<IconTerminal>&, const FontHelper::Progress&) override {
        return {{"all on"}, true};
    }
    TerminalIcons::Outcome turnOn(const IconTerminal& t, const std::vector<std::string>&,
                                  const FontHelper::Progress&) override {
        calls.push_back("on " + t.id);
        return {{"on"}, false};
    }
    std::vector<std::string> turnOff(const IconTerminal& t, const std::vector<std::string>&) override {
        calls.push_back("off " + t.id);
        return {};
    }
    std::vector<std::string> applyChosenFont(const IconTerminal& t) override {
        // Recorded before the throw, so calls also holds attempts that failed.
        calls.push_back("apply " + t.id);
        if (failing.contains(t.id)) {
            throw IconsError("cannot write");
        }
        return lines;
    }
    std::vector<std::string> revertFont(const IconTerminal& t) override {
        calls.push_back("revert " + t.id);
        return {};
    }
    TerminalIcons::Outcome setFont(const std::optional<std::string>& family) override {
        calls.push_back("set " + family.value_or("none"));
        return {{"kitty: font_family"}, false};
    }
    FontHelper::Installed install(const std::string& name, const FontHelper::Progress& progress) override {
        calls.push_back("install " + name);
        if (!installOK) {
            throw IconsError("The download failed");
        }
        // Reports one step, 1 MiB of 2 MiB, and is reached only when the install is going to
        // succeed.
        progress(1'048'576, 2'097'152);
        return {name, "v3", installedFiles};
    }
    std::vector<std::string> families(const std::vector<std::string>&) override { return installedFamilies_; }

    std::vector<std::string> lines;
    bool installOK = true;
};

// Detached work and posts wait in queues the test runs, so each step can be looked at.
struct Loop {
    std::deque<std::function<void()>> work;
    std::deque<std::function<void()>> main;
    // The first function posts to the model's thread, the second starts detached work. Both hold a
    // pointer to this loop, so the loop must stay where it is and outlive whatever still uses the
    // runner.
    TerminalFontsModel::Runner runner() {
        return {[this](std::function<void()> f) { main.push_back(std::move(f)); },
                [this](std::function<void()> f) { work.push_back(std::move(f)); }};
    }
    // Runs the detached work waiting now, leaving what it posts.
    void runWork() {
        while (!work.empty()) {
            // Taken off the queue before it runs, because running it may add to the same queue.
            auto f = std::move(work.front());
            work.pop_front();
            f();
        }
    }
    void runFirstPost() {
        // A fatal assertion only leaves this helper, not the test that called it. The callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE for that reason.
        ASSERT_FALSE(main.empty());
        auto f = std::move(main.front());
        main.pop_front();
        f();
    }
    // Two workers' answers can land in either order.
    void runLastPost() {
        ASSERT_FALSE(main.empty());
        auto f = std::move(main.back());
        main.pop_back();
        f();
    }
    void drain() {
        // Runs all waiting work, then all waiting posts, and starts over, since a post can start
        // new work and work can post again. It ends when both queues are empty.
        while (!work.empty() || !main.empty()) {
            while (!work.empty()) {
                auto f = std::move(work.front());
                work.pop_front();
                f();
            }
            while (!main.empty()) {
                auto f = std::move(main.front());
                main.pop_front();
                f();
            }
        }
    }
};

struct Fixture : ::testing::Test {
    // Shared with the model, so a test can change the answers between steps and read the recorded
    // calls afterwards, even once the model is gone.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    Loop loop;
    // Declared after the loop and so destroyed before it, which the pointers in the runner need.
    std::unique_ptr<TerminalFontsModel> model = std::make_unique<TerminalFontsModel>(backend, loop.runner());
};

// The real icons feature and font runner over a fresh home where kitty has its settings
// folder. No runtimes installer: nothing is listed or downloaded.
struct SystemFonts : ::testing::Test {
    qtest::TempHome home;
    Loop loop;
    fs::path iconTerminals;
    std::unique_ptr<TerminalFontsModel> model;
    const IconTerminal kitty = *IconTerminal::withID("kitty");

    void SetUp() override {
        home.setEnv("QUILLFEN_RUNTIMES_BIN", (home.root() / "missing").string());
        fs::create_directories(home.config() / "kitty");
        iconTerminals = TerminalIcons::system(home.paths()).iconTerminalsFile();
        // Made here and not in the member's initializer, because the environment variable and
        // kitty's folder must exist before the backend and the model do.
        model = std::make_unique<TerminalFontsModel>(systemFontsBackend(home.paths()), loop.runner());
    }
    bool kittyListed() const {
        // A file that does not exist counts as kitty not being listed. The line end in the search
        // text keeps a longer id that begins with "kitty" from matching.
        return fs::exists(iconTerminals) && qtest::readFile(iconTerminals).find("process:kitty\n") != std::string::npos;
    }
    // No value means that the model has no report for kitty at all, which a comparison with a
    // status then shows as a failure.
    std::optional<TerminalIcons::Status> kittyReport() const {
        for (const auto& report : model->reports()) {
            if (report.terminal.id == "kitty") {
                return report.status;
            }
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(Fixture, RefreshAsksForTheReleaseOnce) {
    model->refresh();
    // The second call comes before any work has run and the third after the answer has landed.
    // Neither may ask for the list again.
    model->refresh();
    loop.drain();
    model->refresh();
    loop.drain();
    EXPECT_EQ(backend->listed, 1);
    ASSERT_TRUE(model->release());
    EXPECT_EQ(model->release()->release, "v3");
    EXPECT_EQ(model->textFonts(), backend->text);
}

TEST_F(Fixture, NoHelperNeverAsksAndAFailedListIsNotRetried) {
    backend->helper = false;
    model->refresh();
    loop.drain();
    EXPECT_EQ(backend->listed, 0);
    backend->helper = true;
    backend->release.reset();
    model->refresh();
    loop.drain();
    // The earlier failure is remembered, so a plain refresh does not ask again and the count stays
    // at 1.
    model->refresh();
    loop.drain();
    EXPECT_EQ(backend->listed, 1);
    EXPECT_FALSE(model->release());
}

TEST_F(Fixture, AFailedListingIsReportedAndRetriedOnlyWhenAsked) {
    backend->helper = false;
    model->refresh();
    // Set during refresh itself: without the helper there is no work to wait for, so the loop has
    // not been run here.
    EXPECT_EQ(model->releaseError(), std::optional<std::string>(TerminalIcons::missingHelper));
    backend->helper = true;
    backend->release.reset();
    model->refresh();
    loop.drain();
    EXPECT_EQ(model->releaseError(), std::optional<std::string>("no list"));
    EXPECT_FALSE(model->release());

    backend->release = FontHelper::Release{"v3", {{"Hack", 10, false}}};
    model->retryRelease();
    // The old error goes as soon as the retry starts, before its answer is known.
    EXPECT_EQ(model->releaseError(), std::nullopt);
    loop.drain();
    // One failed listing plus the retry.
    EXPECT_EQ(backend->listed, 2);
    EXPECT_TRUE(model->release());
    EXPECT_EQ(model->releaseError(), std::nullopt);
    // Nothing failed: nothing to retry.
    model->retryRelease();
    loop.drain();
    EXPECT_EQ(backend->listed, 2);
}

TEST_F(Fixture, ChooseMarksAtOnceAndSkipsTheSameFamily) {
    model->refresh();
    loop.drain();
    // No font is chosen yet, so this asks for what is already there and must not start an
    // operation.
    model->choose(std::nullopt);
    EXPECT_FALSE(model->busy());
    model->choose(std::string("Hack Nerd Font Mono"));
    EXPECT_EQ(model->chosenFont(), "Hack Nerd Font Mono");
    EXPECT_EQ(model->busy(), "choose");
    // While it runs, another choice changes the mark but starts nothing.
    model->choose(std::string("Other"));
    EXPECT_EQ(model->chosenFont(), "Other");
    // The fake's setFont saves nothing. The test sets what the finished operation would have
    // saved, for the closing refresh to read.
    backend->chosen = "Hack Nerd Font Mono";
    loop.drain();
    EXPECT_EQ(std::count(backend->calls.begin(), backend->calls.end(), "set Hack Nerd Font Mono"), 1);
    EXPECT_EQ(std::count(backend->calls.begin(), backend->calls.end(), "set Other"), 0);
    // The refresh at the end puts back the saved choice; no terminal followed: no summary.
    EXPECT_EQ(model->chosenFont(), "Hack Nerd Font Mono");
    EXPECT_FALSE(model->summary());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(backend->calls.back(), "sync 10");
}

TEST_F(Fixture, UseInEveryTerminalGathersLinesAndFailures) {
    backend->chosen = "Hack Nerd Font Mono";
    backend->reports = {{terminal("kitty"), Status::canFollow, {}, "", false},
                        {terminal("wezterm"), Status::following, {}, "", false},
                        {terminal("alacritty"), Status::canFollow, {}, "", false}};
    model->refresh();
    loop.drain();
    EXPECT_TRUE(model->canUseInEveryTerminal());
    EXPECT_EQ(model->followingTerminals().size(), 1u);
    // One terminal fails and another succeeds. The failure becomes a line of the summary under the
    // terminal's name, the other lines are kept, and the error stays empty.
    backend->failing = {"alacritty"};
    backend->lines = {"kitty: font set"};
    model->useInEveryTerminal();
    // An operation is running now, so the button has to be off until it ends.
    EXPECT_FALSE(model->canUseInEveryTerminal());
    loop.drain();
    EXPECT_EQ(model->summary(), "kitty: font set\nalacritty app: cannot write");
    EXPECT_FALSE(model->error());

    backend->failing.clear();
    backend->lines.clear();
    // kitty and alacritty can still follow, but applying returns no lines and nothing fails. The
    // summary then needs a sentence of its own instead of being empty.
    model->useInEveryTerminal();
    loop.drain();
    EXPECT_EQ(model->summary(), "Every terminal draws with it already");
}

TEST_F(Fixture, InstallChoosesAFittingFamilyAndListsAgain) {
    // Of the two families the fake installs, "MesloLGS Nerd Font Mono" is in this list and "Meslo
    // Nerd Font" is not, so the first is the one to choose.
    backend->text = {"Hack Nerd Font Mono", "MesloLGS Nerd Font Mono"};
    model->refresh();
    loop.drain();
    ASSERT_TRUE(model->release());
    std::vector<std::string> progress;
    model->changed.connect([&](TerminalFontsModel::Field f) {
        // The field also changes when the progress is cleared. Checking for a value keeps those
        // changes out of the list.
        if (f == TerminalFontsModel::Field::progress && model->progress()) {
            progress.push_back(*model->progress());
        }
    });
    model->install("Meslo");
    EXPECT_EQ(model->busy(), "Meslo");
    // The list held before the install is dropped at once, and a second listing replaces it when
    // the install is over.
    EXPECT_FALSE(model->release());
    loop.drain();
    // The fake reports 1'048'576 of 2'097'152 bytes, and divided by 1'048'576 that is 1.0 of 2.0
    // MiB.
    EXPECT_EQ(progress, (std::vector<std::string>{"Downloading: 1.0 of 2.0 MiB"}));
    // The summary leaves out the "Mono" of the chosen family and goes on with the lines that
    // setFont returned.
    EXPECT_EQ(model->summary(), "Installed MesloLGS Nerd Font and chose it\nkitty: font_family");
    EXPECT_FALSE(model->progress());
    EXPECT_EQ(backend->listed, 2);
    EXPECT_TRUE(model->release());

    // A font whose families fit no terminal is only installed.
    backend->installedFamilies_ = {"Symbols Nerd Font"};
    model->install("NerdFontsSymbolsOnly");
    loop.drain();
    EXPECT_EQ(model->summary(), "Installed NerdFontsSymbolsOnly");
}

TEST_F(Fixture, FailuresLandInErrorAndStillSync) {
    backend->installOK = false;
    model->install("Hack");
    loop.drain();
    EXPECT_EQ(model->error(), "The download failed");
    EXPECT_FALSE(model->summary());
    EXPECT_FALSE(model->busy());
    // Both flags are off after a failure, but the sync itself still has to happen.
    EXPECT_NE(std::find(backend->calls.begin(), backend->calls.end(), "sync 00"), backend->calls.end());

    backend->helper = false;
    model->install("Hack");
    loop.drain();
    EXPECT_EQ(model->error(), "Part of Quillfen is missing. Install Quillfen again.");
}

TEST_F(Fixture, OneOperationAtATimeWithItsKey) {
    model->turnOnIcons(terminal("kitty"));
    EXPECT_EQ(model->busy(), "kitty");
    // This and the next call arrive while kitty's operation runs. They are dropped, not queued, as
    // the recorded calls show after the drain.
    model->setUsesChosenFont(true, terminal("kitty"));
    model->setUpIcons();
    loop.drain();
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"on kitty", "sync 10"}));
    model->setUsesChosenFont(false, terminal("wezterm"));
    // The prefix keeps a font operation apart from an icon operation on the same terminal, whose
    // key is the bare id.
    EXPECT_EQ(model->busy(), "font:wezterm");
    loop.drain();
    EXPECT_EQ(backend->calls.back(), "sync 00");
    model->setUpIcons();
    loop.drain();
    EXPECT_EQ(model->summary(), "all on");
    EXPECT_EQ(backend->calls.back(), "sync 11");
}

TEST_F(Fixture, IconSwitchesWithoutSelectionDoNothing) {
    backend->selection = false;
    int changes = 0;
    model->changed.connect([&](auto) { ++changes; });
    model->useIconSwitches();
    // Nothing was selected, so the model returns before it announces a change or syncs.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"auto glyphs"}));
    backend->selection = true;
    model->useIconSwitches();
    // Seen without running the loop, so this sync happens within the call itself.
    EXPECT_EQ(backend->calls.back(), "sync 00");
}

TEST_F(Fixture, ResultsAfterTheModelIsGoneAreDropped) {
    model->install("Hack");
    // The install is already queued and still runs, as the recorded call shows. Its answers arrive
    // with no model left and must not reach into the destroyed object.
    model.reset();
    loop.drain();
    EXPECT_EQ(backend->calls.front(), "install Hack");
}

TEST_F(Fixture, RefreshReadsOnTheWorkerOneAtATime) {
    model->refresh();
    model->refresh();
    EXPECT_EQ(backend->reads, 0) << "nothing read on the model's thread";
    loop.runWork();
    EXPECT_EQ(backend->reads, 1) << "the second refresh waits for the first's answer";
    EXPECT_TRUE(model->fonts().empty()) << "the answer lands on the model's thread";
    // Changed between the two reads, so the result shows which of them was kept.
    backend->text = {"MesloLGS Nerd Font Mono"};
    loop.drain();
    EXPECT_EQ(backend->reads, 2);
    EXPECT_EQ(model->fonts(), backend->nerdFamilies);
    EXPECT_EQ(model->textFonts(), backend->text) << "the later refresh's answer is the one kept";
    EXPECT_EQ(backend->listed, 1);
}

TEST_F(Fixture, AnAnswerLandingWhileAChoiceRunsKeepsItsMark) {
    model->refresh();
    loop.drain();
    model->refresh();
    // Queued behind the refresh, so runWork does the read first and the answers land in the same
    // order.
    model->choose(std::string("Hack Nerd Font Mono"));
    loop.runWork();
    // The refresh read the saved choice (none) before the work saved the new one.
    ASSERT_NO_FATAL_FAILURE(loop.runFirstPost());
    EXPECT_EQ(model->chosenFont(), "Hack Nerd Font Mono");
    EXPECT_EQ(model->busy(), "choose");
    backend->chosen = "Hack Nerd Font Mono";
    loop.drain();
    EXPECT_EQ(model->chosenFont(), "Hack Nerd Font Mono");
    EXPECT_FALSE(model->busy());
}

TEST_F(Fixture, AnAnswerReadBeforeAChoiceFinishedNeverUndoesIt) {
    model->refresh();
    loop.drain();
    model->choose(std::string("Hack Nerd Font Mono"));
    // The section is shown again while the choice is saved: its refresh reads what was
    // saved before.
    model->refresh();
    // Runs the choice first and then the refresh's read, so two answers now wait. The values set
    // below come after that read, which makes the refresh's answer out of date.
    loop.runWork();
    // What the choice saved.
    backend->chosen = "Hack Nerd Font Mono";
    backend->reports = {{terminal("kitty"), Status::following, {}, "", false}};
    ASSERT_NO_FATAL_FAILURE(loop.runFirstPost());
    EXPECT_FALSE(model->busy()) << "the choice finished first";
    // The outdated answer, which read no chosen font. Applying it would take away the mark that
    // the finished choice has just confirmed.
    ASSERT_NO_FATAL_FAILURE(loop.runFirstPost());
    EXPECT_EQ(model->chosenFont(), "Hack Nerd Font Mono");
    loop.drain();
    // The first refresh, the outdated one, and one more that replaces the answer that was dropped.
    EXPECT_EQ(backend->reads, 3) << "what changed is read again";
    EXPECT_EQ(model->chosenFont(), "Hack Nerd Font Mono");
    EXPECT_EQ(model->followingTerminals(), std::vector<IconTerminal>{terminal("kitty")});
}

TEST_F(SystemFonts, TheIconTerminalsFileIsWrittenOnTheModelsThreadAndNeverFromAnOlderAnswer) {
    model->refresh();
    loop.runWork();
    // Reading must leave the disk alone. The file is written when the answer lands on the model's
    // thread, where an outdated answer can still be turned away.
    EXPECT_FALSE(fs::exists(iconTerminals)) << "the worker only reads";
    loop.drain();
    EXPECT_TRUE(kittyListed());
    EXPECT_EQ(kittyReport(), TerminalIcons::Status::ready);

    model->turnOffIcons(kitty);
    loop.drain();
    EXPECT_FALSE(kittyListed());
    EXPECT_EQ(kittyReport(), TerminalIcons::Status::turnedOff);

    // A refresh reads kitty off; turning it on runs beside it and lands first.
    model->refresh();
    model->turnOnIcons(kitty);
    loop.runWork();
    // The refresh was queued first, so its answer is at the front and the one from turning kitty
    // on is at the back. Taking the last makes the newer result land first.
    ASSERT_NO_FATAL_FAILURE(loop.runLastPost());
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(kittyListed());
    // This answer still says that kitty is off. Writing it would remove the line that turning
    // kitty on has just added.
    ASSERT_NO_FATAL_FAILURE(loop.runFirstPost());
    EXPECT_TRUE(kittyListed()) << "the older answer wrote what it had read";
    loop.drain();
    EXPECT_TRUE(kittyListed());
    EXPECT_EQ(kittyReport(), TerminalIcons::Status::ready);
}
