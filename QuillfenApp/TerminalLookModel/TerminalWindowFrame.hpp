#pragma once
#include <string>
#include <string_view>

#include "color-values/ColorValues.hpp"

namespace quillfen::terminallook {

// The shades of the terminal window's chrome around a preview, which follow whether the
// terminal's colours are dark.
struct TerminalWindowFrame {
    static constexpr double titleBarHeight = 30;
    static constexpr double cornerRadius = 12;
    static constexpr std::string_view liveMark = "Live \u00B7 click to change";

    color::RGBA titleBar;
    color::RGBA titleText;
    color::RGBA border;
    color::RGBA noteText;

    static TerminalWindowFrame make(bool dark);
    // The accessory while another page previews a colour scheme.
    static std::string previewingNote(std::string_view name);
    bool operator==(const TerminalWindowFrame&) const = default;
};

} // namespace quillfen::terminallook
