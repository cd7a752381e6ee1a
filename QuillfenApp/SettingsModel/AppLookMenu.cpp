/*
 * Turns the app's look, a light or dark mode plus a color choice, into a list of menu items and
 * applies what is picked. The look object holds the current state: items() reads it to mark the
 * chosen entries, and their closures write straight back to it. toggle() notes the look at that
 * moment so that restore() can return to it.
 */
#include "QuillfenApp/SettingsModel/AppLookMenu.hpp"

namespace quillfen::settingswindow {

using settings::AppAppearance;
using settings::AppThemeChoice;

std::string_view modeName(AppAppearance mode) {
    switch (mode) {
    case AppAppearance::system:
        return "System";
    case AppAppearance::light:
        return "Light";
    case AppAppearance::dark:
        return "Dark";
    }
    // Reached only by a value outside the enumeration, which then reads as the system mode;
    // modeSymbol falls back likewise.
    return "System";
}

std::string_view modeSymbol(AppAppearance mode) {
    switch (mode) {
    case AppAppearance::system:
        return "circle.lefthalf.filled";
    case AppAppearance::light:
        return "sun.max.fill";
    case AppAppearance::dark:
        return "moon.fill";
    }
    return "circle.lefthalf.filled";
}

AppLookMenu::AppLookMenu(kit::AppLook& look, std::function<void()> customize)
    : look_(look), customize_(std::move(customize)) {}

void AppLookMenu::toggle() {
    // Taken on each toggle, before the state flips, so restore() goes back to the look at the
    // latest one.
    original_ = Original{look_.mode(), look_.colors()};
    isOpen_ = !isOpen_;
}

void AppLookMenu::close() { isOpen_ = false; }

// Does nothing before the first toggle. The noted look is kept, so it can be restored again, and
// the menu stays open or closed as it was.
void AppLookMenu::restore() {
    if (!original_) {
        return;
    }
    look_.setMode(original_->mode);
    look_.setColors(original_->colors);
}

// Items are a snapshot: the chosen marks are worked out here, so the list must be built anew after
// a change. The closures capture this menu, which must outlive them.
std::vector<kit::ChoiceItem> AppLookMenu::items() {
    std::vector<kit::ChoiceItem> items;
    for (auto mode : settings::allAppAppearances) {
        items.push_back({
            .id = "mode." + settings::rawValue(mode),
            .title = std::string(modeName(mode)),
            .mark = kit::ChoiceMark::symbol(std::string(modeSymbol(mode))),
            .section = "Mode",
            .isChosen = mode == look_.mode(),
            .choose = [this, mode] { look_.setMode(mode); },
        });
    }
    for (auto choice : settings::allAppThemeChoices) {
        // A choice without a preset takes its dot from the accent of the custom colors.
        const auto preset = kit::AppTheme::fromPreset(choice);
        items.push_back({
            .id = "colors." + settings::rawValue(choice),
            .title = settings::title(choice),
            .mark = kit::ChoiceMark::dot(preset ? preset->light : look_.custom().accent),
            .section = "Colors",
            .isChosen = choice == look_.colors(),
            .choose = [this, choice] { look_.setColors(choice); },
        });
    }
    items.push_back({
        .id = "customize",
        .title = "Customize Colors…",
        .mark = kit::ChoiceMark::symbol("slider.horizontal.3"),
        .isAction = true,
        .choose = [this] {
            // Calling an empty std::function would throw, so a menu made without a customize
            // action ignores the pick.
            if (customize_) {
                customize_();
            }
        },
    });
    return items;
}

// Names the current choices in words, for instance "App look, Dark, " and then the title of the
// colors.
std::string AppLookMenu::accessibleLabel() const {
    return "App look, " + std::string(modeName(look_.mode())) + ", " + settings::title(look_.colors());
}

} // namespace quillfen::settingswindow
