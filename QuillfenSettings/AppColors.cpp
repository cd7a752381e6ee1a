/*
 * Holds the fixed colours of the app's presets and turns a preset into the three editable colours
 * of the custom look. Presets may lack glow colours, and the defaults fill those gaps; the custom
 * choice has no preset, so callers must handle an empty result.
 */
#include "QuillfenSettings/AppColors.hpp"

namespace quillfen::settings {

using color::RGBA;

namespace {

RGBA rgb(std::uint32_t value) { return RGBA::fromRGBValue(value, 1.0); }

} // namespace

// The static is built on the first call and lives until the program ends, so callers may keep the
// reference.
const AppCustomColors& AppCustomColors::defaults() {
    static const AppCustomColors colors{rgb(0xC93452), rgb(0xDC3E6F), rgb(0x878FF4)};
    return colors;
}

std::optional<AppPresetColors> presetColors(AppThemeChoice choice) {
    switch (choice) {
    case AppThemeChoice::rose:
        return AppPresetColors{rgb(0xC93452), rgb(0xFF718B), std::nullopt, std::nullopt};
    case AppThemeChoice::ocean:
        return AppPresetColors{rgb(0x0A66C2), rgb(0x5AB0FF), rgb(0x2D7FF9), rgb(0x22C1C3)};
    case AppThemeChoice::violet:
        return AppPresetColors{rgb(0x6D3FD4), rgb(0xA98BFF), rgb(0x8B5CF6), rgb(0xEC4899)};
    case AppThemeChoice::mint:
        return AppPresetColors{rgb(0x0B7F62), rgb(0x4FD8AB), rgb(0x10B981), rgb(0x0EA5E9)};
    case AppThemeChoice::amber:
        return AppPresetColors{rgb(0xA85400), rgb(0xFFB454), rgb(0xF59E0B), rgb(0xEF4444)};
    case AppThemeChoice::graphite:
        return AppPresetColors{rgb(0x45454D), rgb(0xD0D0D8), rgb(0x6B7280), rgb(0xA1A1AA)};
    case AppThemeChoice::custom:
        break;
    }
    return std::nullopt;
}

std::optional<AppCustomColors> AppCustomColors::fromPreset(AppThemeChoice preset) {
    auto colors = presetColors(preset);
    if (!colors) {
        return std::nullopt;
    }
    const auto& fallback = defaults();
    // The light accent becomes the single accent and the dark one is dropped. Rose has no glow, so
    // it yields exactly defaults().
    return AppCustomColors{colors->light, colors->lead.value_or(fallback.lead), colors->trail.value_or(fallback.trail)};
}

RGBA& AppCustomColors::operator[](AppCustomColor which) {
    switch (which) {
    case AppCustomColor::accent:
        return accent;
    case AppCustomColor::lead:
        return lead;
    case AppCustomColor::trail:
        break;
    }
    return trail;
}

const RGBA& AppCustomColors::operator[](AppCustomColor which) const {
    // Casting away const is allowed here because the other overload only picks a member and writes
    // nothing. It must stay that way, since defaults() is a const object.
    return const_cast<AppCustomColors&>(*this)[which];
}

} // namespace quillfen::settings
