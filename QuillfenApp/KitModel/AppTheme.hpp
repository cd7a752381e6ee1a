#pragma once
#include <optional>

#include "QuillfenSettings/AppColors.hpp"

namespace quillfen::kit {

using color::RGBA;

// 0.299 red + 0.587 green + 0.114 blue; alpha ignored.
double luminance(const RGBA& color);
// Each of red, green and blue moved toward the target's by the fraction; alpha kept.
RGBA mix(const RGBA& color, const RGBA& target, double fraction);
RGBA withAlpha(RGBA color, double alpha);

struct GlowPair {
    RGBA lead;
    RGBA trail;
    bool operator==(const GlowPair&) const = default;
};

// The accents of the app's own windows for both schemes, and the page glows.
struct AppTheme {
    RGBA light;
    RGBA dark;
    std::optional<GlowPair> glows;

    // None for the custom choice.
    static std::optional<AppTheme> fromPreset(settings::AppThemeChoice preset);
    static AppTheme fromCustom(const settings::AppCustomColors& custom);
    // The preset's theme, or for the custom choice the custom colours' one.
    static AppTheme forChoice(settings::AppThemeChoice choice, const settings::AppCustomColors& custom);
    // The rose preset's theme, made once.
    static const AppTheme& standard();
    // Brightens a colour to the target luminance; one already that bright comes back as it is.
    static RGBA lift(const RGBA& color, double toLuminance);

    bool operator==(const AppTheme&) const = default;
};

} // namespace quillfen::kit
