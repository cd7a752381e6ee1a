/*
 * Converts between RGBA and hue, saturation, brightness and opacity, and keeps the picker's knobs
 * and its hex text on one colour. The knob setters and dragField go through setPicked, while
 * setHex changes the colour directly; both paths end in afterPickedChanged, which rewrites the
 * text if it no longer denotes the colour. Comparisons between text and colour are made in 24
 * bits, so rounding in the text does not move the knobs.
 */
#include "QuillfenApp/TerminalPaneModel/ColorPicker.hpp"

#include <algorithm>
#include <cmath>

namespace quillfen::terminalpane {

namespace {
// The finite test comes first because std::clamp would pass NaN through. Infinity becomes 0 as
// well, not 1.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
} // namespace

HSBA HSBA::fromRGBA(const RGBA& rgba) {
    const double r = rgba.red, g = rgba.green, b = rgba.blue;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    double hue = 0;
    // A grey has no hue; 0 is used, and the division by delta is avoided.
    if (delta > 0) {
        double h = 0;
        if (max == r) {
            h = std::fmod((g - b) / delta, 6.0);
        } else if (max == g) {
            h = (b - r) / delta + 2;
        } else {
            h = (r - g) / delta + 4;
        }
        // fmod keeps the sign, so reds that lean to blue come out negative. For (1, 0, 0.5) h is
        // -0.5, becomes 5.5, and the hue is about 0.917.
        if (h < 0) {
            h += 6;
        }
        hue = h / 6;
    }
    return {hue, max > 0 ? delta / max : 0, max, rgba.alpha};
}

RGBA HSBA::rgb() const {
    const double h = (hue - std::floor(hue)) * 6;
    // Subtracting the floor can round up to 1 for a tiny negative hue, giving h = 6; the remainder
    // brings that back to sector 0.
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double v = brightness, s = saturation;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p, alpha};
    case 1: return {q, v, p, alpha};
    case 2: return {p, v, t, alpha};
    case 3: return {p, q, v, alpha};
    case 4: return {t, p, v, alpha};
    default: return {v, p, q, alpha};
    }
}

RGBA srgbOrBlack(const RGBA& c) {
    if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) || !std::isfinite(c.alpha)) {
        return {0, 0, 0, 1};
    }
    return c;
}

ColorPicker::ColorPicker(const RGBA& colour, bool supportsOpacity) : supportsOpacity_(supportsOpacity) {
    const RGBA safe = srgbOrBlack(colour);
    picked_ = HSBA::fromRGBA(safe);
    picked_.alpha = supportsOpacity ? clamp01(safe.alpha) : 1.0;
    hex_ = picked_.rgb().hex();
}

RGBA ColorPicker::selection() const {
    RGBA rgb = picked_.rgb();
    rgb.alpha = picked_.alpha;
    return rgb;
}

void ColorPicker::setPicked(const HSBA& picked) {
    if (picked == picked_) {
        return;
    }
    picked_ = picked;
    afterPickedChanged();
}

void ColorPicker::setHue(double hue) {
    // Starts from the current colour, so the other parts survive. The hue is thus remembered while
    // saturation is 0, though the RGB value no longer shows it.
    HSBA next = picked_;
    next.hue = clamp01(hue);
    setPicked(next);
}

void ColorPicker::setSaturationBrightness(double saturation, double brightness) {
    HSBA next = picked_;
    next.saturation = clamp01(saturation);
    next.brightness = clamp01(brightness);
    setPicked(next);
}

void ColorPicker::setAlpha(double alpha) {
    HSBA next = picked_;
    next.alpha = supportsOpacity_ ? clamp01(alpha) : 1.0;
    setPicked(next);
}

void ColorPicker::afterPickedChanged() {
    // A change of opacity alone leaves the 24-bit value equal, so the text stays as typed.
    const auto parsed = RGBA::fromHex(hex_, picked_.alpha);
    if (!parsed || HSBA::fromRGBA(*parsed).rgbValue() != picked_.rgbValue()) {
        hex_ = picked_.rgb().hex();
    }
}

bool ColorPicker::setHex(std::string_view text) {
    // Stored before parsing so that half-typed text is not lost.
    hex_ = std::string(text);
    const auto parsed = RGBA::fromHex(text, picked_.alpha);
    if (!parsed) {
        return false;
    }
    HSBA next = HSBA::fromRGBA(*parsed);
    next.alpha = picked_.alpha;
    // Returning here keeps the finer knob values. For a grey it also keeps the remembered hue,
    // which the parsed colour would reset to 0.
    if (next.rgbValue() == picked_.rgbValue()) {
        return false;
    }
    picked_ = next;
    // The text denotes the new colour, so it stays as typed.
    afterPickedChanged();
    return true;
}

void ColorPicker::dragField(double x, double y, double width, double height) {
    const double s = width > 0 ? clamp01(x / width) : 0;
    // y runs downwards, so the top edge is full brightness. An unmeasured field of size 0 gives 0
    // instead of a division by zero.
    const double b = height > 0 ? clamp01(1 - y / height) : 0;
    setSaturationBrightness(s, b);
}

double ColorPicker::trackValue(double x, double width) {
    // The knob's centre travels from 8 to width - 8. With a width of 216 the usable length is 200,
    // and x = 108 gives 0.5. The lower bound of 1 keeps the divisor positive on very narrow
    // tracks.
    const double usable = std::max(width - 16, 1.0);
    return clamp01((x - 8) / usable);
}

std::string ColorPicker::percentText() const {
    // An opacity of 0.125 gives 12.5, then 13 after adding a half and taking the floor.
    return std::to_string(static_cast<int>(std::floor(picked_.alpha * 100 + 0.5))) + " %";
}

} // namespace quillfen::terminalpane
