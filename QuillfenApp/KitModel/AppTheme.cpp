#include "QuillfenApp/KitModel/AppTheme.hpp"

#include <algorithm>

namespace quillfen::kit {

namespace {
// The brightest a light-scheme accent may be and still carry white text.
constexpr double lightLimit = 0.55;
constexpr double darkTarget = 0.6;
} // namespace

double luminance(const RGBA& c) { return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue; }

RGBA mix(const RGBA& c, const RGBA& t, double k) {
    return {c.red + (t.red - c.red) * k, c.green + (t.green - c.green) * k, c.blue + (t.blue - c.blue) * k, c.alpha};
}

RGBA withAlpha(RGBA color, double alpha) {
    color.alpha = alpha;
    return color;
}

std::optional<AppTheme> AppTheme::fromPreset(settings::AppThemeChoice preset) {
    auto colors = settings::presetColors(preset);
    if (!colors) {
        return std::nullopt;
    }
    AppTheme theme{colors->light, colors->dark, std::nullopt};
    if (colors->lead && colors->trail) {
        theme.glows = GlowPair{*colors->lead, *colors->trail};
    }
    return theme;
}

AppTheme AppTheme::fromCustom(const settings::AppCustomColors& custom) {
    const RGBA& c = custom.accent;
    const double y = luminance(c);
    RGBA light = c;
    if (y > lightLimit) {
        const double f = lightLimit / y;
        light = {c.red * f, c.green * f, c.blue * f, 1};
    }
    return {light, lift(c, darkTarget), GlowPair{custom.lead, custom.trail}};
}

AppTheme AppTheme::forChoice(settings::AppThemeChoice choice, const settings::AppCustomColors& custom) {
    if (auto theme = fromPreset(choice)) {
        return *theme;
    }
    return fromCustom(custom);
}

const AppTheme& AppTheme::standard() {
    static const AppTheme theme = *fromPreset(settings::AppThemeChoice::rose);
    return theme;
}

RGBA AppTheme::lift(const RGBA& c, double target) {
    const double y = luminance(c);
    if (y >= target) {
        return c;
    }
    const double m = std::max({c.red, c.green, c.blue});
    RGBA n = c;
    double yn = y;
    if (m > 0) {
        n = {c.red / m, c.green / m, c.blue / m, c.alpha};
        yn = luminance(n);
    }
    if (yn >= target) {
        const double f = target / y;
        return {c.red * f, c.green * f, c.blue * f, 1};
    }
    const double k = (target - yn) / (1 - yn);
    return {n.red + k * (1 - n.red), n.green + k * (1 - n.green), n.blue + k * (1 - n.blue), 1};
}

} // namespace quillfen::kit
