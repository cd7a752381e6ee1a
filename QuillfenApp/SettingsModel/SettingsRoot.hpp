#pragma once
#include <optional>
#include <string_view>

#include "QuillfenApp/KitModel/Palette.hpp"
#include "QuillfenApp/SettingsModel/SettingsSection.hpp"

namespace quillfen::settingswindow {

// The heights the header's previews may take, from the window root's measured height:
// what is left under the title, the tab bar and the least page, with a floor.
double popupPreviewMaxHeight(double pageHeight);
double terminalPreviewMaxHeight(double pageHeight);

// What the reset buttons depend on, read from the models the window is given.
struct ResetInputs {
    bool popupIsDefault = true;
    bool onPromptTab = false;
    bool promptInUse = false;
    bool promptIsDefault = true;
    bool lookIsDefault = true;
};

enum class ResetAction { popup, prompt, appLook };

struct ResetButton {
    std::string_view label;
    bool enabled = false;
    ResetAction action = ResetAction::popup;
    bool operator==(const ResetButton&) const = default;
};

// The header's reset button for a section, none where the section shows none.
std::optional<ResetButton> resetButton(SettingsSection section, const ResetInputs& inputs);

// The window's glow: the theme's own pair when it has one, else the section's.
kit::GlowPair windowGlow(const kit::AppTheme& theme, SettingsSection section);
double windowGlowStrength(kit::ColorScheme scheme);

// A grid of as many columns as fit at their least width, each as wide as the space
// allows up to its greatest.
struct AdaptiveColumns {
    int count = 1;
    double width = 0;
    bool operator==(const AdaptiveColumns&) const = default;
};
AdaptiveColumns adaptiveColumns(double available, double minimum, double maximum, double spacing);

} // namespace quillfen::settingswindow
