#pragma once
#include <optional>

#include "color-values/ColorValues.hpp"

namespace quillfen::settings {

enum class AppThemeChoice { rose, ocean, violet, mint, amber, graphite, custom };

// The fixed colours of one preset: the accents of light and dark mode and the glow.
struct AppPresetColors {
    color::RGBA light;
    color::RGBA dark;
    std::optional<color::RGBA> lead;
    std::optional<color::RGBA> trail;
    bool operator==(const AppPresetColors&) const = default;
};

enum class AppCustomColor { accent, lead, trail };
inline constexpr AppCustomColor allAppCustomColors[] = {AppCustomColor::accent, AppCustomColor::lead,
                                                        AppCustomColor::trail};

// The three colours of the custom look.
struct AppCustomColors {
    color::RGBA accent;
    color::RGBA lead;
    color::RGBA trail;

    static const AppCustomColors& defaults();
    // A preset's look as custom colours; none for custom.
    static std::optional<AppCustomColors> fromPreset(AppThemeChoice preset);

    color::RGBA& operator[](AppCustomColor which);
    const color::RGBA& operator[](AppCustomColor which) const;
    bool operator==(const AppCustomColors&) const = default;
};

// The preset table; none for custom.
std::optional<AppPresetColors> presetColors(AppThemeChoice choice);

} // namespace quillfen::settings
