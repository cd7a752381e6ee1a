/*
 * Chooses the editor for an open target and decides which preview pieces light up together. make
 * turns a target into a LookMenu value, and dismiss hands a target back to the model to close.
 * Nothing here keeps state; the open target lives in the model.
 */
#include "QuillfenApp/TerminalLookModel/TerminalLookMenu.hpp"

#include "QuillfenPrompt/PromptDesign.hpp"

namespace quillfen::terminallook {

std::optional<LookMenu> LookMenu::make(const std::optional<Target>& target) {
    if (!target) {
        return std::nullopt;
    }
    switch (target->kind) {
    case Target::Kind::part:
        // The prompt symbol arrives as an ordinary part target, so only its id picks the symbol
        // editor.
        if (target->id == prompt::PromptDesign::symbolID) {
            return LookMenu{Editor::symbol, target->id};
        }
        return LookMenu{Editor::part, target->id};
    case Target::Kind::titlePart:
        return LookMenu{Editor::titlePart, target->id};
    case Target::Kind::titleBar:
        return LookMenu{Editor::titleBar, {}};
    case Target::Kind::command:
        return LookMenu{Editor::command, {}};
    case Target::Kind::lists:
        return LookMenu{Editor::lists, {}};
    case Target::Kind::window:
        break;
    }
    return LookMenu{Editor::window, {}};
}

void LookMenu::dismiss(TerminalLook& look, const std::optional<Target>& target) {
    if (target) {
        look.close(*target);
    }
}

bool looselyMatches(const Target& piece, const Target& other) {
    if (piece.kind != other.kind) {
        return false;
    }
    switch (piece.kind) {
    case Target::Kind::part:
    case Target::Kind::titlePart:
        return piece.id == other.id;
    case Target::Kind::command:
    case Target::Kind::titleBar:
    case Target::Kind::lists:
    case Target::Kind::window:
        break;
    }
    // The kind alone decides here, so the command of prompt 0 also matches that of prompt 2.
    return true;
}

} // namespace quillfen::terminallook
