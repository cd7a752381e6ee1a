/*
 * Carries out the colors subcommands. runColors takes the subcommand off the words and calls the
 * matching function, holding the settings lock for those that change or reapply colors. set and
 * native read the stored selection, build a complete new one and give it to ShellLook, which puts
 * it into effect. list and preview run without the lock, and preview and reset send escape
 * sequences straight to the terminal.
 */
#include "quillfen/Commands.hpp"
#include "quillfen/ShellLook.hpp"

#include "QuillfenColors/ColorStore.hpp"
#include "cli-commands/Escape.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/UserPaths.hpp"

#include <algorithm>

namespace quillfen::tool {

namespace {

using colors::ColorScheme;
using colors::ColorSelection;
using colors::ColorStore;
using colors::NativeColors;
using colors::NativeTerminal;
namespace nativeterminal = colors::nativeterminal;

// Called once options and "off" have been taken out of the words, so an option nobody recognised
// is still there and counts as a word too many.
void expectWords(const Words& rest, size_t count, const std::string& subcommand) {
    if (rest.size() != count) {
        throw ToolError::usage({"colors", subcommand});
    }
}

// Cut or filled up to 20 characters.
std::string padded(const std::string& id) {
    // Counts characters as the reader sees them, not bytes, so accented names line up as well.
    // "dusk" gets 16 spaces; a name of 25 characters is cut to 20 and gets none. The cut also
    // keeps the subtraction from going below zero.
    std::string out = platform::graphemePrefix(id, 20);
    return out + std::string(20 - platform::graphemeCount(out), ' ');
}

int list(const Words& rest, const ToolContext& context) {
    expectWords(rest, 0, "list");
    const ColorStore store(context.paths);
    auto selection = store.readSelection();
    std::string out;
    for (const auto& entry : store.entries()) {
        // An entry that couldn't be read has no item, so it is listed with its problem and must
        // not reach the code below, which uses the item.
        if (!entry.item) {
            out += ("  " + entry.id + " (unusable: " + entry.problem.value_or("unknown problem") + ")\n");
            continue;
        }
        // Both the dark and the light scheme get the star. If no light scheme is set, the empty
        // optional equals no id.
        const bool inUse = selection && (entry.id == selection->scheme || entry.id == selection->light);
        out += (std::string(inUse ? "*" : " ") + " " + padded(entry.id) + " " +
                          std::string(colors::appearanceName(entry.item->appearance)) +
                          (entry.builtIn ? "" : "  (yours)") + "\n");
    }
    if (selection) {
        std::string line = "in use: " + selection->scheme;
        if (selection->light) {
            line += " (dark), " + *selection->light + " (light)";
        }
        out += (line + "\n");
        if (selection->lists) {
            out += ("also colors file lists (--lists)\n");
        }
        if (selection->syntax) {
            out += ("also colors the command line's highlighting (--syntax)\n");
        }
        for (NativeTerminal terminal : selection->native) {
            out += ("also in " + std::string(nativeterminal::rawValue(terminal)) + "'s own config: " +
                              NativeColors(terminal, context.paths).configFile().string() + "\n");
        }
    } else if (const auto problem = store.selectionProblem()) {
        out += *problem + ": no colors are in use until `quillfen colors set <scheme>` writes it again\n";
    } else {
        out += ("no colors in use: every terminal shows its own\n");
    }
    out += ("your own schemes: " + store.userDirectory().string() + "/<name>.json\n");
    // Scheme ids are file names, paths come from the environment: all shown inert.
    context.out.write(cli::escapingControlCharactersByLine(out));
    return 0;
}

// The options are taken out first, so that exactly the scheme's name is left for the count.
int set(Words rest, const ToolContext& context) {
    auto light = optionValue("--light", rest);
    const auto current = ColorStore(context.paths).readSelection();
    auto lists = flagValue("lists", rest);
    auto syntax = flagValue("syntax", rest);
    expectWords(rest, 1, "set");
    // An absent flag keeps the stored value, or false when there is no selection yet. The native
    // terminals carry over too, but the light scheme does not: setting a scheme without --light
    // drops the earlier one.
    ColorSelection selection{
        .scheme = rest[0],
        .light = light,
        .native = current ? current->native : std::vector<NativeTerminal>{},
        .lists = lists.value_or(current && current->lists),
        .syntax = syntax.value_or(current && current->syntax),
    };
    ShellLook::colorsOn(selection, context);
    return 0;
}

int native(Words rest, const ToolContext& context) {
    // Testing for no words first keeps rest[0] valid; the count below then reports the usage.
    // "native kitty" turns one terminal on, and "native off kitty" loses its first word here and
    // turns it off.
    const bool turnOn = rest.empty() || rest[0] != "off";
    if (!turnOn) {
        rest.erase(rest.begin());
    }
    expectWords(rest, 1, "native");
    auto current = ColorStore(context.paths).readSelection();
    if (!current) {
        throw ToolError::failure("choose a scheme first: quillfen colors set <scheme>");
    }
    std::vector<NativeTerminal> named;
    if (rest[0] == "all") {
        for (NativeTerminal terminal : nativeterminal::allCases()) {
            // Turning on takes just the terminals that are installed. Turning off takes them all,
            // so one that has since been removed can still leave the selection.
            if (!turnOn || NativeColors(terminal, context.paths).isInstalled()) {
                named.push_back(terminal);
            }
        }
        if (named.empty()) {
            throw ToolError::failure("none of Ghostty, kitty, WezTerm or Alacritty was found");
        }
    } else if (auto terminal = nativeterminal::fromRawValue(rest[0])) {
        named.push_back(*terminal);
    } else {
        std::string words;
        for (NativeTerminal terminal : nativeterminal::allCases()) {
            // Each name brings its own comma, which leaves "all" to close the list.
            words += std::string(nativeterminal::rawValue(terminal)) + ", ";
        }
        throw ToolError::failure("terminals: " + words + "all");
    }
    auto isNamed = [&](NativeTerminal t) { return std::find(named.begin(), named.end(), t) != named.end(); };
    ColorSelection selection = *current;
    selection.native.clear();
    // Rebuilds the list in the order of allCases, so a terminal can't appear twice. With kitty
    // stored, naming Ghostty to turn on gives both, while naming kitty to turn off gives an empty
    // list.
    for (NativeTerminal terminal : nativeterminal::allCases()) {
        const bool keep = turnOn ? current->hasNative(terminal) || isNamed(terminal)
                                 : current->hasNative(terminal) && !isNamed(terminal);
        if (keep) {
            selection.native.push_back(terminal);
        }
    }
    ShellLook::colorsOn(selection, context);
    return 0;
}

// Turns whatever load throws into a ToolError with the same text, so a wrong name or a bad scheme
// file is reported like other failures.
ColorScheme loadScheme(const std::string& reference, const ToolContext& context) {
    try {
        return ColorStore(context.paths).load(reference);
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
}

// Nothing is stored: the stored selection stays as it was.
int preview(const Words& rest, const ToolContext& context) {
    expectWords(rest, 1, "preview");
    writeToTerminal(loadScheme(rest[0], context).terminalEscapes());
    return 0;
}

int reset(const Words& rest, const ToolContext& context) {
    expectWords(rest, 0, "reset");
    // Comes first in the text, because the chosen scheme's colors must be applied after the reset
    // or it would undo them.
    std::string text = ColorScheme::resetEscapes();
    const ColorStore store(context.paths);
    if (auto selection = store.readSelection()) {
        try {
            // Picks the scheme for the current light or dark appearance. If loading throws,
            // nothing has been appended yet and the text still holds the plain reset.
            text += store.load(selection->schemeName(ColorScheme::currentAppearance())).terminalEscapes();
        } catch (const std::exception&) {
            // The terminal still gets its own colours back.
        }
    }
    writeToTerminal(text);
    return 0;
}

int off(const Words& rest, const ToolContext& context) {
    expectWords(rest, 0, "off");
    ShellLook::colorsOff(context);
    return 0;
}

} // namespace

// Takes its own copy of the words, since the subcommand is removed before the rest is passed on.
int runColors(Words words, const ToolContext& context) {
    if (words.empty()) {
        throw ToolError::usage({"colors"});
    }
    const std::string subcommand = words[0];
    words.erase(words.begin());
    if (subcommand == "list") {
        return list(words, context);
    }
    if (subcommand == "set") {
        // Held until set returns, so reading the old selection and writing the new one happen
        // under one lock. Locking inside set after the read could lose another command's change.
        const auto lock = lockSettings(context, "colors");
        return set(std::move(words), context);
    }
    if (subcommand == "native") {
        const auto lock = lockSettings(context, "colors");
        return native(std::move(words), context);
    }
    if (subcommand == "preview") {
        return preview(words, context);
    }
    if (subcommand == "reset") {
        // reset stores nothing itself, but the lock keeps the selection from changing between
        // reading it and loading its scheme.
        const auto lock = lockSettings(context, "colors");
        return reset(words, context);
    }
    if (subcommand == "off") {
        const auto lock = lockSettings(context, "colors");
        return off(words, context);
    }
    throw ToolError::usage({"colors"}, "unknown command: colors " + subcommand);
}

} // namespace quillfen::tool
