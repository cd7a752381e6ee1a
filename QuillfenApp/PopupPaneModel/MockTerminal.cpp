/*
 * Computes the size, position, scale and colours of the popup preview from plain inputs, without
 * keeping state. The layout builds up in order: the text inset gives the popup's offset, the
 * offset and popup size give the full size, and that gives the scale and its caption.
 */
#include "QuillfenApp/PopupPaneModel/MockTerminal.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quillfen::popuppane::mock {

Layout layout(const ui::PopupStyle& style, const Inputs& inputs) {
    Layout out;
    // At font size 13 with icons this is round(18.2) + 6 + 12 = 36; without icons it is 12.
    out.textInset = style.showIcons ? std::round(1.4 * style.fontSize) + 6 + 12 : 12;
    // A typed width of 150 and an inset of 36 move the popup right by 114. A line shorter than the
    // inset leaves it at 0, never further left.
    out.offset = std::max(inputs.typedWidth - out.textInset, 0.0);
    const auto size = style.panelSize(inputs.rows);
    out.popupWidth = size.width;
    out.popupHeight = size.height;
    out.width = std::max(inputs.typedWidth + 12, out.popupWidth + out.offset) + 2 * padding;
    out.height = out.popupHeight + inputs.lineHeight + 4 + 2 * padding;
    const double across = inputs.width / out.width;
    const double down = (inputs.maxHeight - 30) / out.height;
    // Both branches keep the scale at or below 1, so the mock is never enlarged. With across 0.88
    // and down 0.86 the result is 0.86. The maximum height must exceed 30 for the scale to be
    // positive.
    out.scale = across < 1 ? std::min(across, down) : std::min(down, 1.0);
    if (out.scale < 1) {
        out.caption = fmt::format("Scaled to fit \u00B7 {} %", static_cast<long long>(std::round(100 * out.scale)));
    }
    return out;
}

Colors colors(const std::optional<terminallook::TerminalColors>& terminal, bool desktopDark) {
    using ui::ColorChoice;
    using ui::SystemColor;
    const bool dark = terminal ? terminal->isDark : desktopDark;
    // The folder's blue where the terminal has none: a lighter one on dark.
    const ColorChoice blue = dark ? ColorChoice::of(color::RGBA{0.45, 0.78, 0.98, 1}) : ColorChoice::of(SystemColor::blue);
    if (!terminal) {
        const ColorChoice ink = ColorChoice::of(dark ? color::RGBA{1, 1, 1, 1} : color::RGBA{0, 0, 0, 1});
        return {.dark = dark,
                .background = ColorChoice::of(dark ? color::RGBA{0.08, 0.08, 0.10, 1} : color::RGBA{0.99, 0.99, 0.995, 1}),
                .folder = blue,
                .arrow = ColorChoice::of(SystemColor::green),
                .typed = ink,
                .cursor = ink};
    }
    const auto& ansi = terminal->ansi;
    // The palette may be short, so each index is checked first: with three entries the arrow takes
    // entry 2 and the folder falls back to the blue above.
    return {.dark = dark,
            .background = ColorChoice::of(terminal->background),
            .folder = ansi.size() > 4 ? ColorChoice::of(ansi[4]) : blue,
            .arrow = ansi.size() > 2 ? ColorChoice::of(ansi[2]) : ColorChoice::of(SystemColor::green),
            .typed = ColorChoice::of(terminal->foreground),
            .cursor = ColorChoice::of(terminal->cursor)};
}

} // namespace quillfen::popuppane::mock
