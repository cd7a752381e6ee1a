/*
 * Carries out a colour change through the store and describes it as a result: the lines to show,
 * that open shells are to be told, and which native terminals to reload. Both actions also count
 * the terminals of the selection being replaced, since those still show the old colours.
 */
#include "QuillfenColors/ColorActions.hpp"

namespace quillfen::colors {

namespace {

// No selection gives an empty set, so callers need no case of their own for a first use.
std::set<NativeTerminal> nativeSet(const std::optional<ColorSelection>& selection) {
    return selection ? std::set<NativeTerminal>(selection->native.begin(), selection->native.end())
                     : std::set<NativeTerminal>{};
}

} // namespace

settings::ActionResult applyColors(const ColorSelection& selection, const std::optional<ColorSelection>& previous,
                                   const settings::SettingsContext& context) {
    const ColorStore store(context.paths);
    // Applied before any line is worded: if this throws, no result claims success.
    auto applied = store.apply(selection, context.appearance);

    settings::ActionResult result;
    std::string first = "colors: " + applied.scheme.name;
    if (selection.light) {
        first += std::string(" (the desktop is ") + (context.appearance == ColorScheme::Appearance::light ? "light" : "dark") +
                 " now; the Quillfen app follows the switch)";
    }
    result.lines.push_back(first);
    if (selection.lists || selection.syntax) {
        std::string also;
        if (selection.lists) {
            also = "file lists";
        }
        if (selection.syntax) {
            also += std::string(also.empty() ? "" : ", ") + "command-line highlighting";
        }
        result.lines.push_back("  also: " + also);
    }
    for (const auto& line : applied.lines) {
        result.lines.push_back("  " + line);
    }
    result.shells = true;
    result.native = nativeSet(previous);
    // A union: going from terminals A and B to B and C reloads all three, so A drops its colours
    // too.
    result.native.insert(selection.native.begin(), selection.native.end());
    return result;
}

settings::ActionResult turnOffColors(const settings::SettingsContext& context) {
    const ColorStore store(context.paths);
    // Read before turnOff(), which removes the stored selection.
    auto current = store.readSelection();
    store.turnOff();
    settings::ActionResult result;
    result.lines = {"every terminal shows its own colors again"};
    result.shells = true;
    result.native = nativeSet(current);
    return result;
}

} // namespace quillfen::colors
