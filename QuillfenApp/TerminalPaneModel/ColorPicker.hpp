#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "color-values/ColorValues.hpp"

namespace quillfen::terminalpane {

using color::RGBA;

// A colour as hue (a fraction of the circle, 0 = red), saturation, brightness and
// opacity, each 0...1.
struct HSBA {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    double alpha = 1;

    static HSBA fromRGBA(const RGBA& rgba);
    // The hexcone rule; hue 1 is hue 0. Opacity is carried over.
    RGBA rgb() const;
    // The 24-bit value of rgb().
    std::uint32_t rgbValue() const { return rgb().rgbValue(); }

    bool operator==(const HSBA&) const = default;
};

// The colour picker's two editors (the hue, saturation and brightness knobs, and the
// hex text) over one colour, kept from undoing each other. The view writes `selection`
// whenever `picked` changes.
class ColorPicker {
public:
    // A colour opened without opacity is edited opaque.
    ColorPicker(const RGBA& colour, bool supportsOpacity);

    const HSBA& picked() const { return picked_; }
    const std::string& hex() const { return hex_; }
    bool supportsOpacity() const { return supportsOpacity_; }
    // The colour to write into the binding.
    RGBA selection() const;

    // Replaces the colour (a drag or a slider); the hex text is rewritten unless it
    // denotes that colour already.
    void setPicked(const HSBA& picked);
    void setHue(double hue);
    void setSaturationBrightness(double saturation, double brightness);
    void setAlpha(double alpha);
    // Typing: six hex digits with or without "#" change the colour when it differs in
    // 24 bits; anything else is kept as text and changes nothing. True when the colour changed.
    bool setHex(std::string_view text);

    // A drag on the field at (x, y) of a width × height field.
    void dragField(double x, double y, double width, double height);
    // A drag on a track at x of a track `width` wide with a 16-point knob.
    static double trackValue(double x, double width);
    // "80 %": the opacity rounded, halves up.
    std::string percentText() const;

private:
    void afterPickedChanged();

    HSBA picked_;
    std::string hex_;
    bool supportsOpacity_;
};

// A colour that cannot be shown in sRGB counts as black: NaN or infinite components.
RGBA srgbOrBlack(const RGBA& colour);

} // namespace quillfen::terminalpane
