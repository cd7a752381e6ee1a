#pragma once
#include <cstddef>
#include <string>

#include "QuillfenUI/PopupStyle.hpp"

// The measures of the popup preview in a mock terminal window.
namespace quillfen::popuppane::mock {

inline constexpr const char* title = "zsh \u2014 ~/my-app";
inline constexpr const char* typedLine = "~/my-app \u276F pnpm ";
inline constexpr double padding = 20;
inline constexpr double initialWidth = 880;

struct Inputs {
    // The typed line's width and the line height in the popup's font.
    double typedWidth = 0;
    double lineHeight = 0;
    std::size_t rows = 0;
    // The frame's measured width and the height the mock may take.
    double width = initialWidth;
    double maxHeight = 0;
};

struct Layout {
    // Where a row's name starts inside the popup.
    double textInset = 0;
    // The popup moved right so that its names start under the caret.
    double offset = 0;
    double popupWidth = 0;
    double popupHeight = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
    // "Scaled to fit · 86 %", or empty at the real size.
    std::string caption;
};

Layout layout(const ui::PopupStyle& style, const Inputs& inputs);

} // namespace quillfen::popuppane::mock
