/*
 * Supplies the wording for prompt parts, command-line roles and title parts, and the get/set pairs
 * through which controls read and change the model. The label and help switches return views of
 * string literals, so a caller may keep them. Bindings made from a TerminalLook hold it by
 * reference and read it afresh, so the model must outlive them. Lookups by id return copies and
 * fall back to a blank value, so a control whose block has gone still has something to show.
 */
#include "QuillfenApp/TerminalLookModel/TerminalLookLabels.hpp"

#include <algorithm>

namespace quillfen::terminallook {

using Kind = Block::Kind;
using colors::SyntaxRole;

std::string_view label(Kind kind) {
    switch (kind) {
    case Kind::user: return "User name";
    case Kind::host: return "Computer name";
    case Kind::folder: return "Folder";
    case Kind::gitBranch: return "Git branch";
    case Kind::gitState: return "Git operation";
    case Kind::gitStatus: return "Git changes";
    case Kind::language: return "Language version";
    case Kind::venv: return "Python environment";
    case Kind::duration: return "How long the last command took";
    case Kind::time: return "Clock";
    case Kind::status: return "Exit code";
    case Kind::jobs: return "Background jobs";
    // Text leaves the switch and shares the final return, so a value outside the enumerators also
    // gets a string. Without a default case, a compiler that warns about unhandled enumerators can
    // point out a newly added kind.
    case Kind::text: break;
    }
    return "Text";
}

std::string_view help(Kind kind) {
    switch (kind) {
    case Kind::user: return "Who you are logged in as";
    case Kind::host: return "The machine's name";
    case Kind::folder: return "Where you are";
    case Kind::gitBranch: return "In a git repository";
    case Kind::gitState: return "rebase, merge, cherry-pick \u2026 while one is going on";
    case Kind::gitStatus: return "! changed  + staged  ? new  \u21E1 ahead  \u21E3 behind";
    case Kind::language: return "Node.js, Python, Rust, Go, Swift \u2026 in a project's folder";
    case Kind::venv: return "The active virtual environment";
    case Kind::duration: return "After slow commands";
    case Kind::time: return "The time of day";
    case Kind::status: return "After a command that failed";
    case Kind::jobs: return "How many there are";
    case Kind::text: break;
    }
    return "";
}

std::string_view label(SyntaxRole role) {
    switch (role) {
    case SyntaxRole::command: return "Commands";
    case SyntaxRole::keyword: return "Shell words";
    case SyntaxRole::string: return "Quoted text";
    case SyntaxRole::variable: return "Variables";
    case SyntaxRole::option: return "Options";
    case SyntaxRole::comment: return "Comments";
    case SyntaxRole::error: return "Unknown commands";
    case SyntaxRole::glob: return "Patterns";
    case SyntaxRole::operator_: return "Separators";
    case SyntaxRole::suggestion: break;
    }
    return "Suggestions";
}

std::string_view label(TitleKind kind) {
    switch (kind) {
    case TitleKind::folder: return "Folder";
    case TitleKind::gitBranch: return "Git branch";
    case TitleKind::command: return "Command";
    case TitleKind::user: return "User name";
    case TitleKind::host: return "Computer name";
    case TitleKind::text: break;
    }
    return "Text";
}

Block blockOrBlank(const prompt::PromptDesign& design, std::string_view id) {
    if (const Block* block = design.block(id)) {
        // Returned by value, so the caller's copy stays usable after a later edit of the design.
        return *block;
    }
    return Block(Kind::text);
}

TitlePart titlePartOrBlank(const shell::TabTitleDesign& title, std::string_view id) {
    for (const auto& part : title.parts) {
        if (part.id == id) {
            return part;
        }
    }
    return TitlePart("text", shell::TabTitleDesign::Kind::text, false);
}

Binding<Block> blockBinding(TerminalLook& look, std::string id) {
    return Binding<Block>{
        .get = [&look, id] { return blockOrBlank(look.design(), id); },
        .set =
            [&look, id](Block value) {
                // A missing block ends the write before editDesign, so a late write from a control
                // causes no edit and no save.
                if (look.design().block(id) == nullptr) {
                    return;
                }
                look.editDesign([&](prompt::PromptDesign& design) {
                    // Replaces the entire block, unlike the one-field version in the header, so
                    // changes made to its other fields since the value was read are overwritten.
                    design.modifyBlock(id, [&](Block& block) { block = std::move(value); });
                });
            },
    };
}

Binding<std::string> cleanedBinding(Binding<std::string> text) {
    // Only writes are cleaned: get is passed through, so text already stored uncleaned shows as it
    // is. Both functions are copied, so the result does not depend on the binding passed in.
    return Binding<std::string>{
        .get = text.get,
        .set = [set = text.set](std::string value) { set(shell::TabTitleDesign::cleanText(value)); },
    };
}

Binding<bool> colorsInUseSwitch(TerminalLook& look) {
    return {.get = [&look] { return look.colorsInUse(); }, .set = [&look](bool on) { look.setColorsInUse(on); }};
}

Binding<bool> syntaxColorsSwitch(TerminalLook& look) {
    return {.get = [&look] { return look.syntaxColors(); }, .set = [&look](bool on) { look.setSyntaxColors(on); }};
}

Binding<bool> listColorsSwitch(TerminalLook& look) {
    return {.get = [&look] { return look.listColors(); }, .set = [&look](bool on) { look.setListColors(on); }};
}

} // namespace quillfen::terminallook
