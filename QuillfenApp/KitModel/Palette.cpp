#include "QuillfenApp/KitModel/Palette.hpp"

#include <cstdint>

namespace quillfen::kit {

namespace {

RGBA rgb(std::uint32_t value, double alpha = 1) { return RGBA::fromRGBValue(value, alpha); }

const RGBA white{1, 1, 1, 1};
const RGBA black{0, 0, 0, 1};
// Above this luminance an accent carries dark text.
constexpr double onAccentLimit = 0.55;

// The roles that do not depend on the theme.
struct FixedRole {
    RGBA Palette::*field;
    std::uint32_t light;
    double lightAlpha;
    std::uint32_t dark;
    double darkAlpha;
};
const FixedRole fixedRoles[] = {
    {&Palette::ink, 0x1D1D1F, 1, 0xF3F1F7, 1},
    {&Palette::muted, 0x5D5D65, 1, 0xB5B0C0, 1},
    {&Palette::faint, 0x6A6A73, 1, 0x9C97A8, 1},
    {&Palette::paper, 0xF5F5F7, 1, 0x0B0B10, 1},
    {&Palette::surface, 0xFFFFFF, 1, 0x17151E, 1},
    {&Palette::surfaceSoft, 0xEEEEF3, 1, 0x211E2B, 1},
    {&Palette::glass, 0xFFFFFF, 0.64, 0x262231, 0.72},
    {&Palette::secondaryFill, 0xFFFFFF, 1, 0xFFFFFF, 0.09},
    {&Palette::line, 0xD2D2DA, 1, 0x37333F, 1},
    {&Palette::edge, 0x321E3C, 0.10, 0xFFFFFF, 0.08},
    {&Palette::highlight, 0xFFFFFF, 0.8, 0xFFFFFF, 0.12},
    {&Palette::shadow, 0x1E1428, 0.08, 0x000000, 0.32},
};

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

    for (const FixedRole& role : fixedRoles) {
        this->*role.field = dark ? rgb(role.dark, role.darkAlpha) : rgb(role.light, role.lightAlpha);
    }
}

const Palette& Palette::standard() {
    static const Palette palette(ColorScheme::light, AppTheme::standard());
    return palette;
}

} // namespace quillfen::kit
