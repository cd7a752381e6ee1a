#include "QuillfenApp/KitModel/Palette.hpp"

#include <cstdint>

namespace quillfen::kit {

namespace {

RGBA rgb(std::uint32_t value, double alpha = 1) { return RGBA::fromRGBValue(value, alpha); }

const RGBA white{1, 1, 1, 1};
const RGBA black{0, 0, 0, 1};
// Above this luminance an accent carries dark text.
constexpr double onAccentLimit = 0.55;

} // namespace

Palette::Palette(ColorScheme scheme, const AppTheme& theme) : scheme(scheme) {
    const bool dark = scheme == ColorScheme::dark;
    destructiveTop = rgb(0xE5484D);
    destructiveBottom = rgb(0xC2292E);

    const RGBA base = dark ? theme.dark : theme.light;
    accent = base;
    buttonTop = dark ? withAlpha(mix(base, white, 0.12), 1) : base;
    buttonBottom = withAlpha(mix(base, black, dark ? 0.04 : 0.07), 1);
    onAccent = luminance(base) > onAccentLimit ? withAlpha(mix(base, black, 0.85), 1) : white;

    if (dark) {
        ink = rgb(0xF3F1F7);
        muted = rgb(0xB5B0C0);
        faint = rgb(0x9C97A8);
        paper = rgb(0x0B0B10);
        surface = rgb(0x17151E);
        surfaceSoft = rgb(0x211E2B);
        glass = rgb(0x262231, 0.72);
        secondaryFill = rgb(0xFFFFFF, 0.09);
        line = rgb(0x37333F);
        edge = rgb(0xFFFFFF, 0.08);
        highlight = rgb(0xFFFFFF, 0.12);
        shadow = rgb(0x000000, 0.32);
    } else {
        ink = rgb(0x1D1D1F);
        muted = rgb(0x5D5D65);
        faint = rgb(0x6A6A73);
        paper = rgb(0xF5F5F7);
        surface = rgb(0xFFFFFF);
        surfaceSoft = rgb(0xEEEEF3);
        glass = rgb(0xFFFFFF, 0.64);
        secondaryFill = rgb(0xFFFFFF);
        line = rgb(0xD2D2DA);
        edge = rgb(0x321E3C, 0.10);
        highlight = rgb(0xFFFFFF, 0.8);
        shadow = rgb(0x1E1428, 0.08);
    }
}

const Palette& Palette::standard() {
    static const Palette palette(ColorScheme::light, AppTheme::standard());
    return palette;
}

} // namespace quillfen::kit
