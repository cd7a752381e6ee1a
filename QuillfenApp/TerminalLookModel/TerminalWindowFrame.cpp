/*
 * Turns one dark flag into an opaque grey title bar, translucent white or black text and a
 * translucent black border, and builds the note that is shown while a named scheme is previewed.
 */
#include "QuillfenApp/TerminalLookModel/TerminalWindowFrame.hpp"

namespace quillfen::terminallook {

TerminalWindowFrame TerminalWindowFrame::make(bool dark) {
    const double grey = dark ? 0.17 : 0.93;
    return TerminalWindowFrame{
        .titleBar = {grey, grey, grey, 1},
        .titleText = dark ? color::RGBA{1, 1, 1, 0.55} : color::RGBA{0, 0, 0, 0.5},
        .border = {0, 0, 0, dark ? 0.5 : 0.12},
        .noteText = dark ? color::RGBA{1, 1, 1, 0.62} : color::RGBA{0, 0, 0, 0.55},
    };
}

std::string TerminalWindowFrame::previewingNote(std::string_view name) {
    return "Previewing " + std::string(name) + " \u00B7 click to use";
}

} // namespace quillfen::terminallook
