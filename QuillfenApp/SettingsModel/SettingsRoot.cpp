/*
 * Works out preview heights, grid columns, the reset button and the glow as pure functions: the
 * caller reads the models and passes plain values in, so there is no state and no order of calls.
 */
#include "QuillfenApp/SettingsModel/SettingsRoot.hpp"

#include <algorithm>

namespace quillfen::settingswindow {

namespace {
// The title block above a preview, and the least room the page below keeps.
constexpr double headerAbove = 150;
constexpr double pageBelow = 220;
constexpr double tabBar = 50;
} // namespace

double popupPreviewMaxHeight(double pageHeight) { return std::max(pageHeight - headerAbove - pageBelow, 170.0); }

// A page of 600 leaves 180 here; from 570 down the floor of 150 holds.
double terminalPreviewMaxHeight(double pageHeight) {
    return std::max(pageHeight - headerAbove - tabBar - pageBelow, 150.0);
}

std::optional<ResetButton> resetButton(SettingsSection section, const ResetInputs& inputs) {
    switch (section) {
    case SettingsSection::appearance:
        return ResetButton{"Reset Popup", !inputs.popupIsDefault, ResetAction::popup};
    case SettingsSection::terminals:
        if (!inputs.onPromptTab || !inputs.promptInUse) {
            return std::nullopt;
        }
        return ResetButton{"Reset Prompt", !inputs.promptIsDefault, ResetAction::prompt};
    case SettingsSection::app:
        return ResetButton{"Reset App Look", !inputs.lookIsDefault, ResetAction::appLook};
    case SettingsSection::runtimes:
        break;
    }
    return std::nullopt;
}

kit::GlowPair windowGlow(const kit::AppTheme& theme, SettingsSection section) {
    return theme.glows.value_or(tint(section));
}

AdaptiveColumns adaptiveColumns(double available, double minimum, double maximum, double spacing) {
    // n columns have n - 1 gaps; one spacing added to both sides evens that out, so 600 at 150 and
    // 14 apart is 614 / 164, cut to 3.
    const int count = std::max(1, static_cast<int>((available + spacing) / (minimum + spacing)));
    const double width = (available - (count - 1) * spacing) / count;
    // In a space narrower than the minimum the lower bound drops to the space itself: 100 gives
    // one column of 100.
    return {count, std::clamp(width, std::min(minimum, std::max(width, 0.0)), maximum)};
}

double windowGlowStrength(kit::ColorScheme scheme) { return scheme == kit::ColorScheme::dark ? 0.26 : 0.16; }

} // namespace quillfen::settingswindow
