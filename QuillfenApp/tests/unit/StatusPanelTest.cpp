// The status panel's texts for each setup state, its place under the tray item, its
// actions, and the tray icon with and without the update dot.
#include "QuillfenApp/AppStatus.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusItem.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusPanel.hpp"
#include "QuillfenApp/StatusAndUpdates/StatusPanelView.hpp"

#include <gtest/gtest.h>

namespace quillfen::app {
namespace {

using namespace panel_text;

// The startup file lies inside the home folder, so the card shows it as ~/.zshrc. Fields not set
// here keep their defaults, and a test changes only those it is about.
PanelFacts facts(SetupStatus setup, bool trusted = false) {
    PanelFacts f;
    f.setup = setup;
    f.trusted = trusted;
    f.home = "/home/ada";
    f.rcFile = "/home/ada/.zshrc";
    return f;
}

TEST(StatusPanelText, SetupCardForEachState) {
    PanelFacts withError = facts(SetupStatus::failed);
    // An error from the shell setup replaces the general "could not update" sentence, as the
    // withError case below expects.
    withError.shellError = "Could not write ~/.zshrc: permission denied.";
    PanelFacts elsewhere = facts(SetupStatus::failed);
    // Outside the home folder, so the path is shown in full.
    elsewhere.rcFile = "/etc/zsh/zshrc";
    PanelFacts noSpecs = facts(SetupStatus::ready, true);
    // The setup itself is ready, but this problem takes over: the card's title says off, and there
    // is no button because the user has no step to take.
    noSpecs.problem = std::string(AppStatus::specsProblem);
    PanelFacts zdotdir = facts(SetupStatus::failed);
    zdotdir.rcFile = "/home/ada/.config/zsh/.zshrc";
    const std::vector<std::pair<PanelFacts, SetupCardText>> cases{
        {facts(SetupStatus::ready, true), {"Autocomplete is on", "New zsh tabs get suggestions as you type.", ""}},
        {noSpecs,
         {"Autocomplete is off", "New zsh tabs are set up, but Quillfen has no command suggestions to offer.", ""}},
        {facts(SetupStatus::needsAccessibility),
         {"One step left", "Allow Accessibility, so the popup opens right at the cursor.", "Allow Accessibility…"}},
        {facts(SetupStatus::failed), {"Setup needs attention", "Quillfen could not update ~/.zshrc.", "Open Terminal Settings"}},
        {zdotdir, {"Setup needs attention", "Quillfen could not update ~/.config/zsh/.zshrc.", "Open Terminal Settings"}},
        {elsewhere, {"Setup needs attention", "Quillfen could not update /etc/zsh/zshrc.", "Open Terminal Settings"}},
        {withError, {"Setup needs attention", "Could not write ~/.zshrc: permission denied.", "Open Terminal Settings"}},
        {facts(SetupStatus::off, true), {"Autocomplete is off", "Turn it on for suggestions in every new zsh tab.", "Turn On"}},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(setupCard(input), expected) << expected.text;
    }
}

// With autocomplete on, a terminal the popup could not open in is what the card says, with
// the step that helps where there is one.
TEST(StatusPanelText, SetupCardNamesATerminalItDoesNotReach) {
    struct Case {
        Unreached::Why why;
        std::string text;
        std::string button;
    };
    // Why decides both the sentence and the button. Only the Accessibility reason leads to the
    // permission; the other three open the terminal settings, including the case where nothing can
    // be turned on.
    const std::vector<Case> cases{
        {Unreached::Why::unsupported,
         "Warp doesn't tell other apps where its cursor is, so the popup can't open there. The terminals in Settings › "
         "Terminal › Apps work.",
         "Open Terminal Settings"},
        {Unreached::Why::accessibility,
         "Warp shows its cursor only through Accessibility. Allow Accessibility, then open a new Warp window.",
         "Allow Accessibility…"},
        {Unreached::Why::inputMethod,
         "Warp tells the input method where its cursor is. Turn on Quillfen's input method in Settings › Terminal › Apps.",
         "Open Terminal Settings"},
        {Unreached::Why::unknown,
         "Quillfen doesn't know Warp and found no cursor in its window. The terminals in Settings › Terminal › Apps work.",
         "Open Terminal Settings"},
    };
    for (const auto& c : cases) {
        PanelFacts on = facts(SetupStatus::ready, true);
        on.unreached = Unreached{.terminal = "Warp", .why = c.why};
        EXPECT_EQ(setupCard(on), (SetupCardText{"Autocomplete doesn't reach Warp", c.text, c.button})) << c.text;
        // Before autocomplete is on, its own step comes first.
        PanelFacts off = facts(SetupStatus::off, true);
        off.unreached = on.unreached;
        EXPECT_EQ(setupCard(off).title, "Autocomplete is off");
    }
}

TEST(StatusPanelText, TildeOnlyForTheHomeFolderItself) {
    // The home folder may end in a slash. The next line needs a whole folder name to match:
    // /home/adam starts with the letters of /home/ada but is not inside it.
    EXPECT_EQ(tildePath("/home/ada/.zshrc", "/home/ada/"), "~/.zshrc");
    EXPECT_EQ(tildePath("/home/adam/.zshrc", "/home/ada"), "/home/adam/.zshrc");
    EXPECT_EQ(tildePath("/home/ada", "/home/ada"), "~");
}

TEST(StatusPanelText, OverviewTiles) {
    // Both locales are fixed here, so the expected separators don't depend on the computer that
    // runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(shells(0), "None connected");
    EXPECT_EQ(shells(1), "1 connected");
    EXPECT_EQ(shells(1234), "1234 connected") << "never grouped";
    EXPECT_EQ(commands(std::nullopt, english), "Not loaded");
    EXPECT_EQ(commands(1234, english), "1,234 supported");
    EXPECT_EQ(commands(1234, german), "1.234 supported");
    // The coverage may not have been worked out yet, and then there is no text at all, not one
    // with zeros.
    EXPECT_EQ(commandsHelp(std::nullopt, english), "") << "no tooltip";
    EXPECT_EQ(commandsHelp(completion::CommandCoverage{.completed = 1200, .total = 3456}, english),
              "1,200 of the 3,456 commands on this computer get completions");
    EXPECT_EQ(accessibility(true), "Allowed");
    EXPECT_EQ(accessibility(false), "Not allowed");
    EXPECT_EQ(login(LoginItemState::on), "On");
    EXPECT_EQ(login(LoginItemState::needsApproval), "Needs approval");
    EXPECT_EQ(login(LoginItemState::off), "Off");
}

TEST(StatusPanelText, AllowButtonUnlessTheCardAsksForIt) {
    struct Case {
        SetupStatus setup;
        bool trusted;
        bool shows;
    };
    // The extra Allow button shows while the permission is missing, except in needsAccessibility,
    // where the card's own button already asks for it. With failed the card offers the terminal
    // settings instead, so the extra one is needed.
    for (const auto& c : std::vector<Case>{{SetupStatus::off, false, true},
                                           {SetupStatus::needsAccessibility, false, false},
                                           {SetupStatus::failed, false, true},
                                           {SetupStatus::ready, true, false},
                                           {SetupStatus::off, true, false}}) {
        EXPECT_EQ(showsAllow(facts(c.setup, c.trusted)), c.shows) << static_cast<int>(c.setup) << " " << c.trusted;
    }
}

TEST(StatusPanelText, VersionPill) {
    PanelFacts f;
    f.version = "2.4";
    EXPECT_EQ(versionTitle(f), "2.4");
    EXPECT_EQ(versionHelp(f), "Quillfen 2.4: check for updates");
    EXPECT_EQ(versionLabel(f), "Version 2.4, check for updates");
    // Being busy changes the help text but not the label, which goes on naming the version.
    f.busy = true;
    EXPECT_EQ(versionHelp(f), "Checking for updates…");
    EXPECT_EQ(versionLabel(f), "Version 2.4, check for updates");
    f.busy = false;
    f.upToDate = true;
    EXPECT_EQ(versionTitle(f), "Up to date");
    EXPECT_EQ(versionHelp(f), "Quillfen 2.4 is the newest version");
    EXPECT_EQ(versionLabel(f), "Version 2.4, up to date");
    // upToDate is still set, so this also shows that an available version wins over it.
    f.available = "2.5";
    EXPECT_EQ(versionTitle(f), "Update · 2.5");
    EXPECT_EQ(versionHelp(f), "Quillfen 2.5 is available: see what's new and install it");
}

TEST(StatusPanelPlace, UnderTheAnchorAndInsideTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    struct Case {
        const char* name;
        QPoint anchor;
        QRect visible;
        int height;
        QRect expected;
    };
    // The panel is 380 wide, centred on the anchor and 6 below it: 700 - 190 = 510 and 24 + 6 =
    // 30. It keeps 8 from the sides, so the left limit is 8 and the right one 1280 - 380 - 8 =
    // 892. On the 300 wide screen the right limit is 300 - 380 - 8 = -88 and wins over 8. With the
    // tray at the bottom the panel ends 6 above the free area: 776 - 6 - 400 = 370.
    const std::vector<Case> cases{
        {"centred under a top tray", {700, 24}, screen, 500, {510, 30, 380, 500}},
        {"near the left edge", {20, 24}, screen, 500, {8, 30, 380, 500}},
        {"near the right edge", {1270, 24}, screen, 500, {892, 30, 380, 500}},
        {"a screen narrower than the panel: the right limit wins", {100, 10}, QRect(0, 0, 300, 800), 200, {-88, 16, 380, 200}},
        {"never above the free area", {700, 0}, QRect(0, 28, 1280, 772), 400, {510, 34, 380, 400}},
        {"a tray at the bottom: above it", {700, 790}, QRect(0, 0, 1280, 776), 400, {510, 370, 380, 400}},
        {"no height yet", {700, 24}, screen, 0, {510, 30, 380, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusPanelController::place(c.anchor, c.visible, c.height), c.expected) << c.name;
    }
}

TEST(StatusPanelModel, NotifiesOnChangeAndActsByState) {
    std::vector<std::string> calls;
    // Each action only adds a word to calls, so one comparison at the end covers which action ran,
    // in which order and with what argument.
    StatusPanelActions actions{
        .openSettings = [&](std::optional<std::string> s) { calls.push_back("settings:" + s.value_or("-")); },
        .allowAccessibility = [&] { calls.push_back("allow"); },
        .checkForUpdates = [&] { calls.push_back("check"); },
        .reportProblem = [&] { calls.push_back("report"); },
        .quit = [&] { calls.push_back("quit"); },
        .turnOn = [&] { calls.push_back("on"); },
        .setOpenAtLogin = [&](bool on) { calls.push_back(on ? "login:on" : "login:off"); },
    };
    StatusPanelModel model(actions);
    int changes = 0;
    QObject::connect(&model, &StatusPanelModel::changed, [&] { ++changes; });
    model.setFacts(facts(SetupStatus::off));
    // Equal facts are not a change, so the second call sends no signal.
    model.setFacts(facts(SetupStatus::off));
    EXPECT_EQ(changes, 1);
    model.setupAction();
    model.setFacts(facts(SetupStatus::needsAccessibility));
    model.setupAction();
    model.setFacts(facts(SetupStatus::failed));
    model.setupAction();
    model.setFacts(facts(SetupStatus::ready, true));
    // The ready card has no button, so this must do nothing; the list below has no entry for it.
    model.setupAction();
    // An empty page name becomes no page, logged as "-", instead of a page called "".
    model.openSettings("");
    model.openSettings("runtimes");
    model.setOpenAtLogin(true);
    // Four different facts were set: off, needsAccessibility, failed and ready. Running an action
    // doesn't count as a change.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"on", "allow", "settings:terminals", "settings:-", "settings:runtimes", "login:on"}));
    EXPECT_EQ(model.setupButton().toStdString(), "");
    model.setFacts(facts(SetupStatus::off));
    EXPECT_EQ(model.setupTitle().toStdString(), "Autocomplete is off");
    EXPECT_TRUE(model.showsAllow());
}

// The dot's corner is the accent colour only with the dot; the symbol is drawn either way.
TEST(StatusItemIcon, DotInTheTopRightCorner) {
    for (const int size : {16, 22, 48}) {
        const QImage plain = StatusItem::icon(size, false);
        const QImage dotted = StatusItem::icon(size, true);
        ASSERT_EQ(plain.size(), QSize(size, size));
        // The icon is laid out on a grid of 22, with the dot's centre 6 units from the right and
        // from the top. At size 22 that is pixel (16, 6); at 16 the 6 units shrink to 4.36, which
        // gives (11, 4).
        const double scale = size / 22.0;
        const QPoint centre(static_cast<int>(size - 6 * scale), static_cast<int>(6 * scale));
        const QColor dot = dotted.pixelColor(centre);
        // The tests read one pixel in the middle of the dot. Its blue is exact, while the alpha
        // bound leaves room for soft drawing at small sizes.
        EXPECT_EQ(dot.blue(), 255) << size;
        EXPECT_GT(dot.alpha(), 200) << size;
        EXPECT_NE(plain.pixelColor(centre), dot) << size;
        int inked = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                inked += qAlpha(plain.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        // At least about a twentieth of the pixels must have some colour, more than 12 of 256 at
        // size 16. That rules out an empty image without fixing the symbol's shape.
        EXPECT_GT(inked, size * size / 20) << size << ": the symbol is drawn";
    }
}

} // namespace
} // namespace quillfen::app
