#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "QuillfenApp/TerminalLookModel/TerminalColors.hpp"
#include "QuillfenUI/PopupStyle.hpp"
#include "QuillfenUI/SystemColor.hpp"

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

// What the mock is painted with: the terminal's own colours when the app's terminal look
// is in use, else the default look of a light or dark terminal.
struct Colors {
    // Whether the terminal is dark: its frame, caption and shadow follow this, not the
    // popup's own theme.
    bool dark = false;
    ui::ColorChoice background;
    // The runs of the typed line: "~/my-app", " ❯ ", "pnpm " and the caret.
    ui::ColorChoice folder;
    ui::ColorChoice arrow;
    ui::ColorChoice typed;
    ui::ColorChoice cursor;
    bool operator==(const Colors&) const = default;
};

Colors colors(const std::optional<terminallook::TerminalColors>& terminal, bool desktopDark);

} // namespace quillfen::popuppane::mock
