#pragma once
#include "QuillfenApp/KitModel/AppTheme.hpp"

namespace quillfen::kit {

enum class ColorScheme { light, dark };

// The design colours of the app's own windows for one scheme and theme. Views name a
// role, never a colour.
struct Palette {
    RGBA accent;
    RGBA buttonTop;
    RGBA buttonBottom;
    RGBA onAccent;
    RGBA ink;
    RGBA muted;
    RGBA faint;
    RGBA paper;
    RGBA surface;
    RGBA surfaceSoft;
    RGBA glass;
    RGBA secondaryFill;
    RGBA line;
    RGBA edge;
    RGBA highlight;
    RGBA shadow;
    RGBA destructiveTop;
    RGBA destructiveBottom;
    ColorScheme scheme = ColorScheme::light;

    Palette(ColorScheme scheme, const AppTheme& theme);
    // The light scheme with the standard theme: what a view outside any window root sees.
    static const Palette& standard();

    bool operator==(const Palette&) const = default;
};

} // namespace quillfen::kit
