/*
 * Checks how the runtimes pane turns the state of a RuntimesModel into what the user reads: tabs,
 * badge, status pill, list order, row summaries, warnings, release pages and removal messages.
 * Tests that need a model use the PaneTables fixture, write its observable fields directly, then
 * call free functions that take the model and compare the returned value or text. Within such a
 * test the writes build on one another, so the order of the statements is part of the test. The
 * remaining tests pass plain values and need no model.
 */
#include <gtest/gtest.h>

#include <deque>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"
#include "QuillfenApp/RuntimesPaneModel/Managers.hpp"
#include "QuillfenApp/RuntimesPaneModel/ReleaseList.hpp"
#include "QuillfenApp/RuntimesPaneModel/RuntimesTab.hpp"
#include "QuillfenApp/RuntimesPaneModel/ToolLook.hpp"
#include "QuillfenApp/RuntimesPaneModel/VersionRowText.hpp"
#include "QuillfenApp/RuntimesPaneModel/XcodeExtras.hpp"
#include "QuillfenRuntimes/RuntimesModel/RuntimesModel.hpp"

using namespace quillfen::runtimespane;
using namespace quillfen::runtimesclient;
namespace migration = quillfen::migration;
using quillfen::platform::UserPaths;

namespace {

// Nothing here runs the installer: the fields are set as its answers would set them.
class Queue : public quillfen::platform::Executor {
public:
    // Tasks are kept and not run: no test here pops the queue, so work posted to it stays pending
    // and a test sees just the state it wrote itself.
    void post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    std::deque<std::function<void()>> tasks;
};

// GoogleTest builds a fresh fixture for each TEST_F, so what one test writes into the model does
// not reach the next. Inside one test the state piles up.
class PaneTables : public ::testing::Test {
protected:
    // The queue and the paths must stay declared above the model. The model's initializer calls
    // make, which uses both, and members are built in declaration order and destroyed in reverse,
    // so the model also goes first.
    Queue main;
    UserPaths paths{quillfen::platform::Environment{{"HOME", "/home/ada"}}};
    std::unique_ptr<RuntimesModel> model = make(true);

    // With false the model receives an empty optional in place of a helper, which is the state the
    // pill reports as "Helper missing". The caller owns the returned model, but it refers to the
    // fixture's queue and must not outlive it.
    std::unique_ptr<RuntimesModel> make(bool withRunner) {
        std::optional<RuntimesHelper> helper;
        if (withRunner) {
            helper.emplace("/nonexistent/quillfen-runtimes", paths);
        }
        return std::make_unique<RuntimesModel>(std::move(helper), main, paths);
    }
    // The path is the same for every version made here, so tests can tell versions apart by name
    // and default flag but not by path.
    static InstalledRuntime version(std::string name, bool isDefault = false) {
        return {.version = std::move(name), .path = "/store/x", .isDefault = isDefault};
    }
    // Replaces the tool's whole list and keeps the other tools. Calling it for node with one
    // version and then with two leaves two, not three. It also marks the model as loaded;
    // otherwise the pill would go on saying "Looking…".
    void install(RuntimeTool tool, std::vector<InstalledRuntime> versions) {
        // This is a copy of the map. Editing the copy and handing it back through set replaces the
        // value in one step.
        auto all = *model->installed;
        all[tool] = std::move(versions);
        model->installed.set(all);
        model->loaded.set(true);
    }
    // Adds or overwrites one tool's progress and leaves other running installs alone, which the
    // pill test needs to have Python and Go under way together.
    void underWay(RuntimeTool tool, InstallProgress progress) {
        model->installs.update([&](auto& map) { map[tool] = progress; });
    }
    // Gives each named tool a single version "1". Callers look at which manager holds which tool,
    // so the version itself does not matter to them.
    static migration::LegacyInstall manager(migration::LegacyManager which, std::vector<std::string> tools) {
        migration::LegacyInstall found{.manager = which};
        for (auto& tool : tools) {
            found.versions.push_back({.tool = tool, .name = "1", .request = "1"});
        }
        return found;
    }
};

TEST(RuntimesTabs, RawValuesTitlesAndSymbols) {
    EXPECT_EQ(runtimesTabFromRaw("languages"), RuntimesTab::languages);
    EXPECT_EQ(runtimesTabFromRaw("managers"), RuntimesTab::managers);
    // The match is exact: a capital letter, a missing final letter or a trailing space gives no
    // tab instead of a near guess.
    for (const char* other : {"", "Languages", "manager", "languages "}) {
        EXPECT_EQ(runtimesTabFromRaw(other), std::nullopt) << other;
    }
    EXPECT_EQ(title(RuntimesTab::managers), "Other Managers");
    EXPECT_EQ(symbol(RuntimesTab::languages), "curlybraces");
    EXPECT_EQ(symbol(RuntimesTab::managers), "arrow.triangle.swap");
}

// The badge is the number of managers plus the number of removable Homebrew runtimes. A sum of
// zero gives no badge at all, not a badge reading 0.
TEST_F(PaneTables, ManagersBadgeCountsManagersAndRemovableHomebrewRuntimesOnly) {
    EXPECT_EQ(managersBadge(*model), std::nullopt);
    model->brewRuntimes.set({{"node@20", BrewRuntime::Checking{}}, {"python@3.12", BrewRuntime::Needed{}},
                             {"ruby", BrewRuntime::Unknown{"brew failed"}}});
    EXPECT_EQ(managersBadge(*model), std::nullopt);
    model->managers.set({manager(migration::LegacyManager::nvm, {"node"}), manager(migration::LegacyManager::pyenv, {"python"})});
    model->brewRuntimes.set({{"go", BrewRuntime::Removable{}}, {"node@20", BrewRuntime::Checking{}}});
    EXPECT_EQ(managersBadge(*model), 3);
}

// The steps share one model and each change stays in force for the next, so they can't be
// reordered or run alone. The expected pill is what wins among everything set so far.
TEST_F(PaneTables, PillFollowsTheFirstMatchingRule) {
    struct Step {
        std::function<void()> change;
        RuntimesPill expected;
    };
    using C = RuntimesPill::Color;
    // The first step changes nothing and reads a fresh model. An empty list for go in the third
    // step still counts as nothing installed, and the fifth adds up versions across tools: one for
    // go and two for node make 3.
    const std::vector<Step> steps = {
        {[] {}, {"ellipsis.circle.fill", "Looking…", C::muted, std::nullopt}},
        {[&] { model->loaded.set(true); }, {"shippingbox", "Nothing installed", C::muted, std::nullopt}},
        {[&] { install(RuntimeTool::go, {}); }, {"shippingbox", "Nothing installed", C::muted, std::nullopt}},
        {[&] { install(RuntimeTool::go, {version("1.23.4", true)}); },
         {"checkmark.circle.fill", "1 version", C::green, std::nullopt}},
        {[&] { install(RuntimeTool::node, {version("22.11.0"), version("20.18.1")}); },
         {"checkmark.circle.fill", "3 versions", C::green, std::nullopt}},
        // python before go? No: go comes first in the tools' order.
        {[&] {
             // Both downloads are half done, yet the pill says 43%. Verifying stands at 0.85, and
             // half of that is 0.425, which percent rounds up to 43. Python is added first to show
             // that the order of insertion does not decide which tool is named.
             underWay(RuntimeTool::python, {.version = "3.13.1", .step = "download", .bytes = 50, .total = 100});
             underWay(RuntimeTool::go, {.version = "1.24", .step = "download", .bytes = 1, .total = 2});
         },
         {"arrow.down.circle.fill", "Installing Go · 43%", C::accent, RuntimeTool::go}},
        {[&] { model->installs.update([](auto& map) { map.erase(RuntimeTool::go); }); },
         {"arrow.down.circle.fill", "Installing Python · 43%", C::accent, RuntimeTool::python}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The change has to run before the comparison; the index in the failure message tells
        // which step broke, since the pills are not named.
        steps[i].change();
        EXPECT_EQ(runtimesPill(*model), steps[i].expected) << "step " << i;
    }
    // A missing helper outranks both an install under way and a model that has not loaded. The
    // pill still carries node, the tool of the running install.
    auto missing = make(false);
    missing->installs.update([](auto& map) { map[RuntimeTool::node] = {.version = "22"}; });
    missing->loaded.set(false);
    EXPECT_EQ(runtimesPill(*missing), (RuntimesPill{"xmark.circle.fill", "Helper missing", C::red, RuntimeTool::node}));
}

TEST(RuntimesPercent, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(percent(0.425), 43);
    EXPECT_EQ(percent(0.424), 42);
    EXPECT_EQ(percent(0.005), 1);
    EXPECT_EQ(percent(1.0), 100);
    EXPECT_EQ(percent(0.0), 0);
    // Verifying has no byte counts, so its fraction is a fixed 0.85.
    EXPECT_EQ(percent(InstallProgress{.step = "verify"}.fraction()), 85);
    EXPECT_EQ(percent(0.925), 93);
    const InstallProgress verifying{.version = "22", .step = "verify"};
    // The spoken form puts the rounded percentage in words before the same message that is shown,
    // so the expected text is built from message() and does not repeat its wording.
    EXPECT_EQ(spokenProgress(verifying.fraction(), verifying.message()), "85 percent, " + verifying.message());
}

TEST(ToolLooks, SymbolsAndTints) {
    EXPECT_EQ(symbol(RuntimeTool::node), "hexagon.fill");
    EXPECT_EQ(tint(RuntimeTool::node), (Tint{95, 160, 78}));
    EXPECT_EQ(symbol(RuntimeTool::python), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(tint(RuntimeTool::gleam), (Tint{255, 175, 243}));
    EXPECT_EQ(symbol(RuntimeTool::xcode), "hammer.fill");
    EXPECT_EQ(tint(RuntimeTool::xcode), (Tint{20, 126, 251}));
}

// A stored name that matches a tool wins even when that tool is not installed, as zig shows at the
// end. An empty name falls back to the first installed tool, and to node when there is none.
TEST_F(PaneTables, SelectedToolIsTheStoredOneElseTheFirstInstalledElseNode) {
    EXPECT_EQ(selectedTool("", *model), RuntimeTool::node);
    install(RuntimeTool::julia, {version("1.11.2")});
    install(RuntimeTool::ruby, {version("3.3.6")});
    // Julia was installed first, but ruby comes earlier in the tools' own order, and that order
    // decides.
    EXPECT_EQ(selectedTool("", *model), RuntimeTool::ruby);
    EXPECT_EQ(selectedTool("Ruby", *model), RuntimeTool::ruby);
    EXPECT_EQ(selectedTool("zig", *model), RuntimeTool::zig);
}

// The list puts the installed group on top and the rest below, each in the tools' order. Arrow
// keys walk this combined list, so they cross the border between the groups, and at either end
// they give nothing instead of wrapping round.
TEST_F(PaneTables, GroupsAndArrowKeys) {
    install(RuntimeTool::go, {version("1.23.4")});
    // Zig has no installed version here. An install under way is enough to lift it into the upper
    // group.
    underWay(RuntimeTool::zig, {.version = "0.13.0"});
    const auto order = listOrder(*model);
    // The list holds every tool once, whatever the grouping. The check must stop the test on
    // failure because the lines below index into the list.
    ASSERT_EQ(order.size(), 15u);
    EXPECT_EQ(order[0], RuntimeTool::go);
    EXPECT_EQ(order[1], RuntimeTool::zig);
    EXPECT_EQ(order[2], RuntimeTool::node);
    EXPECT_TRUE(isInstalledGroup(RuntimeTool::zig, *model));
    EXPECT_FALSE(isInstalledGroup(RuntimeTool::node, *model));
    // Zig is the last row of the upper group and node the first of the lower one, so this move and
    // the next cross the border in both directions.
    EXPECT_EQ(moved(RuntimeTool::zig, Direction::down, *model), RuntimeTool::node);
    EXPECT_EQ(moved(RuntimeTool::node, Direction::up, *model), RuntimeTool::zig);
    EXPECT_EQ(moved(RuntimeTool::go, Direction::up, *model), std::nullopt);
    EXPECT_EQ(moved(RuntimeTool::xcode, Direction::down, *model), std::nullopt);
    EXPECT_EQ(moved(RuntimeTool::xcode, Direction::up, *model), RuntimeTool::julia);
}

// Walks one tool through its states. The summary and the accessory share the information: what the
// text leaves out, such as the number of versions, the accessory may carry.
TEST_F(PaneTables, RowSummariesAndAccessories) {
    using K = RowAccessory::Kind;
    EXPECT_EQ(rowSummary(RuntimeTool::node, *model), "Not installed");
    install(RuntimeTool::node, {version("22.11.0")});
    // With a single version the summary itself gives the count, so the accessory stays empty. From
    // two versions on, the count moves to the accessory and the summary shortens to "No default".
    EXPECT_EQ(rowSummary(RuntimeTool::node, *model), "1 version, no default");
    EXPECT_EQ(rowAccessory(RuntimeTool::node, *model, paths).kind, K::none);
    install(RuntimeTool::node, {version("22.11.0"), version("20.18.1")});
    EXPECT_EQ(rowSummary(RuntimeTool::node, *model), "No default");
    EXPECT_EQ(rowAccessory(RuntimeTool::node, *model, paths), (RowAccessory{.kind = K::count, .count = 2}));
    install(RuntimeTool::node, {version("22.11.0"), version("20.18.1", true)});
    // Once there is a default the summary is just its version, even though 22.11.0 comes first in
    // the list.
    EXPECT_EQ(rowSummary(RuntimeTool::node, *model), "20.18.1");

    // Pin warning, then error, then install under way: each hides the one before.
    model->homePins.set({{RuntimeTool::node, {.tool = "node", .request = "18", .source = "/home/ada/.nvmrc"}}});
    // The pin asks for 18 while 22.11.0 and 20.18.1 are installed, and it carries no path to an
    // installed version. The warning takes the place of the count of 2.
    EXPECT_EQ(rowAccessory(RuntimeTool::node, *model, paths).kind, K::pinMissing);
    model->errors.set({{RuntimeTool::node, "boom"}});
    EXPECT_EQ(rowAccessory(RuntimeTool::node, *model, paths).kind, K::failed);
    underWay(RuntimeTool::node, {.version = "23.3.0", .step = "verify"});
    // The pin and the error are both still set at this point. They are hidden by precedence and
    // not cleared, so they could show again once the install entry is gone.
    EXPECT_EQ(rowAccessory(RuntimeTool::node, *model, paths), (RowAccessory{.kind = K::progress, .fraction = 0.85}));
    EXPECT_EQ(rowSummary(RuntimeTool::node, *model), "Installing 23.3.0");
}

// The warning depends on the pin's request and path, not on the list of installed versions.
// Nothing is installed in this test, yet the case whose pin has a path gives no warning.
TEST_F(PaneTables, HomePinWarning) {
    struct Case {
        CurrentPin pin;
        std::optional<std::string> expected;
    };
    // A source under the fixture's home, /home/ada, is shortened to "~", while one under /srv is
    // shown whole. An empty path means the request could not be met. The request "system" gives no
    // warning even without a path.
    const std::vector<Case> cases = {
        {{.tool = "node", .request = "18", .source = "/home/ada/.nvmrc"},
         "~/.nvmrc asks for Node.js 18, which is not installed."},
        {{.tool = "node", .request = "18", .source = "/srv/.tool-versions", .path = ""},
         "/srv/.tool-versions asks for Node.js 18, which is not installed."},
        {{.tool = "node", .request = "system", .source = "/home/ada/.nvmrc"}, std::nullopt},
        {{.tool = "node", .request = "22", .source = "/home/ada/.nvmrc", .path = "/store/node/22"}, std::nullopt},
    };
    // Must run before the loop, while no pin is set, to cover the tool that has none.
    EXPECT_EQ(homePinWarning(RuntimeTool::node, *model, paths), std::nullopt);
    for (const auto& c : cases) {
        model->homePins.set({{RuntimeTool::node, c.pin}});
        EXPECT_EQ(homePinWarning(RuntimeTool::node, *model, paths), c.expected) << c.pin.source;
    }
}

// Covers the lines of the detail page. A count of one is left out of the "Installed" caption, and
// the hint about other managers appears when a manager holds a version of the very tool being
// shown.
TEST_F(PaneTables, DetailTexts) {
    EXPECT_EQ(defaultLine(RuntimeTool::go, *model), "Not installed");
    install(RuntimeTool::go, {version("1.23.4", true)});
    EXPECT_EQ(defaultLine(RuntimeTool::go, *model), "1 version · default 1.23.4");
    install(RuntimeTool::ruby, {version("3.3.6"), version("3.2.0"), version("3.1.0")});
    EXPECT_EQ(defaultLine(RuntimeTool::ruby, *model),
              "3 versions · no default: outside projects that ask for a version, your own Ruby, if any, is used");
    EXPECT_EQ(installedCaption(1), "Installed");
    EXPECT_EQ(installedCaption(3), "Installed · 3");

    EXPECT_EQ(managersHint(RuntimeTool::node, *model), std::nullopt);
    model->managers.set({manager(migration::LegacyManager::pyenv, {"python"})});
    // Pyenv is present but holds only python, so the page for node stays silent.
    EXPECT_EQ(managersHint(RuntimeTool::node, *model), std::nullopt);
    model->managers.set({manager(migration::LegacyManager::nvm, {"node"}), manager(migration::LegacyManager::pyenv, {"python"})});
    // Both managers are present, but just the one that holds node is named, with the verb in the
    // singular.
    EXPECT_EQ(managersHint(RuntimeTool::node, *model), "nvm also switches Node.js versions in your shell.");
    model->managers.set({manager(migration::LegacyManager::nvm, {"node"}), manager(migration::LegacyManager::volta, {"node"}),
                         manager(migration::LegacyManager::asdf, {"python", "node"})});
    // The user's locale joins the names; pinned to English here.
    EXPECT_EQ(joinedList({"nvm", "Volta", "asdf"}, "en"), "nvm, Volta, and asdf");
    EXPECT_EQ(joinedList({"nvm", "Volta"}, "en"), "nvm and Volta");
    EXPECT_EQ(joinedList({"nvm"}, "en"), "nvm");
    // The conjunction and the commas follow the locale passed in, so callers must not build such a
    // list with fixed separators.
    EXPECT_EQ(joinedList({"a", "b"}, "de"), "a und b");
    // With several managers the verb turns plural. Only the end of the sentence is compared,
    // because the names before it are joined in the locale of the machine running the test.
    EXPECT_NE(managersHint(RuntimeTool::node, *model)->find(" also switch Node.js versions in your shell."),
              std::string::npos);

    // A tool with no files of its own names just .tool-versions; node adds its own to that shared
    // one.
    EXPECT_EQ(pinFilesHelp(RuntimeTool::zig), "Set in the folder's .tool-versions");
    EXPECT_NE(pinFilesHelp(RuntimeTool::node).find(".tool-versions"), std::string::npos);
    EXPECT_NE(pinFilesHelp(RuntimeTool::node).find(".nvmrc"), std::string::npos);
    EXPECT_NE(pinFilesHelp(RuntimeTool::node).find(".node-version"), std::string::npos);
}

// The message has two independent parts: Xcode puts the sentence about the Trash in front, and the
// default flag picks which warning follows. The four cases cover each combination.
TEST(VersionRows, RemovalMessagesAndButtons) {
    struct Case {
        RuntimeTool tool;
        bool isDefault;
        std::string message;
    };
    const std::string missing = "Folders that ask for it will say it is missing until it is installed again.";
    const std::vector<Case> cases = {
        {RuntimeTool::node, false, missing},
        {RuntimeTool::node, true,
         "It is the default: projects that don't ask for a Node.js version will no longer get one from Quillfen "
         "until you pick another default."},
        {RuntimeTool::xcode, false, "The app goes to the Trash. " + missing},
        {RuntimeTool::xcode, true,
         "The app goes to the Trash. It is the default: projects that don't ask for a Xcode version will no longer "
         "get one from Quillfen until you pick another default."},
    };
    for (const auto& c : cases) {
        const auto text = versionRowText(c.tool, {.version = "16.2", .isDefault = c.isDefault}, false);
        EXPECT_EQ(text.removeMessage, c.message);
        EXPECT_EQ(text.removeTitle, "Remove " + std::string(displayName(c.tool)) + " 16.2?");
        // An empty title means the version is already the default, so there is nothing to offer.
        // It is filled in exactly when the flag is false.
        EXPECT_EQ(text.defaultTitle.empty(), c.isDefault);
    }
    // The last argument says whether the fold is open, and so picks "Hide" or "Show" for its
    // label. Xcode also words its default button differently, "Make Default" where node has "Set
    // as Default".
    auto node = versionRowText(RuntimeTool::node, {.version = "22.11.0"}, true);
    EXPECT_EQ(node.defaultTitle, "Set as Default");
    EXPECT_EQ(node.defaultLabel, "Set Node.js 22.11.0 as the default");
    EXPECT_EQ(node.defaultHelp, "");
    EXPECT_EQ(node.removeLabel, "Remove Node.js 22.11.0");
    EXPECT_EQ(node.foldLabel, "Hide what was checked");
    auto xcode = versionRowText(RuntimeTool::xcode, {.version = "16.2"}, false);
    EXPECT_EQ(xcode.defaultTitle, "Make Default");
    EXPECT_EQ(xcode.defaultLabel, "Make Xcode 16.2 the default");
    EXPECT_EQ(xcode.foldLabel, "Show what was checked");
}

// Builds the list newest first: a count of 3 gives 22.3.0, 22.2.0, 22.1.0, and zero gives an empty
// list. Each version starts with 22, so the filter "22" keeps them all.
std::vector<RemoteRelease> releases(int count) {
    std::vector<RemoteRelease> all;
    for (int i = count; i > 0; --i) {
        all.push_back({.version = "22." + std::to_string(i) + ".0"});
    }
    return all;
}

// A release matches when its version starts with the filter or when an alias contains it anywhere.
// Before that the filter loses surrounding blanks, its capitals and one leading v. The result
// keeps the order of the input.
TEST(ReleaseFilter, VersionPrefixAliasesAndALeadingV) {
    const std::vector<RemoteRelease> all = {
        {.version = "23.3.0"},
        {.version = "22.12.0", .aliases = {"lts", "lts-jod"}},
        {.version = "20.18.1", .aliases = {"lts-iron"}},
        {.version = "2.0.0", .aliases = {"Old"}},
    };
    auto versions = [&](const std::string& filter) {
        std::vector<std::string> out;
        for (const auto& release : matchingReleases(all, filter)) {
            out.push_back(release.version);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(versions(""), (V{"23.3.0", "22.12.0", "20.18.1", "2.0.0"}));
    EXPECT_EQ(versions("   \t"), versions(""));
    // A lone v is stripped down to an empty filter, so the list does not go blank while someone is
    // still typing "v22".
    EXPECT_EQ(versions("v"), versions(""));
    EXPECT_EQ(versions("22"), (V{"22.12.0"}));
    EXPECT_EQ(versions("V22 "), versions("22"));
    EXPECT_EQ(versions("lts"), (V{"22.12.0", "20.18.1"}));
    // Found in the middle of "lts-jod". Versions, in contrast, match just from the start: "9"
    // below finds nothing, although other filters show every release.
    EXPECT_EQ(versions("jod"), (V{"22.12.0"}));
    EXPECT_EQ(versions("JOD"), (V{"22.12.0"}));
    EXPECT_EQ(versions("2"), (V{"23.3.0", "22.12.0", "20.18.1", "2.0.0"}));
    // Aliases are searched as stored: a capitalised alias is not found.
    EXPECT_EQ(versions("old"), V{});
    EXPECT_EQ(versions("9"), V{});
}

// The first page has 8 rows and each further one adds 25, capped by the number of matches: 8, then
// 33, then 40 instead of 58. The button names what the next press will really add, so with 33 of
// 40 shown it says 7.
TEST(ReleasePages, EightThenTwentyFiveMoreAndBackOnANewFilter) {
    const int matches = static_cast<int>(matchingReleases(releases(40), "22").size());
    ASSERT_EQ(matches, 40);
    ReleasePaging paging;
    EXPECT_EQ(paging.shown(matches), 8);
    EXPECT_TRUE(paging.hasMore(matches));
    EXPECT_EQ(paging.countText(matches), "8 of 40");
    EXPECT_EQ(paging.moreTitle(matches), "Show 25 More");
    paging.showMore();
    EXPECT_EQ(paging.shown(matches), 33);
    EXPECT_EQ(paging.countText(matches), "33 of 40");
    EXPECT_EQ(paging.moreTitle(matches), "Show 7 More");
    paging.showMore();
    EXPECT_EQ(paging.shown(matches), 40);
    EXPECT_FALSE(paging.hasMore(matches));
    // A new filter goes back to the short page, so an expanded list does not carry over to other
    // matches.
    paging.filterChanged();
    EXPECT_EQ(paging.shown(matches), 8);
    // With fewer matches than the first page holds, the count shown is the number of matches, and
    // there is no more to offer.
    EXPECT_EQ(paging.shown(5), 5);
    EXPECT_FALSE(paging.hasMore(5));
}

// An empty filter with no rows means there is nothing for this computer, while a filter that has
// text is blamed for the empty list and quoted as typed, blanks included. With at least one match
// there is no note.
TEST(ReleaseNotes, EmptyListsAndPlaceholders) {
    EXPECT_EQ(emptyReleasesNote(0, ""), "No releases for this computer.");
    EXPECT_EQ(emptyReleasesNote(0, "  "), "No release matches “  ”.");
    EXPECT_EQ(emptyReleasesNote(0, "99"), "No release matches “99”.");
    EXPECT_EQ(emptyReleasesNote(3, "9"), std::nullopt);
    EXPECT_EQ(filterPlaceholder(RuntimeTool::node), "Filter: 22, lts or jod");
    EXPECT_EQ(filterPlaceholder(RuntimeTool::go), "Filter: type a version");
}

} // namespace

namespace {

// The request serves as the name too. It is read twice, so it is copied and not moved.
migration::LegacyVersion found(std::string tool, std::string request, bool isDefault = false) {
    return {.tool = std::move(tool), .name = request, .request = request, .isDefault = isDefault};
}

// Versions are summed up by tool. Several versions of a tool shrink to the first and the last with
// "…" between them, and the default is named after that.
TEST(ManagerRows, GroupsAndSummaries) {
    migration::LegacyInstall nvm{.manager = migration::LegacyManager::nvm,
                             .versions = {found("node", "18.20.4"), found("node", "22.11.0", true)},
                             .homebrewFormulae = {"nvm"}};
    EXPECT_EQ(versionsSummary(nvm), "Node.js 18.20.4 … 22.11.0 · default 22.11.0 · installed with Homebrew");
    migration::LegacyInstall mise{.manager = migration::LegacyManager::mise,
                              .versions = {found("python", "3.12.7"), found("ruby", "latest"),
                                           found("python", "latest"), found("kotlin", "2.0")}};
    // The two python entries stand apart, at the first and third place, but fall into one group at
    // the place of the first. Four versions therefore give three groups.
    const auto grouped = groups(mise);
    ASSERT_EQ(grouped.size(), 3u);
    EXPECT_EQ(grouped[0].versions.size(), 2u);
    // "latest" names no version: beside 3.12.7 it is left out, and where it is the sole entry, as
    // for ruby, the version is called unknown. Kotlin is not one of the pane's tools, so its raw
    // name is shown.
    EXPECT_EQ(versionsSummary(mise), "Python 3.12.7; Ruby (version unknown); kotlin 2.0");
    // One pinned version that is the default shows no default part.
    EXPECT_EQ(groupSummary({.tool = "go", .versions = {found("go", "1.22", true), found("go", "latest")}}), "Go 1.22");
    // Foreign entries are versions of tools outside the main list. With nothing before them the
    // text starts straight at "also ", without the sentence that no versions are installed.
    migration::LegacyInstall foreignOnly{.manager = migration::LegacyManager::asdf,
                                     .foreign = {{"kotlin", {"2.0"}}, {"terraform", {"1.9"}}}};
    EXPECT_EQ(versionsSummary(foreignOnly).substr(0, 5), "also ");
    EXPECT_NE(versionsSummary(foreignOnly).find("terraform"), std::string::npos);
    EXPECT_EQ(versionsSummary({.manager = migration::LegacyManager::rvm}), "No versions installed");
    // A cask is enough for the Homebrew remark, just as a formula was for nvm above.
    EXPECT_EQ(versionsSummary({.manager = migration::LegacyManager::rvm, .homebrewCasks = {"x"}}),
              "No versions installed · installed with Homebrew");
}

// The summary line speaks for the whole group of formulae, and brewNeedText for a single one. The
// fold starts closed when the one formula is needed by others, and open while one is still being
// checked.
TEST(HomebrewRows, SummariesFoldDefaultsAndNeedTexts) {
    using B = BrewRuntime;
    const std::vector<B> needed = {{"node", B::Needed{}}};
    EXPECT_EQ(brewSummary(needed), "1 formula: node · kept: other Homebrew packages need it");
    EXPECT_FALSE(brewFoldOpenByDefault(needed));
    const std::vector<B> allNeeded = {{"node", B::Needed{}}, {"python@3.12", B::Needed{}}};
    EXPECT_NE(brewSummary(allNeeded).find(" · all kept: other Homebrew packages need them"), std::string::npos);
    const std::vector<B> checking = {{"node", B::Checking{}}, {"ruby", B::Unknown{"x"}}};
    EXPECT_NE(brewSummary(checking).find(" · checking which can be removed…"), std::string::npos);
    EXPECT_TRUE(brewFoldOpenByDefault(checking));
    // The formula is mapped to the tool's display name: node@20 loses its version and openjdk
    // becomes Java. Kotlin maps to no tool and keeps its own name. In the unknown state the line
    // ends after the name and does not show the reason.
    EXPECT_EQ(brewNeedText({"node@20", B::Checking{}}), "Homebrew's Node.js · checking whether other Homebrew packages need it…");
    EXPECT_EQ(brewNeedText({"openjdk", B::Removable{}}), "Homebrew's Java · no other Homebrew package needs it");
    EXPECT_EQ(brewNeedText({"go", B::Needed{}}), "Homebrew's Go · kept: other Homebrew packages need it");
    EXPECT_EQ(brewNeedText({"kotlin", B::Unknown{"failed"}}), "Homebrew's kotlin");
}

// The answer is decided in a fixed order: a tool the pane does not handle, then an installed
// match, then "latest", and last the list of remote releases. The test fills the model step by
// step to reach each stage.
TEST_F(PaneTables, AvailabilityOfAFoundVersion) {
    using A = Availability;
    EXPECT_EQ(availability(found("kotlin", "2.0"), *model), A{A::Unavailable{}});
    EXPECT_EQ(availability(found("node", "22"), *model), A{A::Checking{}});
    // "latest" needs no release list, so it is available at once, while "22" has to wait for the
    // list.
    EXPECT_EQ(availability(found("node", "latest"), *model), A{A::Available{}});
    // A list that failed to load gives Unknown with the loader's message, not Unavailable, because
    // nothing was learned about the version.
    model->remote.set({{RuntimeTool::node, {Loadable<std::vector<RemoteRelease>>::Failed{"offline"}}}});
    EXPECT_EQ(availability(found("node", "22"), *model), A{A::Unknown{"offline"}});
    model->remote.set({{RuntimeTool::node, {std::vector<RemoteRelease>{{.version = "22.11.0"}}}}});
    EXPECT_EQ(availability(found("node", "22"), *model), A{A::Available{}});
    EXPECT_EQ(availability(found("node", "21"), *model), A{A::Unavailable{}});
    // Both 22.10.0 and 22.11.0 satisfy "22", and the default is listed last on purpose: taking the
    // first match would give 22.10.0.
    install(RuntimeTool::node, {version("20.18.1"), version("22.10.0"), version("22.11.0", true)});
    // Installed wins before "latest"; the default among several matches.
    EXPECT_EQ(availability(found("node", "latest"), *model), A{A::Installed{"22.11.0"}});
    EXPECT_EQ(availability(found("node", "22"), *model), A{A::Installed{"22.11.0"}});
    EXPECT_EQ(installedVersion(RuntimeTool::node, "20", *model), "20.18.1");
    EXPECT_EQ(installedVersion(RuntimeTool::node, "19", *model), std::nullopt);
}

TEST(XcodeRows, AccountHelperAndPendingSetups) {
    // No value means the keyring has not answered yet, which must read differently from a plain
    // "not signed in".
    EXPECT_EQ(appleRowSubtitle(std::nullopt), "Looking in your keyring…");
    EXPECT_EQ(appleRowSubtitle(true), "Signed in. Xcode downloads use this account.");
    EXPECT_EQ(appleRowSubtitle(false), "Downloading Xcode needs it. Installing Xcode needs a Mac.");
    EXPECT_EQ(helperRow(AdminHelperState::unavailable), std::nullopt);
    const auto off = helperRow(AdminHelperState::off);
    // Stops the test before the pointer-style reads below, since helperRow returns no row when the
    // helper is unavailable.
    ASSERT_TRUE(off);
    EXPECT_EQ(off->button, "Turn On…");
    EXPECT_EQ(off->kind, HelperRow::Kind::secondary);
    EXPECT_EQ(off->help, "Registers Quillfen's helper; asks for an administrator's password once");
    const auto waiting = helperRow(AdminHelperState::needsApproval);
    EXPECT_EQ(waiting->button, "Open Settings");
    // The button stands out in the state that waits for the user's approval; turning the helper on
    // is a secondary button.
    EXPECT_EQ(waiting->kind, HelperRow::Kind::prominent);
    EXPECT_EQ(waiting->help, "");
    const auto on = helperRow(AdminHelperState::on);
    EXPECT_EQ(on->button, "Turn Off");
    EXPECT_EQ(on->subtitle, "On: Make Default and Finish Setup run without a password.");
    EXPECT_EQ(on->help, "");
    // The installed order; a pending version not installed gets no row.
    const std::vector<InstalledRuntime> xcodes{{.version = "15.4"}, {.version = "16.2"}, {.version = "16.3"}};
    EXPECT_EQ(pendingSetups(xcodes, {"16.2"}), (std::vector<std::string>{"16.2"}));
    EXPECT_EQ(pendingSetups(xcodes, {"16.3", "15.4", "14.0"}), (std::vector<std::string>{"15.4", "16.3"}));
    EXPECT_TRUE(pendingSetups(xcodes, {}).empty());
}

// What a line shows is picked in this order: a removal in progress, a state other than "Ready",
// the size, or nothing. Removal is offered when the runtime is deletable, has an ID, and is
// neither being deleted nor already being removed.
TEST(SimulatorRows, StatusRemovalAndWhichRuntimesShow) {
    using R = XcodePlatforms::Runtime;
    using S = RuntimeLine::Status;
    const R ready{.runtimeID = "A", .name = "iOS", .version = "18.2", .state = "Ready", .deletable = true,
                  .sizeBytes = 8'400'000'000, .forXcode = true};
    const R noSize{.runtimeID = "B", .name = "watchOS", .version = "11.2", .deletable = true, .forXcode = true};
    const R deleting{.runtimeID = "C", .name = "tvOS", .version = "18.2", .state = "Deleting", .deletable = true,
                     .forXcode = true};
    const R other{.runtimeID = "D", .name = "iOS", .version = "17.5", .deletable = true, .forXcode = false};
    // Marked deletable but without an ID, so there is nothing to name in a removal request and the
    // button stays off.
    const R locked{.runtimeID = "", .name = "visionOS", .version = "2.2", .state = "Ready", .deletable = true,
                   .forXcode = true};
    struct Case {
        R runtime;
        bool removing;
        S status;
        std::string text;
        bool canRemove;
    };
    // Sizes count in powers of ten, so 8,400,000,000 bytes read as 8.40 GB. The last case is the
    // same runtime as the first; the removing flag alone hides its size and its button.
    const std::vector<Case> cases{
        {ready, false, S::size, "8.40 GB", true},
        {noSize, false, S::none, "", true},
        {deleting, false, S::state, "Deleting", false},
        {locked, false, S::none, "", false},
        {ready, true, S::removing, "", false},
    };
    for (const auto& c : cases) {
        const auto line = runtimeLine(c.runtime, "16.2", c.removing);
        EXPECT_EQ(line.status, c.status) << c.runtime.name;
        EXPECT_EQ(line.statusText, c.text) << c.runtime.name;
        EXPECT_EQ(line.canRemove, c.canRemove) << c.runtime.name;
    }
    EXPECT_EQ(runtimeLine(ready, "16.2", false).removalMessage,
              "Xcode 16.2 runs its iOS simulators on it. Frees 8.40 GB. Simulators on it shut down; install it again "
              "any time.");
    // Without a known size the sentence about freed space is left out, not shown with a zero.
    EXPECT_EQ(runtimeLine(noSize, "16.2", false).removalMessage,
              "Xcode 16.2 runs its watchOS simulators on it. Simulators on it shut down; install it again any time.");
    // Keeps the runtimes marked as meant for this Xcode, in their given order, so iOS 17.5 drops
    // out. One that is being deleted stays listed.
    const auto shown = runtimesFor(XcodePlatforms{.installed = {ready, other, deleting}, .downloadable = {}});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].runtimeID, "A");
    EXPECT_EQ(shown[1].runtimeID, "C");
}

} // namespace
