#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "QuillfenColors/SyntaxColors.hpp"
#include "QuillfenLook/TerminalLook.hpp"
#include "QuillfenPrompt/PromptDesign.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"

namespace quillfen::terminallook {

using look::TerminalLook;
using Block = prompt::PromptDesign::Block;
using TitlePart = shell::TabTitleDesign::Part;
using TitleKind = shell::TabTitleDesign::Kind;

// A value a control shows and edits: read anew at every get, written through the model.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// The names of the prompt parts' kinds and the line under each in its menu header.
std::string_view label(Block::Kind kind);
std::string_view help(Block::Kind kind);
// The names of the command-line roles.
std::string_view label(colors::SyntaxRole role);
// The names of the tab title's kinds.
std::string_view label(TitleKind kind);

// The first block with the id, or a fresh text block while there is none.
Block blockOrBlank(const prompt::PromptDesign& design, std::string_view id);
// The first tab-title part with the id, or a hidden empty text part while there is none.
TitlePart titlePartOrBlank(const shell::TabTitleDesign& title, std::string_view id);

// One field of one block of the design being edited. A write changes the first block with
// the id in one edit of the design (which schedules its save); it never creates a block.
template <class T>
Binding<T> blockBinding(TerminalLook& look, std::string id, T Block::*field) {
    return Binding<T>{
        .get = [&look, id, field] { return blockOrBlank(look.design(), id).*field; },
        .set =
            [&look, id, field](T value) {
                if (look.design().block(id) == nullptr) {
                    return;
                }
                look.editDesign([&](prompt::PromptDesign& design) {
                    design.modifyBlock(id, [&](Block& block) { block.*field = std::move(value); });
                });
            },
    };
}
// The whole block.
Binding<Block> blockBinding(TerminalLook& look, std::string id);

// One field of one tab-title part, as blockBinding does for blocks.
template <class T>
Binding<T> titlePartBinding(TerminalLook& look, std::string id, T TitlePart::*field) {
    return Binding<T>{
        .get = [&look, id, field] { return titlePartOrBlank(look.title(), id).*field; },
        .set =
            [&look, id, field](T value) {
                const auto& parts = look.title().parts;
                if (std::none_of(parts.begin(), parts.end(), [&](const TitlePart& part) { return part.id == id; })) {
                    return;
                }
                look.editTitle([&](shell::TabTitleDesign& title) {
                    for (auto& part : title.parts) {
                        if (part.id == id) {
                            part.*field = std::move(value);
                            return;
                        }
                    }
                });
            },
    };
}

// Text for the tab title: every write tidied first (control characters out, 40 at most).
Binding<std::string> cleanedBinding(Binding<std::string> text);

// The three colour switches: each writes through the model's operation, which applies it.
Binding<bool> colorsInUseSwitch(TerminalLook& look);
Binding<bool> syntaxColorsSwitch(TerminalLook& look);
Binding<bool> listColorsSwitch(TerminalLook& look);

} // namespace quillfen::terminallook
