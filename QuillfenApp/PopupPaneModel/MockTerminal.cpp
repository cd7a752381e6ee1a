#include "QuillfenApp/PopupPaneModel/MockTerminal.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quillfen::popuppane::mock {

Layout layout(const ui::PopupStyle& style, const Inputs& inputs) {
    Layout out;
    out.textInset = style.showIcons ? std::round(1.4 * style.fontSize) + 6 + 12 : 12;
    out.offset = std::max(inputs.typedWidth - out.textInset, 0.0);
    const auto size = style.panelSize(inputs.rows);
    out.popupWidth = size.width;
    out.popupHeight = size.height;
    out.width = std::max(inputs.typedWidth + 12, out.popupWidth + out.offset) + 2 * padding;
    out.height = out.popupHeight + inputs.lineHeight + 4 + 2 * padding;
    const double across = inputs.width / out.width;
    const double down = (inputs.maxHeight - 30) / out.height;
    out.scale = across < 1 ? std::min(across, down) : std::min(down, 1.0);
    if (out.scale < 1) {
        out.caption = fmt::format("Scaled to fit \u00B7 {} %", static_cast<long long>(std::round(100 * out.scale)));
    }
    return out;
}

} // namespace quillfen::popuppane::mock
