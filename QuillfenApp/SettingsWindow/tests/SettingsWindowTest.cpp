/*
 * Drives a real settings window with synthetic keys and clicks and compares the controller or
 * model, the stored defaults and the items on screen. A test first stores what the window is to
 * open on, then makes the window and lets it settle, because pages are created asynchronously.
 * Controls are found by object name. Helpers that can fail fatally are called through
 * ASSERT_NO_FATAL_FAILURE, as such a failure returns from the helper alone. Some later tests take
 * over the creation of the parts themselves, to fix what happens between two turns of the event
 * loop.
 */
#include "QuillfenApp/SettingsWindow/SettingsWindow.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>

#include "QuillfenApp/Kit/KitEnvironment.hpp"
#include "QuillfenApp/KitModel/AppLook.hpp"
#include "QuillfenApp/SettingsWindow/SettingsController.hpp"
#include "QuillfenApp/TerminalPane/TerminalPaneController.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalFontsModel.hpp"
#include "QuillfenApp/TerminalPaneModel/TerminalPaneText.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenUI/PopupSettings.hpp"
#include "WindowDriver.hpp"

namespace settings = quillfen::settings;
namespace platform = quillfen::platform;
namespace kit = quillfen::kit;
using namespace quillfen::settingswindow;
using settings::AppAppearance;
using settings::AppThemeChoice;

namespace {

using windowtest::centre;
using windowtest::findIn;
using windowtest::saveArtefact;
using windowtest::settle;

// The fixture makes its window on request and not in a set-up step, so that a test can first write
// the defaults the window opens with, or fill in updates. A window from make has neither fonts nor
// a terminal look; the tests that use window->terminal() go through makeWithTerminal.
struct Window : windowtest::WindowDriver {
    // With nothing stored the look is in system mode, so desktopDark decides whether the window
    // starts dark; tests that compare colours count on the light start. A test that makes a second
    // window resets the first one itself, since replacing look and popup here would take them away
    // from a window still using them.
    void make(bool desktopDark = false) {
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        popup = std::make_unique<quillfen::ui::PopupSettings>(defaults);
        window = std::make_unique<SettingsWindow>(SettingsWindow::Inputs{
            .look = *look, .popup = popup.get(), .defaults = defaults, .desktopDark = desktopDark, .updates = updates});
        ASSERT_NE(window->root(), nullptr);
        window->window().resize(940, 860);
        window->open();
        // A window shortcut in Qt matches only in the active window, so no input is sent before
        // the activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window()));
        settle();
    }
    // With the Terminal section's fonts and look, as the app makes it, on the stored
    // section and tab.
    void makeWithTerminal() {
        // Made before the window, which is handed a plain pointer to it and does not own it.
        terminalLook = windowtest::testTerminalLook(home.paths());
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        popup = std::make_unique<quillfen::ui::PopupSettings>(defaults);
        window = std::make_unique<SettingsWindow>(SettingsWindow::Inputs{
            .look = *look,
            .popup = popup.get(),
            .defaults = defaults,
            .desktopDark = false,
            .fonts = quillfen::terminalpane::systemFontsBackend(home.paths()),
            .terminalLook = terminalLook.get()});
        window->window().resize(940, 860);
        window->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window()));
        settle();
    }
    // The window is destroyed here by hand because of the order of destruction: terminalLook is a
    // member of this struct and would go before the members of the base, window among them,
    // leaving the window with a dangling pointer while it shuts down.
    ~Window() override { window.reset(); }
    SettingsController& controller() { return window->controller(); }
    std::unique_ptr<quillfen::look::TerminalLook> terminalLook;
    // The app's update checks, given to the window made next.
    std::optional<UpdateChecks> updates;
};

} // namespace

// The section is stored as "appearance" but titled Popup, so the two checks look for different
// words. The reset button stays visible while there is nothing to reset and is merely disabled; it
// is enabled exactly while the style differs from a default PopupStyle, which is why it goes off
// again after the click.
TEST_F(Window, AFirstStartShowsThePopupSectionWithItsResetOff) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(controller().section(), "appearance");
    EXPECT_EQ(find("sectionTitle")->property("text").toString(), "Popup");
    auto* reset = find("resetButton");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(reset->property("text").toString(), "Reset Popup");
    EXPECT_FALSE(reset->isEnabled());
    // A changed popup can be put back.
    auto style = popup->style();
    // Flipping the value, not setting one, makes the style differ from the default whichever way
    // the default stands.
    style.showHints = !style.showHints;
    popup->setStyle(style);
    settle();
    EXPECT_TRUE(reset->isEnabled());
    ASSERT_NO_FATAL_FAILURE(click(reset));
    EXPECT_EQ(popup->style(), quillfen::ui::PopupStyle{});
    EXPECT_FALSE(reset->isEnabled());
}

TEST_F(Window, ControlDigitsChooseTheSectionsWithTheCapsuleUnderTheChosenOne) {
    ASSERT_NO_FATAL_FAILURE(make());
    // The window starts on "appearance". The order begins away from it and ends on it, so each of
    // the four presses is a real change and no check passes on what was there before.
    const std::vector<std::pair<Qt::Key, std::string>> keys{
        {Qt::Key_3, "app"}, {Qt::Key_2, "terminals"}, {Qt::Key_4, "runtimes"}, {Qt::Key_1, "appearance"}};
    const std::map<std::string, std::string> titles{
        {"app", "App"}, {"terminals", "Terminal"}, {"runtimes", "Runtimes"}, {"appearance", "Popup"}};
    for (const auto& [digit, section] : keys) {
        key(digit, Qt::ControlModifier);
        EXPECT_EQ(controller().section().toStdString(), section);
        EXPECT_EQ(defaults.string(settings::DefaultsKey::settingsSection), section) << "stored at once";
        EXPECT_EQ(find("sectionTitle")->property("text").toString().toStdString(), titles.at(section));
        auto* tab = find(QString::fromStdString("section-" + section));
        auto* pill = find("sectionPill");
        ASSERT_TRUE(tab && pill);
        // Scene coordinates make the two positions comparable whatever items the capsule and the
        // tab are children of.
        EXPECT_EQ(pill->mapToScene({0, 0}).x(), tab->mapToScene({0, 0}).x()) << section;
        EXPECT_EQ(pill->width(), tab->width()) << section;
        EXPECT_TRUE(tab->property("isSelected").toBool());
        shot("settings-section-" + section + ".png");
    }
}

TEST_F(Window, TheWindowOpensOnTheStoredSectionAndMovesTheOldOne) {
    // An older name in the store: "terminalLook" is taken as the section "terminals" with its
    // "prompt" tab, and the tab is written back to the store.
    defaults.set(settings::DefaultsKey::settingsSection, "terminalLook");
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(controller().section(), "terminals");
    EXPECT_EQ(defaults.string(settings::DefaultsKey::terminalTab), "prompt");
    // The app stores a page and opens the window again.
    storeSection(defaults, SettingsSection::runtimes);
    // Without an argument, open takes the section from the store again, even when the window is
    // already open. With an argument it chooses that section and stores it, as the checks below
    // show.
    window->open();
    EXPECT_EQ(controller().section(), "runtimes");
    window->open(SettingsSection::app);
    EXPECT_EQ(controller().section(), "app");
    EXPECT_EQ(defaults.string(settings::DefaultsKey::settingsSection), "app");
    // The page is made between frames.
    settle();
    EXPECT_NE(find("modeCard"), nullptr);
}

TEST_F(Window, TheAppSectionHasAnUpdatesCardOnlyWithAnUpdaterAndItsSwitchWritesThrough) {
    // Declared outside the loop because the callbacks hold references to both, and the window made
    // in the second pass goes on calling them in the checks after the loop.
    bool automatic = true;
    std::vector<bool> written;
    // The pass with the updater comes last on purpose: its window is still open when the loop
    // ends, and the rest of the test works on its card.
    for (const bool withUpdater : {false, true}) {
        window.reset();
        updates = withUpdater ? std::optional(UpdateChecks{.server = "updates.quillfen.dev",
                                                           .automatic = [&] { return automatic; },
                                                           .setAutomatic =
                                                               [&](bool on) {
                                                                   automatic = on;
                                                                   written.push_back(on);
                                                               }})
                              : std::nullopt;
        storeSection(defaults, SettingsSection::app);
        ASSERT_NO_FATAL_FAILURE(make());
        // The custom card shows that the App page has been made. Without this wait, a missing
        // updates card in the first pass could simply mean that the page was not there yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("customCard") != nullptr; }));
        auto* card = find("updatesCard");
        // A card that was not made and one that was made but is hidden both count as absent.
        EXPECT_EQ(card && card->isVisible(), withUpdater) << withUpdater;
    }
    auto* card = find("updatesCard");
    ASSERT_NE(card, nullptr);
    auto* header = findIn(card, "headerSubtitle");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->property("text").toString().toStdString(),
              "Quillfen asks updates.quillfen.dev for a newer version, sending only its own version. An update "
              "installs only when it is signed by Quillfen.");
    auto* toggle = find("checkAutomatically");
    ASSERT_NE(toggle, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(card));
    EXPECT_TRUE(toggle->property("checked").toBool());
    shot("settings-app-updates-card.png");
    ASSERT_NO_FATAL_FAILURE(click(toggle));
    // The list holds one entry for each call of setAutomatic, so a click that wrote twice, or a
    // write made while the window was being built, would show here.
    EXPECT_EQ(written, std::vector<bool>{false});
    EXPECT_FALSE(toggle->property("checked").toBool());
    ASSERT_NO_FATAL_FAILURE(click(toggle));
    EXPECT_EQ(written, (std::vector<bool>{false, true}));
    EXPECT_TRUE(toggle->property("checked").toBool());
}

// Placed and sized by the user, the window comes back there on the next run; a frame
// kept on a larger screen comes back inside this one.
TEST_F(Window, TheFrameIsKeptForTheNextRunAndComesBackInsideTheScreen) {
    const std::string key = "windowFrame QuillfenSettings";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Ten units are left free at the left, the top and the bottom. For an available area of 1280
    // by 1000 at the origin this gives a frame at 10,10 that is 770 wide and 980 high.
    const QRect placed(area.x() + 10, area.y() + 10, 770, area.height() - 20);
    ASSERT_NO_FATAL_FAILURE(make());
    qwindow().setGeometry(placed);
    // The window system applies a new geometry in its own time. Closing before it has arrived
    // would store the frame the window had earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwindow().geometry() == placed; }))
        << qwindow().geometry().x() << "," << qwindow().geometry().y() << " " << qwindow().geometry().width() << "x"
        << qwindow().geometry().height() << " in " << area.width() << "x" << area.height();
    window->close();
    EXPECT_EQ(defaults.object(key), nlohmann::json::array({placed.x(), placed.y(), placed.width(), placed.height()}));
    window.reset();
    // make resizes the new window to 940 by 860 before it opens it, so finding the placed frame
    // again shows that opening applies the stored frame over that size.
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(qwindow().geometry(), placed);
    shot("settings-frame-restored.png");

    window.reset();
    // This frame starts about 100 units short of the bottom right corner, so the greater part of
    // it lies outside the screen. The window has to be moved back in with its width of 770 kept.
    // The height is not checked, since a frame as high as the whole area may have to shrink to
    // make room for the window's decoration.
    defaults.set(key, nlohmann::json::array({area.right() - 100, area.bottom() - 100, 770, area.height()}));
    ASSERT_NO_FATAL_FAILURE(make());
    // frameGeometry includes the title bar and borders, which must be on the screen as well.
    EXPECT_TRUE(area.contains(qwindow().frameGeometry()))
        << qwindow().frameGeometry().x() << "," << qwindow().frameGeometry().y();
    EXPECT_EQ(qwindow().geometry().width(), 770);
}

TEST_F(Window, TheLookMenuPreviewsWithTheArrowsAndRestoresOnEscape) {
    ASSERT_NO_FATAL_FAILURE(make());
    auto* button = find("appLookMenu");
    ASSERT_NO_FATAL_FAILURE(click(button));
    ASSERT_TRUE(controller().lookMenuOpen());
    ASSERT_NE(find("lookChoices"), nullptr);
    shot("settings-look-menu.png");
    // The highlight starts on System, the mode in use, so the first press previews Light and the
    // second Dark.
    key(Qt::Key_Down);
    EXPECT_EQ(look->mode(), AppAppearance::light);
    key(Qt::Key_Down);
    EXPECT_EQ(look->mode(), AppAppearance::dark);
    EXPECT_TRUE(kit::KitEnvironment::of(window->engine()).palette()->dark()) << "the window turned dark";
    // A preview is a full change: the model, the palette and the store all take it. Escape
    // therefore has to write the earlier mode and colours back to the store as well, which the
    // last four checks cover.
    EXPECT_EQ(settings::AppLookDefaults(defaults).appearance(), AppAppearance::dark);
    key(Qt::Key_Escape);
    EXPECT_FALSE(controller().lookMenuOpen());
    EXPECT_EQ(look->mode(), AppAppearance::system);
    EXPECT_EQ(look->colors(), AppThemeChoice::rose);
    EXPECT_FALSE(kit::KitEnvironment::of(window->engine()).palette()->dark());
    EXPECT_EQ(settings::AppLookDefaults(defaults).appearance(), AppAppearance::system);
    EXPECT_EQ(settings::AppLookDefaults(defaults).themeChoice(), AppThemeChoice::rose);
}

TEST_F(Window, TheLookButtonSaysWhatItChangesWhileThePointerRestsOnIt) {
    ASSERT_NO_FATAL_FAILURE(make());
    EXPECT_EQ(helpOver(find("appLookMenu"), "lookHelp"),
              "Quillfen's look: light or dark, and its colors. The popup has its own under Popup.");
    shot("settings-look-help.png");
    // Not over the menu it opens.
    ASSERT_NO_FATAL_FAILURE(click(find("appLookMenu")));
    ASSERT_TRUE(controller().lookMenuOpen());
    EXPECT_FALSE(window->root()->findChild<QObject*>("lookHelp")->property("visible").toBool());
}

TEST_F(Window, ReturnCommitsAndCustomizeShowsTheAppSection) {
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(click(find("appLookMenu")));
    // System, Light, Dark, then the seven colours, then the action.
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Down);
    }
    EXPECT_EQ(look->colors(), AppThemeChoice::ocean);
    key(Qt::Key_Return);
    EXPECT_FALSE(controller().lookMenuOpen());
    EXPECT_EQ(look->colors(), AppThemeChoice::ocean) << "a commit is not restored";
    EXPECT_EQ(look->mode(), AppAppearance::dark) << "passed on the way";

    // The highlight starts on the chosen mode, Dark.
    ASSERT_NO_FATAL_FAILURE(click(find("appLookMenu")));
    // From Dark at position 2, seven presses reach position 9. The seven colours take up 3 to 9,
    // so this is the last of them, custom, and one press more lands on the action at 10.
    for (int i = 0; i < 7; ++i) {
        key(Qt::Key_Down);
    }
    EXPECT_EQ(look->colors(), AppThemeChoice::custom);
    key(Qt::Key_Down);
    EXPECT_EQ(look->colors(), AppThemeChoice::custom) << "the action previews nothing";
    // The action does its work on Return and not when it is highlighted, so the section is still
    // the old one here.
    EXPECT_EQ(controller().section(), "appearance");
    key(Qt::Key_Return);
    EXPECT_EQ(controller().section(), "app");
    EXPECT_FALSE(controller().lookMenuOpen());
}

TEST_F(Window, TheAppPaneChoosesModesAndColoursAndResets) {
    defaults.set(settings::DefaultsKey::settingsSection, "app");
    ASSERT_NO_FATAL_FAILURE(make());
    shot("settings-app-light.png");
    ASSERT_NO_FATAL_FAILURE(click(find("mode-dark")));
    EXPECT_EQ(look->mode(), AppAppearance::dark);
    EXPECT_TRUE(controller().dark());
    ASSERT_NO_FATAL_FAILURE(click(find("colors-mint")));
    EXPECT_EQ(settings::AppLookDefaults(defaults).themeChoice(), AppThemeChoice::mint);
    EXPECT_TRUE(find("colors-mint")->property("isSelected").toBool());
    shot("settings-app-dark-mint.png");
    auto* reset = find("resetButton");
    EXPECT_EQ(reset->property("text").toString(), "Reset App Look");
    EXPECT_TRUE(reset->isEnabled());
    // Mode and colours are put back together. The button is disabled afterwards because system and
    // rose, the values of a look nobody has changed, leave nothing to reset.
    ASSERT_NO_FATAL_FAILURE(click(reset));
    EXPECT_EQ(look->mode(), AppAppearance::system);
    EXPECT_EQ(look->colors(), AppThemeChoice::rose);
    EXPECT_FALSE(reset->isEnabled());
}

TEST_F(Window, ThumbnailsKeepInsideTheirTilesRoundedCorners) {
    defaults.set(settings::DefaultsKey::settingsSection, "app");
    ASSERT_NO_FATAL_FAILURE(make());
    const QImage image = shot("settings-app-tile-corners.png");
    // Item positions are in logical units and the picture is in device pixels. At a ratio of 2,
    // the point 10,5 is read from pixel 20,10.
    const qreal scale = qwindow().effectiveDevicePixelRatio();
    auto* frame = findIn(find("mode-dark"), "pickThumb");
    ASSERT_NE(frame, nullptr);
    const QPointF topLeft = frame->mapToScene(QPointF(0, 0));
    auto lightness = [&](QPointF at) { return image.pixelColor((at * scale).toPoint()).lightness(); };
    // The dark window is drawn inside the tile; its corner shows the light card around it.
    EXPECT_LT(lightness(topLeft + QPointF(frame->width() / 2, frame->height() - 6)), 90);
    // Each point lies about one unit inside its corner, hence 1 on the near side and the width or
    // height less 2 on the far side. A thumbnail painted with square corners would be dark at all
    // four.
    for (const QPointF corner : {QPointF(1, 1), QPointF(frame->width() - 2, 1), QPointF(1, frame->height() - 2),
                                 QPointF(frame->width() - 2, frame->height() - 2)}) {
        EXPECT_GT(lightness(topLeft + corner), 200) << corner.x() << "," << corner.y();
    }
}

TEST_F(Window, ACustomColourTurnsAPresetIntoCustomKeepingTheOtherTwo) {
    defaults.set(settings::DefaultsKey::settingsSection, "app");
    ASSERT_NO_FATAL_FAILURE(make());
    // The rows come in the order accent, lead, trail, here with the values of rose, the preset in
    // use. The checks at the end rely on it: the field "hex-1" belongs to the second row and so
    // changes lead.
    const auto rows = controller().customRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap()["hex"].toString(), "#C93452");
    EXPECT_EQ(rows[1].toMap()["hex"].toString(), "#DC3E6F");
    EXPECT_EQ(rows[2].toMap()["hex"].toString(), "#878FF4");
    auto* field = find("hex-1");
    ASSERT_NE(field, nullptr);
    auto* input = field->findChild<QQuickItem*>("textBoxInput");
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    // Emptied first, so that the field holds nothing but the typed characters. They are sent one
    // by one to go through the field's own input handling, as a user's typing would.
    input->setProperty("text", QString());
    for (char c : std::string("#00FF00")) {
        QTest::keyClick(&qwindow(), c);
    }
    settle();
    const settings::AppLookDefaults stored(defaults);
    EXPECT_EQ(stored.themeChoice(), AppThemeChoice::custom);
    EXPECT_EQ(stored.customColors().lead.hex(), "#00FF00");
    EXPECT_EQ(stored.customColors().accent.hex(), "#C93452");
    EXPECT_EQ(stored.customColors().trail.hex(), "#878FF4");
    EXPECT_TRUE(find("colors-custom")->property("isSelected").toBool());
}

TEST_F(Window, TheCustomSwatchesAreColourWellsWhosePickerStaysOpenWhileItPicks) {
    defaults.set(settings::DefaultsKey::settingsSection, "app");
    ASSERT_NO_FATAL_FAILURE(make());
    auto* well = find("well-0");
    ASSERT_NE(well, nullptr);
    ASSERT_NO_FATAL_FAILURE(reveal(well));
    ASSERT_NO_FATAL_FAILURE(click(well));
    auto* field = find("saturationBrightness");
    ASSERT_NE(field, nullptr) << "a click on the swatch opens no picker";
    EXPECT_EQ(find("opacityTrack")->isVisible(), false) << "the app's colours take no opacity";
    // A quarter of the way in from the left and the top. Which colour lies there is left open: the
    // test asks that the accent is no longer the preset's, and that the swatch and the store agree
    // on the new one.
    clickAt(field->mapToScene(QPointF(field->width() / 4, field->height() / 4)).toPoint());
    const settings::AppLookDefaults stored(defaults);
    EXPECT_EQ(stored.themeChoice(), AppThemeChoice::custom);
    EXPECT_NE(stored.customColors().accent.hex(), "#C93452");
    EXPECT_EQ(stored.customColors().lead.hex(), "#DC3E6F");
    // QColor::name gives lower-case digits, while the stored form is in upper case.
    EXPECT_EQ(find("well-0")->property("color").value<QColor>().name(QColor::HexRgb).toUpper(),
              QString::fromStdString(stored.customColors().accent.hex()));
    // The rows follow the pick without being rebuilt: the picker stays up for the next one.
    ASSERT_EQ(find("saturationBrightness"), field);
    shot("settings-app-custom-colour-picker.png");
}

TEST_F(Window, SystemModeFollowsTheDesktopLive) {
    ASSERT_NO_FATAL_FAILURE(make(true));
    EXPECT_TRUE(controller().dark());
    EXPECT_TRUE(kit::KitEnvironment::of(window->engine()).palette()->dark());
    // No settling stands between this call and the check after it, so the desktop's change has to
    // reach the palette before the setter returns.
    controller().setMacOSDark(false);
    EXPECT_FALSE(kit::KitEnvironment::of(window->engine()).palette()->dark());
    // A forced mode stays whatever the desktop does.
    look->setMode(AppAppearance::dark);
    // dark() tells what the window shows and macOSDark() what the desktop reports. The two are
    // kept apart, so a forced mode hides the desktop's value but does not lose it.
    controller().setMacOSDark(false);
    EXPECT_TRUE(controller().dark());
    EXPECT_FALSE(controller().macOSDark());
    controller().setMacOSDark(true);
    EXPECT_TRUE(controller().dark());
}

TEST_F(Window, ClosedItKeepsItsStateAndOpensAgain) {
    ASSERT_NO_FATAL_FAILURE(make());
    key(Qt::Key_3, Qt::ControlModifier);
    // Closing hides the window and keeps the object. Ctrl+3 has stored "app" by now, so the plain
    // open that follows finds the same section whether it looks at the controller or at the store.
    window->close();
    EXPECT_FALSE(window->isVisible());
    window->open();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller().section(), "app");
    EXPECT_EQ(qwindow().title(), "Quillfen Settings");
}

TEST_F(Window, ResetPromptShowsOnThePromptTabWhileTheCustomPromptIsInUseAndPutsTheFirstDesignBack) {
    defaults.set("settingsSection", "terminals");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    // The local name hides the member of the same name, hence the this-> in front of it.
    auto& terminalLook = *this->terminalLook;
    auto* reset = find("resetButton");
    ASSERT_NE(reset, nullptr);
    // A built-in theme or none: the Terminal section offers no reset.
    EXPECT_FALSE(reset->isVisible());

    terminalLook.useCustomPrompt(true);
    settle();
    // Two conditions meet in this button. It is visible while the custom prompt is in use on the
    // Prompt tab, and enabled while the design differs from defaultDesign(). Right after the
    // switch the design is still the first one, so the button is shown but disabled.
    ASSERT_TRUE(terminalLook.promptInUse());
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(reset->property("text").toString(), "Reset Prompt");
    EXPECT_FALSE(reset->isEnabled());

    // One flipped field is enough to make the design differ. The reset must bring back the whole
    // design, which is why it is compared as a whole after the click.
    terminalLook.editDesign([](quillfen::prompt::PromptDesign& design) { design.blankLineBefore = !design.blankLineBefore; });
    settle();
    EXPECT_TRUE(reset->isEnabled());
    shot("settings-terminal-reset-prompt.png");
    ASSERT_NO_FATAL_FAILURE(click(reset));
    EXPECT_EQ(terminalLook.design(), quillfen::prompt::PromptDesign::defaultDesign());
    EXPECT_FALSE(reset->isEnabled());

    // Another tab of the section hides it.
    window->terminal()->setTab("colors");
    settle();
    EXPECT_FALSE(reset->isVisible());
}

TEST_F(Window, TheLivePreviewIsDrawnWhenItsPageIsReachedFromAnotherSectionOrFromTheAppsTab) {
    defaults.set("settingsSection", "app");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    // Run once for each way of reaching the page. An ASSERT inside the lambda leaves just the
    // lambda, so the calls are wrapped to stop the test as well.
    const auto expectDrawn = [&](const std::string& when) {
        auto* screen = find("previewScreen");
        ASSERT_NE(screen, nullptr) << when;
        std::vector<QQuickItem*> rows;
        windowtest::findAllIn(screen, "previewRow", rows);
        // Also makes sure that rows.front() below has a row to give.
        ASSERT_GT(rows.size(), 3u) << when;
        const double lineHeight = rows.front()->height();
        EXPECT_GT(lineHeight, 0) << when;
        // The screen must have room for three lines: with rows 18 high, it has to be at least 54
        // high.
        EXPECT_GE(screen->height(), 3 * lineHeight) << when;
        EXPECT_GT(rows.front()->width(), 0) << when;
        // The first line lies inside the screen, under the title bar.
        const QPointF top = rows.front()->mapToItem(screen, QPointF(0, 0));
        EXPECT_LT(top.y() + lineHeight, screen->height()) << when;
    };
    key(Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(controller().section(), "terminals");
    ASSERT_NO_FATAL_FAILURE(expectDrawn("reached from the App section"));
    shot("settings-terminal-preview-from-app.png");
    window->terminal()->setTab("apps");
    settle();
    // The picture is gone on the Apps tab, so choosing Colors next has to make it anew. That is
    // the second way of reaching it, different from switching sections.
    EXPECT_EQ(find("previewScreen"), nullptr);
    window->terminal()->setTab("colors");
    settle();
    ASSERT_NO_FATAL_FAILURE(expectDrawn("reached from the Apps tab"));
    shot("settings-terminal-preview-from-apps-tab.png");
}

TEST_F(Window, TheSupportedTerminalCardHasItsBackgroundAndLeavesTheSectionKeysWorking) {
    defaults.set("settingsSection", "terminals");
    defaults.set("terminalTab", "apps");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    auto* tile = find("tile-kitty");
    ASSERT_NE(tile, nullptr);
    // The tile exists even while the list it belongs to is folded, so its visibility tells whether
    // the header has to be clicked first. On a computer that has this terminal, the tile may be
    // visible from the start.
    if (!tile->isVisible()) {
        // Below the terminals this computer has, however many they are.
        ASSERT_NO_FATAL_FAILURE(reveal(find("supportedHeader")));
        ASSERT_NO_FATAL_FAILURE(click(find("supportedHeader")));
    }
    ASSERT_TRUE(tile->isVisible());
    ASSERT_NO_FATAL_FAILURE(reveal(tile));
    hover(centre(tile));
    // The card comes up some time after the pointer has come to rest, so the wait covers both its
    // creation and its becoming visible. The background is looked up anew on each try, as there is
    // none to hold on to before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("terminalCardBackground") && find("terminalCardBackground")->isVisible(); }))
        << "no card, or one without its surface";
    auto* background = find("terminalCardBackground");
    auto* content = find("terminalCardContent");
    ASSERT_NE(content, nullptr);
    auto* card = background->parentItem();
    EXPECT_GT(content->height(), 40);
    // The surface must reach 14 beyond the content above and below, less 1 for rounding: content
    // 100 high needs a background of at least 127.
    EXPECT_GE(background->height(), content->height() + 2 * 14 - 1);
    EXPECT_GE(card->height(), content->height());
    shot("settings-terminal-supported-card.png");
    // The card is still up at this point. It must not keep the key from the window's section
    // shortcuts.
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(controller().section(), "app") << "Ctrl+3 did nothing while the card was up";
}

TEST_F(Window, TheLookMenusKeyHintsShowTheirCaptionsWhole) {
    ASSERT_NO_FATAL_FAILURE(make());
    ASSERT_NO_FATAL_FAILURE(click(find("appLookMenu")));
    auto* list = find("lookChoices");
    ASSERT_NE(list, nullptr);
    std::vector<QQuickItem*> captions;
    windowtest::findAllIn(list, "caption", captions);
    // A fatal check, because the loop uses the same index for expected, which has three entries.
    ASSERT_EQ(captions.size(), 3u);
    const std::vector<std::string> expected{"preview", "apply", "restore"};
    for (size_t i = 0; i < captions.size(); ++i) {
        EXPECT_EQ(captions[i]->property("text").toString().toStdString(), expected[i]);
        EXPECT_FALSE(captions[i]->property("truncated").toBool()) << expected[i] << " is cut";
        // Half a unit is allowed for rounding: a caption that wants 41.5 may be laid out 41 wide,
        // but no narrower. The truncated property alone would miss text that is squeezed without
        // being elided.
        EXPECT_GE(captions[i]->width() + 0.5, captions[i]->implicitWidth()) << expected[i];
    }
    // The wider menu stays inside the window.
    const QPointF left = list->mapToScene(QPointF(0, 0));
    EXPECT_GE(left.x(), 0);
    EXPECT_LE(left.x() + list->width(), qwindow().width());
    shot("settings-look-menu-hints.png");
}

TEST_F(Window, ThePromptGallerysSamplesFitTheirCardsAtTheDefaultWidth) {
    defaults.set("settingsSection", "terminals");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    std::vector<QQuickItem*> swatches;
    windowtest::findAllIn(qwindow().contentItem(), "promptSwatch", swatches);
    ASSERT_GE(swatches.size(), 3u);
    // Counts the lines that were measured, so that the test cannot pass by finding no sample to
    // measure.
    int lines = 0;
    for (auto* swatch : swatches) {
        std::vector<QQuickItem*> found;
        windowtest::findAllIn(swatch, "swatchLine", found);
        for (auto* line : found) {
            const double leftWidth = line->property("leftWidth").toDouble();
            ASSERT_GT(leftWidth, 0);
            // Where the left part of the sample ends, taken from the line's coordinates into those
            // of its card. The card keeps 10 free at its right side, with 0.5 for rounding: in a
            // card 200 wide the text must end at 190.5 or before.
            const double right = line->mapToItem(swatch, QPointF(leftWidth, 0)).x();
            EXPECT_LE(right, swatch->width() - 10 + 0.5) << "a sample prompt runs past its card";
            ++lines;
        }
    }
    EXPECT_GT(lines, 3);
    shot("settings-terminal-prompt-gallery.png");
}

// The tab bar and the terminal picture stay in the header; the tab's page scrolls under it.
TEST_F(Window, TheTerminalTabsAndPictureStayInTheHeader) {
    defaults.set("settingsSection", "terminals");
    defaults.set("terminalTab", "colors");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    if (HasFatalFailure()) {
        return;
    }
    for (const char* name : {"terminalTabs", "lookPreview"}) {
        auto* item = find(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isVisible()) << name;
        // What an item is nested in decides whether it scrolls. Under "page" it would move with
        // the content, so it must have "sectionHeader" above it and no "page".
        EXPECT_EQ(quillfen::ui::viewtest::enclosingNamed(item, "page", nullptr), nullptr) << name << " is in the page";
        EXPECT_NE(quillfen::ui::viewtest::enclosingNamed(item, "sectionHeader", nullptr), nullptr) << name;
    }
    auto* page = find("page");
    const QPointF tabs = find("terminalTabs")->mapToScene(QPointF(0, 0));
    page->setProperty("contentY", 200);
    settle();
    // The exact offset does not matter, but the page must have scrolled at all, or the unchanged
    // position of the tabs would prove nothing.
    EXPECT_GT(page->property("contentY").toDouble(), 0);
    EXPECT_EQ(find("terminalTabs")->mapToScene(QPointF(0, 0)), tabs);
    shot("settings-terminal-scrolled-under-header.png");
    // The Apps tab has no picture.
    window->terminal()->setTab("apps");
    settle();
    EXPECT_FALSE(find("lookPreview") && find("lookPreview")->isVisible());
    window.reset();
}

// A section's page holds its parts: they are made between frames, which a busy machine
// spaces out, so the first of them can still be to come when the event loop is idle.
static bool filledIn(const QQuickItem& content) {
    // A height over 200 is the sign that parts have arrived and the page is more than an empty
    // holder. The wait ends as soon as that is reached; the 20 seconds are a limit for a slow
    // machine, not a delay.
    return QTest::qWaitFor([&] { return content.height() > 200; }, 20'000);
}

// A switch answers at once: the header shows the chosen section in the next frame and its
// page is made between the frames after it, so the keys still work meanwhile.
TEST_F(Window, ASwitchShowsTheSectionAtOnceAndItsPageFillsInAfter) {
    defaults.set("settingsSection", "app");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    auto* content = find("pageContent");
    ASSERT_NE(content, nullptr);
    EXPECT_NE(find("modeCard"), nullptr) << "the section it opens on is made once the window is shown";
    const std::vector<std::pair<std::string, std::string>> sections{
        {"terminals", "Terminal"}, {"appearance", "Popup"}, {"app", "App"}};
    for (const auto& [section, title] : sections) {
        // The item of the section shown so far. It is compared as a pointer, so a new page of the
        // same height or type would still be noticed.
        auto* before = content->property("item").value<QQuickItem*>();
        controller().setSection(QString::fromStdString(section));
        // A small page can be made within the next turn of the event loop: whether the
        // switch itself made it is read before that turn.
        EXPECT_EQ(content->property("item").value<QQuickItem*>(), before)
            << section << "'s page was made before the switch returned";
        // A single turn of the event loop and no settling: the title has to follow in that turn,
        // whether or not the page is ready.
        QCoreApplication::processEvents();
        EXPECT_EQ(find("sectionTitle")->property("text").toString().toStdString(), title);
        settle();
        ASSERT_NE(content->property("item").value<QQuickItem*>(), nullptr) << section;
        EXPECT_TRUE(filledIn(*content)) << section << "'s page is " << content->height() << " high";
    }
    // Ctrl+3 while the Terminal page is still being made switches again. The parts are
    // made here only a step at a time when asked: a page made within one turn of the
    // event loop would leave nothing being made to switch away from.
    QQmlIncubationController steps;
    auto* sliced = window->engine().incubationController();
    // From here on parts are created when incubateWhile is called on steps and not between the
    // frames. The engine does not own its controller, so the former one is kept and put back
    // before steps goes out of scope; the settle that follows needs it to make the rest.
    window->engine().setIncubationController(&steps);
    controller().setSection("terminals");
    QCoreApplication::processEvents();
    ASSERT_TRUE(windowtest::partsLoading());
    // Sent straight to the window with no settling after it, so the Terminal page is still
    // unfinished when the section is read.
    QTest::keyClick(&qwindow(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(controller().section(), "app");
    // A flag that is already false ends incubateWhile after its smallest step, and events get
    // their turn between steps. The upper bound keeps a part that never finishes from hanging the
    // test.
    for (int i = 0; i < 100000 && windowtest::partsLoading(); ++i) {
        std::atomic<bool> more{false};
        steps.incubateWhile(&more);
        QCoreApplication::processEvents();
    }
    window->engine().setIncubationController(sliced);
    settle();
    EXPECT_NE(find("modeCard"), nullptr);
}

// The section the window opens on is made once: its page and header strip are not made a
// second time after it shows.
TEST_F(Window, TheSectionItOpensOnIsMadeOnce) {
    for (const char* section : {"appearance", "app"}) {
        defaults.set("settingsSection", section);
        // Built here and not with make, because the spies have to be attached after the window is
        // constructed and before it opens. Attached any later, they would miss the first making.
        look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
        popup = std::make_unique<quillfen::ui::PopupSettings>(defaults);
        window = std::make_unique<SettingsWindow>(
            SettingsWindow::Inputs{.look = *look, .popup = popup.get(), .defaults = defaults, .desktopDark = false});
        ASSERT_NE(window->root(), nullptr);
        std::map<std::string, std::unique_ptr<QSignalSpy>> made;
        for (const char* part : {"pageContent", "popupPreview"}) {
            auto* loader = find(part);
            ASSERT_NE(loader, nullptr) << part;
            // The loader is known here just as a QQuickItem, so the signal is named as text and
            // looked up at run time.
            made[part] = std::make_unique<QSignalSpy>(loader, SIGNAL(loaded()));
        }
        window->window().resize(940, 860);
        window->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window->window()));
        settle();
        // Turns after the parts were made, where a second making would start.
        settle();
        // The strip with the preview belongs to the Popup section, so it is made once when the
        // window opens on "appearance" and not at all when it opens on "app". The page itself is
        // made once in both cases.
        const int expected = std::string(section) == "appearance" ? 1 : 0;
        EXPECT_EQ(made["pageContent"]->count(), 1) << section;
        EXPECT_EQ(made["popupPreview"]->count(), expected) << section << ": the Popup section's strip";
        // The next pass replaces look and popup, so the window that uses them has to go first.
        window.reset();
    }
}

// The first frame shows the window's bars and the section's title; the page is made after
// it, between frames, and is there once the window has settled.
TEST_F(Window, TheFirstFrameShowsTheBarsAndTitleThenThePageFillsIn) {
    defaults.set("settingsSection", "app");
    look = std::make_unique<kit::AppLook>(settings::AppLookDefaults(defaults));
    popup = std::make_unique<quillfen::ui::PopupSettings>(defaults);
    window = std::make_unique<SettingsWindow>(
        SettingsWindow::Inputs{.look = *look, .popup = popup.get(), .defaults = defaults, .desktopDark = false});
    ASSERT_NE(window->root(), nullptr);
    auto* content = find("pageContent");
    ASSERT_NE(content, nullptr);
    // What the first frame drew: read as it was swapped.
    std::optional<bool> pageAtFirstFrame;
    // A direct connection runs the lambda at the moment of the swap. A queued one would run in a
    // later turn of the event loop, when the page may have been made already. Later swaps are
    // ignored, so the answer stays that of the first frame.
    QObject::connect(&qwindow(), &QQuickWindow::frameSwapped, &qwindow(), [&] {
        if (!pageAtFirstFrame) {
            pageAtFirstFrame = content->property("item").value<QQuickItem*>() != nullptr;
        }
    }, Qt::DirectConnection);
    window->window().resize(940, 860);
    window->open();
    const QImage first = saveArtefact(qwindow().grabWindow(), "settings-first-frame.png");
    // The optional is empty until a frame has been swapped, so waiting for a value is waiting for
    // that frame, and reading it below is valid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageAtFirstFrame.has_value(); }));
    EXPECT_FALSE(*pageAtFirstFrame) << "the page was made before the first frame";
    EXPECT_EQ(find("sectionTitle")->property("text").toString().toStdString(), "App");
    auto* bar = find("sectionBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->width(), 100);
    settle();
    EXPECT_NE(content->property("item").value<QQuickItem*>(), nullptr);
    EXPECT_NE(find("modeCard"), nullptr);
    const QImage filled = shot("settings-first-frame-filled.png");
    // Compared with the picture taken before the window settled: if the page were created but
    // painted nothing, the item checks above would pass and this one would not.
    EXPECT_NE(first, filled) << "the page drew nothing";
}

// The window is built without reading every desktop entry and icon theme: the Apps tab
// looks for the terminals when it is made.
TEST_F(Window, TheTerminalsAreLookedForWhenTheAppsTabIsMadeNotWithTheWindow) {
    defaults.set("settingsSection", "app");
    defaults.set("terminalTab", "apps");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    // The stored tab is "apps", yet nothing has been looked up, because the window opened on
    // another section and the tab has not been made. Ctrl+2 shows the section, which makes the tab
    // and fills the catalog.
    EXPECT_TRUE(window->terminal()->catalog().isEmpty());
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_FALSE(window->terminal()->catalog().isEmpty());
    EXPECT_NE(find("supportedHeader"), nullptr);
}

// Every section and every tab of the Terminal section, kept as pictures.
TEST_F(Window, EverySectionAndTerminalTabIsDrawn) {
    defaults.set("settingsSection", "appearance");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    // "terminals" comes last because the loop over the tabs needs that section to be the one
    // shown.
    for (const char* section : {"appearance", "app", "terminals"}) {
        controller().setSection(section);
        settle();
        auto* content = find("pageContent");
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(filledIn(*content)) << section << "'s page is " << content->height() << " high";
        shot(std::string("settings-page-") + section + ".png");
    }
    // Taken from the list of all tabs, so a tab added there is covered here without a change to
    // the test.
    for (const auto tab : quillfen::terminalpane::allTerminalTabs) {
        const std::string raw(quillfen::terminalpane::rawValue(tab));
        window->terminal()->setTab(QString::fromStdString(raw));
        settle();
        auto* page = find("terminalPage");
        ASSERT_NE(page, nullptr) << raw;
        EXPECT_GT(page->height(), 100) << raw;
        // The chosen tab sits on its capsule, also the one chosen when the bar was made.
        auto* highlight = find("tabHighlight");
        auto* chosen = find(QString::fromStdString("tab-" + raw));
        ASSERT_TRUE(highlight && chosen) << raw;
        EXPECT_TRUE(highlight->isVisible()) << raw;
        // Exact equality is meant: the capsule takes its place and width from the chosen tab and
        // is not measured on its own.
        EXPECT_EQ(highlight->width(), chosen->width()) << raw;
        EXPECT_EQ(highlight->mapToScene({0, 0}).x(), chosen->mapToScene({0, 0}).x()) << raw;
        shot("settings-page-terminals-" + raw + ".png");
    }
}

// Quick switches, however they fall between the making of the parts, never leave the page
// of a section left on screen: at every turn of the event loop the page shows the chosen
// section's part or nothing yet, and at the end that part.
TEST_F(Window, QuickSwitchesNeverShowThePageOfASectionLeft) {
    // The names are the start of the class names that QML types get at run time, compared together
    // with the underscore that follows. "runtimes" has no entry, so while that section is chosen
    // no part may be visible at all.
    const std::map<std::string, std::string> pages{
        {"appearance", "PopupPane"}, {"terminals", "TerminalPane"}, {"app", "AppPane"}};
    // A gap of turns, or -1: until the part being made for the key before is on the page.
    struct Case {
        std::vector<Qt::Key> keys;
        int gap;
    };
    // The digits stand for 1 appearance, 2 terminals, 3 app and 4 runtimes. The cases share one
    // window, and each starts where the one before it ended. A case has to end on a section listed
    // in pages, because the last check looks it up with at(), which throws when there is no entry.
    const std::vector<Case> cases{
        {{Qt::Key_2, Qt::Key_3}, -1},           {{Qt::Key_2, Qt::Key_3}, 0},
        {{Qt::Key_2, Qt::Key_3}, 1},            {{Qt::Key_2, Qt::Key_3}, 5},
        {{Qt::Key_2, Qt::Key_4, Qt::Key_3}, -1}, {{Qt::Key_2, Qt::Key_4, Qt::Key_3}, 2},
        {{Qt::Key_3, Qt::Key_2, Qt::Key_3}, -1}, {{Qt::Key_1, Qt::Key_2, Qt::Key_1}, -1},
        {{Qt::Key_2, Qt::Key_1, Qt::Key_3}, -1},
    };
    defaults.set("settingsSection", "app");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    auto* content = find("pageContent");
    ASSERT_NE(content, nullptr);
    auto partsShown = [&] {
        std::vector<std::string> shown;
        if (content->isVisible()) {
            for (auto* page : windowtest::partsOf(content)) {
                // A part that is being made already hangs on the page, and one that was left may
                // still do so. Neither matters as long as it is invisible.
                if (page->isVisible()) {
                    shown.emplace_back(page->metaObject()->className());
                }
            }
        }
        return shown;
    };
    int turnsChecked = 0;
    std::string failure;
    auto check = [&](const std::string& step) {
        ++turnsChecked;
        const std::string section = controller().section().toStdString();
        const auto page = pages.find(section);
        for (const auto& shown : partsShown()) {
            // The first wrong page is the one that counts: its step and its picture are kept, and
            // later turns do not overwrite them.
            if (failure.empty() && (page == pages.end() || shown.rfind(page->second + "_", 0) != 0)) {
                failure = step + ": " + section + " is chosen but the page shows " + shown;
                saveArtefact(qwindow().grabWindow(), "settings-quick-switch-wrong-page.png");
            }
        }
    };
    // Each turn is followed by a check, so a page that is wrong for a single turn and then put
    // right is still caught.
    auto turn = [&](const std::string& step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        check(step);
    };
    for (const auto& c : cases) {
        std::string name = "gap " + std::to_string(c.gap) + ", keys";
        for (const auto key : c.keys) {
            name += " " + std::to_string(key - Qt::Key_0);
        }
        for (size_t i = 0; i < c.keys.size(); ++i) {
            QTest::keyClick(&qwindow(), c.keys[i], Qt::ControlModifier);
            // Checked before any event is handled, as the page left must already be hidden when
            // the key press returns.
            check(name);
            if (i + 1 == c.keys.size()) {
                break;
            }
            // With a gap of 0 the loop does nothing and the next key follows at once.
            if (c.gap >= 0) {
                for (int t = 0; t < c.gap; ++t) {
                    turn(name);
                }
                continue;
            }
            // The part for this key is being made and already hangs on the page.
            const auto expected = pages.find(controller().section().toStdString());
            bool onPage = false;
            for (int t = 0; t < 100000 && !onPage && windowtest::partsLoading(); ++t) {
                turn(name);
                for (auto* child : windowtest::partsOf(content)) {
                    // Status 2 is Loader.Loading: the right part is there but unfinished, which is
                    // the moment the next key should hit. For "runtimes" there is no name to
                    // match, so onPage stays false and the loop ends once nothing is loading.
                    onPage = onPage || (expected != pages.end() &&
                                        std::string(child->metaObject()->className()).rfind(expected->second + "_", 0) == 0 &&
                                        content->property("status").toInt() == 2);
                }
            }
        }
        // Lets everything finish, including pages that were left halfway, with a check in each
        // turn. The 20 turns after it give a part that is shown late the chance to appear.
        while (windowtest::partsLoading()) {
            turn(name);
        }
        for (int t = 0; t < 20; ++t) {
            turn(name);
        }
        EXPECT_EQ(failure, "") << name;
        // Cleared so that the next case reports its own failure and not this one again.
        failure.clear();
        // In the end the chosen section's page, made and shown.
        const auto shown = partsShown();
        ASSERT_EQ(shown.size(), 1u) << name;
        EXPECT_EQ(shown[0].rfind(pages.at(controller().section().toStdString()) + "_", 0), 0u) << name << ": " << shown[0];
        if (c.gap == -1 && c.keys.size() == 3 && c.keys[1] == Qt::Key_4) {
            shot("settings-quick-switch-app.png");
        }
    }
    // The 20 closing turns of the nine cases come to 180 checks on their own, so a count of 100 or
    // less means that cases were skipped.
    EXPECT_GT(turnsChecked, 100);
}

// A switch while a slow page is being made: the new page is made and shown without waiting
// for the page left, which is finished unseen and then dropped.
TEST_F(Window, ASwitchDuringASlowPageShowsTheNewPageBeforeTheOldOneIsMade) {
    ASSERT_NO_FATAL_FAILURE(make());
    const std::filesystem::path folder = home.root() / "parts";
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its address is handed out.
        std::ofstream(folder / name) << text;
        return QUrl::fromLocalFile(QString::fromStdString((folder / name).string()));
    };
    // Each page tells the holder when it is made.
    // Made in many steps: lines of text, each with a binding and a completion of its own (a
    // repeater's lines would be made apart from the page, after its own completion).
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        lines += "    Text { text: \"line " + std::to_string(i) + "\"; width: parent.width - " + std::to_string(i % 9) +
                 "; wrapMode: Text.Wrap }\n";
    }
    const QUrl slow = write("Slow.qml", "import QtQuick\nColumn {\n    objectName: \"slowPage\"\n"
                                        "    required property Item holder\n"
                                        "    Component.onCompleted: holder.report(\"slow\")\n" +
                                            lines + "}\n");
    const QUrl quick = write("Quick.qml", R"(import QtQuick
Rectangle {
    objectName: "quickPage"
    required property Item holder
    implicitHeight: 40
    Component.onCompleted: holder.report("quick")
})");
    // Both files read before: the switch waits on no reading.
    for (const auto& url : {slow, quick}) {
        QQmlComponent read(&window->engine(), url);
        ASSERT_TRUE(read.isReady()) << read.errorString().toStdString();
    }
    QQmlComponent component(&window->engine());
    // The holder loads one of two files, depending on slowChosen, and passes itself to the page it
    // makes. A page calls report when it is complete, so made lists the pages in the order they
    // were finished. When the quick page is loaded, madeWhenShown keeps a copy of that list, which
    // tells whether the slow page was finished by then.
    component.setData(R"(import QtQuick
import Quillfen.SettingsWindow
LazyPart {
    id: holder
    property string slow
    property string quick
    property bool slowChosen: true
    property string made
    // What was made when the new page was shown.
    property string madeWhenShown
    function report(name) { made = made === "" ? name : made + "," + name }
    onLoaded: if (item && item.objectName === "quickPage") madeWhenShown = made
    width: 300
    shown: true
    file: slowChosen ? slow : quick
    initial: ({holder: holder})
})",
                      QUrl());
    // Both addresses are given as initial properties, so they are in place when the binding of
    // file is first evaluated.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{"slow", slow.toString()}, {"quick", quick.toString()}}));
    auto* holder = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(holder, nullptr) << component.errorString().toStdString();
    // This gives the holder its place in the window's scene. The unique_ptr still owns it and
    // destroys it at the end of the test, before the fixture takes the window down.
    holder->setParentItem(qwindow().contentItem());
    const auto named = [&](const char* name) {
        for (auto* page : windowtest::partsOf(holder)) {
            if (page->objectName() == QLatin1String(name)) {
                return page;
            }
        }
        return static_cast<QQuickItem*>(nullptr);
    };
    // The parts are made here a step at a time, the smallest the engine takes (one object
    // made, or one binding or completion of it): what is made first does not hang on the
    // machine's speed.
    QQmlIncubationController steps;
    auto* sliced = window->engine().incubationController();
    window->engine().setIncubationController(&steps);
    std::string seenLeft;
    const auto step = [&] {
        std::atomic<bool> more{false};
        steps.incubateWhile(&more);
        QCoreApplication::processEvents();
        if (auto* left = named("slowPage"); left && left->isVisible() && !holder->property("slowChosen").toBool()) {
            seenLeft = holder->property("made").toString().toStdString();
        }
    };
    // The slow page hangs on the holder, still being made.
    for (int i = 0; i < 10000 && !named("slowPage"); ++i) {
        step();
    }
    ASSERT_NE(named("slowPage"), nullptr);
    ASSERT_EQ(holder->property("made").toString().toStdString(), "") << "the slow page was made before the switch";

    // Changes the file while the slow page is half made, the situation this test is about.
    holder->setProperty("slowChosen", false);
    // Until the part asked for is made (Loader.Ready).
    for (int i = 0; i < 100000 && holder->property("status").toInt() != 1; ++i) {
        step();
    }
    // The new page was shown while the page left was still being made.
    EXPECT_EQ(holder->property("madeWhenShown").toString().toStdString(), "quick");
    auto* page = holder->property("item").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "quickPage");
    EXPECT_TRUE(page->isVisible());
    // The holder takes its height from the page it shows, here the implicit height of 40 in the
    // quick page, and not from the lines still being made.
    EXPECT_EQ(holder->height(), 40);
    EXPECT_TRUE(windowtest::partsLoading()) << "the page left is still being made";
    saveArtefact(qwindow().grabWindow(), "settings-switch-during-slow-page.png");
    // The page left is finished unseen, then dropped.
    for (int i = 0; i < 100000 && windowtest::partsLoading(); ++i) {
        step();
    }
    window->engine().setIncubationController(sliced);
    settle();
    // In the order they were made: the new page first.
    EXPECT_EQ(holder->property("made").toString().toStdString(), "quick,slow");
    EXPECT_EQ(seenLeft, "") << "the page left was seen";
    EXPECT_EQ(named("slowPage"), nullptr);
    // The same pointer as before: finishing the slow page must not put it, or a new copy of the
    // quick one, in place of the page on show.
    EXPECT_EQ(holder->property("item").value<QQuickItem*>(), page);
    EXPECT_TRUE(page->isVisible());
}

// A store the app cannot read: a note at the top of every section names the file and why,
// a change offered by the window shows as not made (nothing is saved), the file keeps
// every byte, and the note goes once the file reads again.
TEST_F(Window, AStoreItCannotReadIsNamedAtTheTopAndNoChangeShowsAsMade) {
    // The comma before the closing brace makes this invalid JSON. The file names the light mode,
    // but the cases below expect system, so no value may be taken from a file that fails to parse
    // as a whole.
    const std::string broken = R"({"appAppearance":"light","appColors":"rose",})";
    std::filesystem::create_directories(defaults.file().parent_path());
    // Written before the window is made, so the window meets the broken file from the start.
    // Binary mode keeps the bytes exactly as given, for the comparison further down.
    std::ofstream(defaults.file(), std::ios::binary) << broken;
    ASSERT_NO_FATAL_FAILURE(make());
    auto* note = find("storeProblemNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(find("storeProblem")->isVisible());
    const std::string said = note->property("text").toString().toStdString();
    EXPECT_TRUE(said.starts_with("Changes made here are not saved. ")) << said;
    // The note gives the path relative to the home folder with "~/" in front, so the expected text
    // is put together in the same way.
    const std::string named = "~/" + std::filesystem::relative(defaults.file(), home.home()).string();
    EXPECT_NE(said.find(named + " cannot be read (not valid JSON"), std::string::npos) << said;
    EXPECT_NE(find("storeFolderButton"), nullptr);
    // The top edge of the title must lie below the bottom edge of the note.
    const auto below = find("sectionTitle")->mapToScene({0, 0}).y();
    EXPECT_GT(below, note->mapToScene({0, note->height()}).y()) << "the note stands above the title";

    struct Case {
        const char* section;
        const char* control;
        std::function<bool()> unchanged;
        const char* shownOff; // the control that must not show as chosen; none: a switch
    };
    const std::vector<Case> cases{
        {"app", "mode-dark", [&] { return look->mode() == AppAppearance::system; }, "mode-dark"},
        {"app", "colors-mint", [&] { return look->colors() == AppThemeChoice::rose; }, "colors-mint"},
        {"appearance", "showIcons", [&] { return popup->style() == quillfen::ui::PopupStyle{}; }, nullptr},
    };
    for (const auto& c : cases) {
        controller().setSection(c.section);
        settle();
        ASSERT_TRUE(find("storeProblem")->isVisible()) << c.section;
        auto* control = find(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        // A switch may be on or off by default, so its state is noted before the click and must be
        // the same after it. A choice needs no such note: it was not selected, and must still not
        // be.
        const bool wasOn = c.shownOff ? false : control->property("isOn").toBool();
        ASSERT_NO_FATAL_FAILURE(reveal(control));
        ASSERT_NO_FATAL_FAILURE(click(control));
        EXPECT_TRUE(c.unchanged()) << c.control << ": the model took a change that was not saved";
        if (c.shownOff) {
            EXPECT_FALSE(find(c.shownOff)->property("isSelected").toBool()) << c.control << " shows as chosen";
        } else {
            EXPECT_EQ(find(c.control)->property("isOn").toBool(), wasOn) << c.control << " shows as switched";
        }
    }
    controller().setSection("app");
    find("page")->setProperty("contentY", 0);
    shot("settings-store-unreadable.png");
    // The whole file is read back and compared byte by byte, after all the clicks above, so even a
    // harmless rewrite of the same values would be noticed.
    std::ifstream in(defaults.file(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken) << "the store was written";

    std::ofstream(defaults.file(), std::ios::binary | std::ios::trunc) << R"({"appAppearance":"light"})";
    // The store is read again on request; the note disappears through this call and not through
    // the writing of the file.
    controller().recheckStore();
    settle();
    EXPECT_FALSE(find("storeProblem")->isVisible()) << "the note stays after the file was fixed";
    ASSERT_NO_FATAL_FAILURE(reveal(find("mode-dark")));
    ASSERT_NO_FATAL_FAILURE(click(find("mode-dark")));
    // The control that was refused above now works, so the window has gone back to taking changes
    // and has not just hidden its note.
    EXPECT_EQ(look->mode(), AppAppearance::dark);
}

// A tab is a page of its own: the next one starts at its top, not where the last was left.
TEST_F(Window, AnotherTerminalTabStartsAtItsTop) {
    defaults.set(settings::DefaultsKey::settingsSection, "terminals");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    auto* page = find("page");
    ASSERT_NE(page, nullptr);
    // The window opens on "prompt", so each step is a real change of tab. The last one returns to
    // the first tab, which must also start at its top and not at an offset remembered from before.
    for (const char* tab : {"colors", "font", "prompt"}) {
        page->setProperty("contentY", 200);
        settle();
        // Fatal, because a page too short to scroll by 200 would be at the top anyway, and the
        // check after the change of tab would mean nothing.
        ASSERT_EQ(page->property("contentY").toDouble(), 200) << "scrolled down before " << tab;
        window->terminal()->setTab(tab);
        settle();
        EXPECT_EQ(page->property("contentY").toDouble(), 0) << tab;
    }
}

// On a small screen the terminal picture gives way: half the window stays for the page.
TEST_F(Window, OnASmallScreenThePageKeepsHalfTheWindow) {
    defaults.set(settings::DefaultsKey::settingsSection, "terminals");
    defaults.set("terminalTab", "prompt");
    ASSERT_NO_FATAL_FAILURE(makeWithTerminal());
    // The page must be at least 380 high in a window of 760, and 430 in one of 860. What the
    // header and the terminal picture take has to fit into the other half.
    for (const int height : {760, 860}) {
        qwindow().resize(940, height);
        settle();
        auto* page = find("page");
        ASSERT_NE(page, nullptr);
        EXPECT_GE(page->height(), height / 2.0) << "a window " << height << " high";
    }
    shot("settings-terminal-small-window.png");
}
