/*
 * Stores and reads the app's settings, and converts appearance and theme choices to and from text.
 * Missing or unknown stored values fall back to a default instead of failing. The colours in use
 * come from the preset table, or from three separately stored hex values once the choice is
 * custom. Changing one custom colour may also switch the choice to custom, and that is written as
 * a single update.
 */
#include "QuillfenSettings/AppDefaults.hpp"

#include "QuillfenSettings/Values.hpp"

namespace quillfen::settings {

using color::RGBA;

std::string rawValue(AppAppearance appearance) {
    switch (appearance) {
    case AppAppearance::system:
        return "system";
    case AppAppearance::light:
        return "light";
    case AppAppearance::dark:
        break;
    }
    return "dark";
}

// These words are what gets saved, so changing one makes an already stored choice unreadable, and
// it then falls back to rose.
std::string rawValue(AppThemeChoice choice) {
    switch (choice) {
    case AppThemeChoice::rose:
        return "rose";
    case AppThemeChoice::ocean:
        return "ocean";
    case AppThemeChoice::violet:
        return "violet";
    case AppThemeChoice::mint:
        return "mint";
    case AppThemeChoice::amber:
        return "amber";
    case AppThemeChoice::graphite:
        return "graphite";
    case AppThemeChoice::custom:
        break;
    }
    return "custom";
}

std::optional<AppAppearance> appAppearanceFromRaw(std::string_view text) {
    // Searching through rawValue() keeps both directions on one table. The match is exact,
    // including case.
    for (auto a : allAppAppearances) {
        if (rawValue(a) == text) {
            return a;
        }
    }
    return std::nullopt;
}

std::optional<AppThemeChoice> appThemeChoiceFromRaw(std::string_view text) {
    for (auto c : allAppThemeChoices) {
        if (rawValue(c) == text) {
            return c;
        }
    }
    return std::nullopt;
}

std::string title(AppThemeChoice choice) {
    std::string text = rawValue(choice);
    // Plain ASCII arithmetic that needs a first letter from a to z: for "rose", 'r' is 114, and
    // 114 - 97 + 65 = 82 is 'R'.
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The values must keep the order of allAppAppearances, because parseAppAppearance uses a position
// in this list as an index into that array. The theme functions depend on the same pairing.
std::vector<std::string> appAppearanceSettingValues() {
    std::vector<std::string> values;
    for (auto a : allAppAppearances) {
        values.push_back(kebabCased(rawValue(a)));
    }
    return values;
}

std::vector<std::string> appThemeChoiceSettingValues() {
    std::vector<std::string> values;
    for (auto c : allAppThemeChoices) {
        values.push_back(kebabCased(rawValue(c)));
    }
    return values;
}

AppAppearance parseAppAppearance(std::string_view text) {
    return allAppAppearances[parseChoiceIndex(text, appAppearanceSettingValues())];
}

AppThemeChoice parseAppThemeChoice(std::string_view text) {
    return allAppThemeChoices[parseChoiceIndex(text, appThemeChoiceSettingValues())];
}

platform::Defaults appUserDefaults() { return platform::Defaults(std::string(DefaultsKey::appID)); }

bool AppDefaults::shellIntegrationEnabled() const {
    // On until the user turns it off; an absent value counts as true.
    return defaults_.boolean(DefaultsKey::shellIntegrationEnabled).value_or(true);
}

void AppDefaults::setShellIntegrationEnabled(bool enabled) {
    defaults_.set(DefaultsKey::shellIntegrationEnabled, enabled);
}

std::string AppDefaults::shortName() const {
    return defaults_.string(DefaultsKey::shortName).value_or(std::string(standardShortName));
}

void AppDefaults::setShortName(std::string_view name) { defaults_.set(DefaultsKey::shortName, std::string(name)); }

bool AppDefaults::zedInputMethod() const { return defaults_.boolean(DefaultsKey::zedInputMethod).value_or(false); }

void AppDefaults::setZedInputMethod(bool enabled) { defaults_.set(DefaultsKey::zedInputMethod, enabled); }

// Readers and writers of the custom colours both get their key here, so a slot is read from where
// it was written.
std::string_view defaultsKey(AppCustomColor which) {
    switch (which) {
    case AppCustomColor::accent:
        return DefaultsKey::appCustomAccent;
    case AppCustomColor::lead:
        return DefaultsKey::appCustomGlowLead;
    case AppCustomColor::trail:
        break;
    }
    return DefaultsKey::appCustomGlowTrail;
}

AppAppearance AppLookDefaults::appearance() const {
    auto text = defaults_.string(DefaultsKey::appAppearance);
    // An empty optional never equals a string, so a missing value passes both tests and ends as
    // system, just like an unknown word.
    if (text == "light") {
        return AppAppearance::light;
    }
    if (text == "dark") {
        return AppAppearance::dark;
    }
    return AppAppearance::system;
}

void AppLookDefaults::setAppearance(AppAppearance appearance) {
    defaults_.set(DefaultsKey::appAppearance, rawValue(appearance));
}

AppThemeChoice AppLookDefaults::themeChoice() const {
    auto text = defaults_.string(DefaultsKey::appColors);
    if (text) {
        if (auto choice = appThemeChoiceFromRaw(*text)) {
            return *choice;
        }
    }
    return AppThemeChoice::rose;
}

void AppLookDefaults::setThemeChoice(AppThemeChoice choice) { defaults_.set(DefaultsKey::appColors, rawValue(choice)); }

AppCustomColors AppLookDefaults::customColors() const {
    // Starts from the defaults and replaces slot by slot, so one missing or unreadable hex value
    // costs only its own colour.
    AppCustomColors colors = AppCustomColors::defaults();
    for (auto which : allAppCustomColors) {
        if (auto text = defaults_.string(defaultsKey(which))) {
            if (auto color = RGBA::fromHex(*text, 1.0)) {
                colors[which] = *color;
            }
        }
    }
    return colors;
}

AppCustomColors AppLookDefaults::colors() const {
    AppThemeChoice choice = themeChoice();
    // Only custom lacks a preset. While a preset is chosen, saved custom colours stay stored but
    // unused.
    if (auto preset = AppCustomColors::fromPreset(choice)) {
        return *preset;
    }
    return customColors();
}

// Returns the preset that was left behind, or nothing when the look was already custom.
std::optional<AppThemeChoice> AppLookDefaults::setCustomColor(AppCustomColor which, const RGBA& color) {
    std::optional<AppThemeChoice> left;
    // One locked change, so a concurrent writer never sees custom half set up.
    defaults_.update([&](nlohmann::json& dict) {
        auto stored = dict.find(DefaultsKey::appColors);
        std::optional<AppThemeChoice> choice;
        // The type is checked first because get<std::string>() throws on any other JSON type. A
        // value of the wrong type is treated like a missing one.
        if (stored != dict.end() && stored->is_string()) {
            choice = appThemeChoiceFromRaw(stored->get<std::string>());
        }
        if (choice == AppThemeChoice::custom) {
            dict[std::string(defaultsKey(which))] = color.hex();
            // Leaves only the lambda; "left" stays empty, and the other two colours are untouched.
            return;
        }
        AppThemeChoice preset = choice.value_or(AppThemeChoice::rose);
        // Custom has already returned above, so the preset here has colours to dereference.
        AppCustomColors start = *AppCustomColors::fromPreset(preset);
        for (auto slot : allAppCustomColors) {
            // All three slots are filled from the preset, so the look changes in one colour only.
            // Changing lead under ocean keeps accent 0x0A66C2 and trail 0x22C1C3, replacing any
            // older custom values.
            dict[std::string(defaultsKey(slot))] = start[slot].hex();
        }
        dict[std::string(DefaultsKey::appColors)] = rawValue(AppThemeChoice::custom);
        // Must come after the loop, which writes the preset's colour into this slot too and would
        // undo the change.
        dict[std::string(defaultsKey(which))] = color.hex();
        left = preset;
    });
    return left;
}

} // namespace quillfen::settings
