#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenSettings/AppColors.hpp"
#include "platform/Desktop/Defaults.hpp"

namespace quillfen::settings {

namespace DefaultsKey {
inline constexpr std::string_view shellIntegrationEnabled = "shellIntegrationEnabled";
inline constexpr std::string_view shortName = "shortName";
inline constexpr std::string_view zedInputMethod = "zedInputMethod";
inline constexpr std::string_view appAppearance = "appAppearance";
inline constexpr std::string_view appColors = "appColors";
inline constexpr std::string_view appCustomAccent = "appCustomAccent";
inline constexpr std::string_view appCustomGlowLead = "appCustomGlowLead";
inline constexpr std::string_view appCustomGlowTrail = "appCustomGlowTrail";
inline constexpr std::string_view settingsShownOnce = "settingsShownOnce";
inline constexpr std::string_view settingsSection = "settingsSection";
inline constexpr std::string_view terminalTab = "terminalTab";
inline constexpr std::string_view runtimesTab = "runtimesTab";
inline constexpr std::string_view runtimesLanguage = "runtimesLanguage";
inline constexpr std::string_view runtimesFoldHomebrew = "runtimesFold.homebrew";
inline constexpr std::string_view colorsFoldSchemes = "colorsFold.schemes";
inline constexpr std::string_view appsFoldSupported = "appsFold.supported";

inline constexpr std::string_view appID = "dev.quillfen.Quillfen";
inline constexpr std::string_view stagingAppID = "dev.quillfen.Quillfen.staging";
inline const std::vector<std::string> appIDs = {std::string(appID), std::string(stagingAppID)};
} // namespace DefaultsKey

// The short name used when none is stored.
inline constexpr std::string_view standardShortName = "qf";

enum class AppAppearance { system, light, dark };

inline constexpr AppAppearance allAppAppearances[] = {AppAppearance::system, AppAppearance::light,
                                                      AppAppearance::dark};
inline constexpr AppThemeChoice allAppThemeChoices[] = {AppThemeChoice::rose,   AppThemeChoice::ocean,
                                                        AppThemeChoice::violet, AppThemeChoice::mint,
                                                        AppThemeChoice::amber,  AppThemeChoice::graphite,
                                                        AppThemeChoice::custom};

std::string rawValue(AppAppearance appearance);
std::string rawValue(AppThemeChoice choice);
// Exact, case-sensitive.
std::optional<AppAppearance> appAppearanceFromRaw(std::string_view text);
std::optional<AppThemeChoice> appThemeChoiceFromRaw(std::string_view text);
// "Rose", "Ocean", ...
std::string title(AppThemeChoice choice);
// The typed forms, in the order of all cases.
std::vector<std::string> appAppearanceSettingValues();
std::vector<std::string> appThemeChoiceSettingValues();
// The choice parsers of the settings (any case; ValueError listing the forms).
AppAppearance parseAppAppearance(std::string_view text);
AppThemeChoice parseAppThemeChoice(std::string_view text);

// The app's own domain: the same file for the app and every other process of ours.
platform::Defaults appUserDefaults();

// The shell-integration choices.
class AppDefaults {
public:
    AppDefaults() : defaults_(appUserDefaults()) {}
    explicit AppDefaults(platform::Defaults defaults) : defaults_(std::move(defaults)) {}

    static platform::Defaults userDefaults() { return appUserDefaults(); }

    bool shellIntegrationEnabled() const;
    void setShellIntegrationEnabled(bool enabled);
    std::string shortName() const;
    void setShortName(std::string_view name);
    bool zedInputMethod() const;
    void setZedInputMethod(bool enabled);

    platform::Defaults& defaults() { return defaults_; }

private:
    platform::Defaults defaults_;
};

// The look of the app's own windows.
class AppLookDefaults {
public:
    AppLookDefaults() : defaults_(appUserDefaults()) {}
    explicit AppLookDefaults(platform::Defaults defaults) : defaults_(std::move(defaults)) {}

    AppAppearance appearance() const;
    void setAppearance(AppAppearance appearance);
    AppThemeChoice themeChoice() const;
    void setThemeChoice(AppThemeChoice choice);
    AppCustomColors customColors() const;
    // The colours in effect: the custom ones, or the preset's look.
    AppCustomColors colors() const;
    // Switches to custom (copying the preset's look first) and stores the colour;
    // returns the preset that was left, none when custom was in use.
    std::optional<AppThemeChoice> setCustomColor(AppCustomColor which, const color::RGBA& color);

    platform::Defaults& defaults() { return defaults_; }

private:
    platform::Defaults defaults_;
};

std::string_view defaultsKey(AppCustomColor which);

} // namespace quillfen::settings
