// The chosen terminal font: saved in icons.json and written into each following terminal.
#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TerminalFont.hpp"
#include "QuillfenIcons/TextConfig.hpp"
#include "QuillfenShellScripts/MarkedBlock.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Overloaded.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace quillfen::icons {

namespace fs = std::filesystem;
using nlohmann::json;
using Store = SettingPlace::Store;

namespace {

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again: doubling the backslash in a\b finds it at 1 and searches on from 3. The
// searched text must not be empty, or the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

TerminalFont TerminalFont::system(platform::UserPaths paths) { return {OtherSettings::system(std::move(paths))}; }

// Gives the installed list's spelling of the saved family, not the saved one. None means that no
// font is saved or that the saved one is not among the installed fonts; fontReport tells the two
// apart by looking at the state itself.
std::optional<std::string> TerminalFont::chosenFont() const {
    const auto font = loadState().font;
    if (!font) {
        return std::nullopt;
    }
    // Calling an unset std::function throws, so without one the list counts as empty.
    for (const auto& family : installedFonts ? installedFonts() : std::vector<std::string>{}) {
        if (equalFamilies(family, *font)) {
            return family;
        }
    }
    return std::nullopt;
}

// Builds the text that goes inside the marked block, in the syntax of that terminal's config. Only
// WezTerm's block depends on what the config already holds; the file is read here but not written.
std::string TerminalFont::fontBlock(const std::string& family, NativeTerminal terminal, const fs::path& config) const {
    checkFamilyName(family);
    switch (terminal) {
    case NativeTerminal::ghostty:
        // Ghostty collects repeated font-family lines into a list, so the empty one first clears
        // the families set earlier. Backslashes are doubled before quotes are escaped; in the
        // other order the backslash added before a quote would be doubled too and the quote would
        // end the string.
        return "font-family = \"\"\nfont-family = \"" + replaceAll(replaceAll(family, "\\", "\\\\"), "\"", "\\\"") +
               "\"";
    case NativeTerminal::kitty:
        return "font_family " + family;
    case NativeTerminal::wezterm: {
        const shell::MarkedBlock block("--", "quillfen font");
        std::string text = shell::UserFile(config).text().value_or(colors::NativeColors::weztermTemplate());
        // An earlier font block is taken out first, so the closing return statement is looked for
        // in the user's own text. If nothing else was in the file, the template stands in for it.
        text = block.remove(text).value_or(text);
        if (text.empty()) {
            text = colors::NativeColors::weztermTemplate();
        }
        auto ret = colors::NativeColors::returnStatement(text);
        if (!ret) {
            throw IconsError(paths.abbreviated(config.string()) +
                             " doesn't end with `return <name>`; set <name>.font = wezterm.font('…') there by hand");
        }
        // The block sets a field on whatever the config returns: with a final `return config` and
        // the family Hack it is config.font = require('wezterm').font('Hack'). Calling require
        // here means the config needs no variable of its own for the module.
        return ret->name + ".font = require('wezterm').font('" +
               replaceAll(replaceAll(family, "\\", "\\\\"), "'", "\\'") + "')";
    }
    case NativeTerminal::alacritty:
        throw IconsError("Alacritty's font is a setting, not a block");
    }
    return "";
}

// Reads the font from wherever this kind of terminal keeps it. None means no family could be
// named, which is not an error; a place that can't be used throws, and fontReport turns that into
// a status.
std::optional<std::string> TerminalFont::currentFont(const IconTerminal& terminal) const {
    return std::visit(
        platform::Overloaded{
            [&](const kind::BuiltIn&) -> std::optional<std::string> {
                // The block is thrown away. The call is made for its exception: a WezTerm config
                // without a usable return statement can't take a font, and this reports it before
                // the user tries.
                if (terminal.id == "wezterm") {
                    const colors::NativeColors native(NativeTerminal::wezterm, paths);
                    fontBlock("", NativeTerminal::wezterm, native.configFile());
                }
                return std::nullopt;
            },
            [&](const kind::Alacritty&) -> std::optional<std::string> {
                return alacrittyFamily(alacrittyConfig());
            },
            [&](const kind::Hyper&) -> std::optional<std::string> {
                auto config = hyperConfig();
                if (!config) {
                    throw IconsError("Open Hyper once, then come back");
                }
                // The this-> is needed because the new variable has the method's name and already
                // hides it in its own initializer.
                auto value = this->value({.store = Store::hyper, .location = config->string(), .key = "fontFamily"});
                auto list = parseFontList(textOf(value).value_or(""));
                return list.empty() ? std::nullopt : std::optional(list.front());
            },
            [&](const kind::Tabby&) -> std::optional<std::string> {
                auto config = tabbyConfig();
                if (!config) {
                    throw IconsError("Open Tabby once, then come back");
                }
                return TabbyConfig::value("font", readConfigText(*config));
            },
            [&](const kind::Editor& editor) -> std::optional<std::string> {
                auto list = editorFontList(editorSettings(editor.folder));
                return list.empty() ? std::nullopt : std::optional(list.front());
            },
        },
        terminal.kind);
}

// Combines three things: whether font changes are recorded for this terminal, whether the chosen
// font is installed, and what the terminal's settings say now. The record alone decides between
// following and canFollow.
TerminalFontReport TerminalFont::fontReport(const IconTerminal& terminal) const {
    const State state = loadState();
    auto listed = state.fontChanges.find(terminal.id);
    const size_t recorded = listed == state.fontChanges.end() ? 0 : listed->second.size();
    const auto chosen = chosenFont();
    TerminalFontReport out{.terminal = terminal, .needsQuit = needsQuit(terminal)};
    std::optional<std::string> current;
    try {
        current = currentFont(terminal);
    } catch (const std::exception& error) {
        // With a change on record the terminal still counts as following even if its settings
        // can't be read now, and the detail carries the reason.
        out.status = recorded > 0 ? TerminalFontReport::Status::following : TerminalFontReport::Status::unavailable;
        out.detail = error.what();
        return out;
    }
    const std::string quit = ". Quit " + terminal.name + " to change it";
    if (recorded > 0) {
        out.status = TerminalFontReport::Status::following;
        if (chosen) {
            out.current = chosen;
            out.detail = "Draws with " + *chosen + (out.needsQuit ? quit : "");
        } else {
            out.current = current;
            out.detail = "Draws with " + (state.font ? *state.font : std::string("a font that is no longer installed")) +
                         (state.font ? ", which is no longer installed" : "");
        }
        return out;
    }
    out.status = TerminalFontReport::Status::canFollow;
    out.current = current;
    const std::string uses = current ? "Uses " + *current : "Uses its own font";
    // Quitting comes before the choice of font, because applyFont refuses while the terminal needs
    // to quit, whichever font is chosen.
    if (out.needsQuit) {
        out.detail = uses + quit;
    } else if (chosen) {
        out.detail = uses + ". Turning on draws with " + *chosen;
    } else {
        out.detail = uses + ". Choose a font to use it here";
    }
    return out;
}

// Saves the choice, then brings the terminals that already follow it up to date: a family is
// written into each, and none puts their own fonts back. Terminals without recorded font changes
// are left alone. Failures become lines in the outcome instead of exceptions.
Outcome TerminalFont::setFont(const std::optional<std::string>& family) const {
    State state = loadState();
    const State loaded = state;
    state.font = family;
    try {
        if (family) {
            checkFamilyName(*family);
        }
        // Must come before the loop: applying and reverting read the state file afresh and write
        // it back whole, so saving this copy afterwards would wipe out the records they had just
        // made.
        saveState(state);
    } catch (const std::exception& error) {
        return {.lines = {std::string("could not save the font: ") + error.what()}};
    }
    Outcome outcome{.lines = {family ? "terminal font: " + *family : "no terminal font"}};
    for (const auto& terminal : IconTerminal::all()) {
        auto listed = loaded.fontChanges.find(terminal.id);
        if (listed == loaded.fontChanges.end() || listed->second.empty()) {
            continue;
        }
        try {
            auto lines = family ? applyFont(*family, terminal) : revert(terminal, ChangeKind::font);
            if (lines.empty()) {
                lines.push_back(terminal.name + " uses its own font already");
            }
            outcome.lines.insert(outcome.lines.end(), lines.begin(), lines.end());
        } catch (const std::exception& error) {
            // A terminal that fails, for example because it must quit first, adds its own line and
            // the loop goes on; the saved font stays the new one.
            outcome.lines.push_back(terminal.name + ": " + error.what());
        }
    }
    return outcome;
}

// Puts the new family first and keeps the user's others behind it as fallbacks, without a second
// copy of the new one. With Hack leading and Fira Code dropped, {Fira Code, Menlo} becomes {Hack,
// Menlo}. When there is no family to drop, empty entries are left out instead.
std::vector<std::string> TerminalFont::fontList(const std::vector<std::string>& current, const std::string& leading,
                                                 const std::optional<std::string>& dropping) {
    std::vector<std::string> out = {leading};
    for (const auto& family : current) {
        const bool dropped = dropping ? equalFamilies(family, *dropping) : family.empty();
        if (!equalFamilies(family, leading) && !dropped) {
            out.push_back(family);
        }
    }
    return out;
}

namespace {

// What giving one terminal the chosen font needs.
struct Following {
    // These are references, so a Following must not outlive the applyFont call that makes it.
    const TerminalFont& font;
    const IconTerminal& terminal;
    const std::string& family;
    // The family given before, which a font list drops.
    std::optional<std::string> previous;

    void record(const SettingValue& value, const SettingPlace& place, std::optional<std::string> added) const {
        font.applyAndRecord(value, place, terminal, added, ChangeKind::font);
    }
    std::string drawsWith() const { return ": draws with " + family + " now"; }
};

// Finds the family an earlier applyFont put into a font list, so that switching fonts replaces it
// instead of piling up old choices. Hyper and the editors record one; for the other kinds the
// result is none.
std::optional<std::string> previousFamily(const TerminalFont& font, const IconTerminal& terminal) {
    const auto state = font.loadState();
    if (auto listed = state.fontChanges.find(terminal.id); listed != state.fontChanges.end()) {
        for (const auto& change : listed->second) {
            if (change.addedFamily) {
                return change.addedFamily;
            }
        }
    }
    return std::nullopt;
}

// The terminals with a config file of their own get a marked block in it.
std::vector<std::string> followInBuiltIn(const Following& in) {
    // The terminal's id serves both as the name of the native terminal and as the key of the
    // recorded place. Alacritty is refused because fontBlock has no block for it.
    auto native = colors::nativeterminal::fromRawValue(in.terminal.id);
    if (!native || *native == NativeTerminal::alacritty) {
        throw IconsError(in.terminal.name + "'s config is not known");
    }
    const auto config = colors::NativeColors(*native, in.font.paths).configFile();
    // The block is built before anything is recorded, so when fontBlock throws the config stays
    // untouched.
    in.record(in.font.fontBlock(in.family, *native, config),
              {.store = Store::markedBlock, .location = config.string(), .key = in.terminal.id}, std::nullopt);
    const char* hint = *native == NativeTerminal::ghostty ? " (open windows after Reload Configuration)"
                       : *native == NativeTerminal::kitty ? " (kitty loads its config again)"
                                                          : "";
    return {in.terminal.name + in.drawsWith() + hint};
}

std::vector<std::string> followInHyper(const Following& in) {
    auto config = in.font.hyperConfig();
    if (!config) {
        throw IconsError("open Hyper once first");
    }
    const SettingPlace place{.store = Store::hyper, .location = config->string(), .key = "fontFamily"};
    // A missing value, or one that is a flag, is parsed as an empty text.
    auto current = parseFontList(textOf(in.font.value(place)).value_or(""));
    in.record(formatFontList(TerminalFont::fontList(current, in.family, in.previous)), place, in.family);
    return {"Hyper" + in.drawsWith()};
}

std::vector<std::string> followInTabby(const Following& in) {
    auto config = in.font.tabbyConfig();
    if (!config) {
        throw IconsError("open Tabby once first");
    }
    // Tabby takes one family rather than a list, so there is no added family to remember for the
    // next change.
    in.record(in.family, {.store = Store::tabby, .location = config->string(), .key = "font"}, std::nullopt);
    return {"Tabby" + in.drawsWith()};
}

std::vector<std::string> followInEditor(const Following& in, const kind::Editor& editor) {
    const auto settings = in.font.editorSettings(editor.folder);
    auto current = in.font.editorFontList(settings);
    in.record(formatFontList(TerminalFont::fontList(current, in.family, in.previous)),
              {.store = Store::jsonc, .location = settings.string(), .key = "terminal.integrated.fontFamily"},
              in.family);
    return {in.terminal.name + in.drawsWith()};
}

} // namespace

// Checks the name and the running terminal before anything is written, then hands over to the code
// for the terminal's kind, which records the change under ChangeKind::font so that revertFont can
// undo it.
std::vector<std::string> TerminalFont::applyFont(const std::string& family, const IconTerminal& terminal) const {
    checkFamilyName(family);
    if (needsQuit(terminal)) {
        throw IconsError("quit " + terminal.name + " first: it writes its settings back when it quits");
    }
    // The previous family has to be read now, while the state still holds the earlier change.
    const Following in{.font = *this, .terminal = terminal, .family = family, .previous = previousFamily(*this, terminal)};
    return std::visit(
        platform::Overloaded{
            [&](const kind::BuiltIn&) { return followInBuiltIn(in); },
            [&](const kind::Alacritty&) -> std::vector<std::string> {
                in.record(family,
                          {.store = Store::toml, .location = alacrittyConfig().string(), .key = "font.normal.family"},
                          std::nullopt);
                return {"Alacritty" + in.drawsWith()};
            },
            [&](const kind::Hyper&) { return followInHyper(in); },
            [&](const kind::Tabby&) { return followInTabby(in); },
            [&](const kind::Editor& editor) { return followInEditor(in, editor); },
        },
        terminal.kind);
}

// No lines from revert means there was nothing to put back, so the user gets a line saying so.
std::vector<std::string> TerminalFont::revertFont(const IconTerminal& terminal) const {
    auto lines = revert(terminal, ChangeKind::font);
    if (lines.empty()) {
        lines.push_back(terminal.name + " uses its own font already");
    }
    return lines;
}

// Also throws when a font is saved but no longer installed, since chosenFont gives none then.
std::vector<std::string> TerminalFont::applyChosenFont(const IconTerminal& terminal) const {
    auto chosen = chosenFont();
    if (!chosen) {
        throw IconsError("choose a terminal font first (quillfen icons font <family>)");
    }
    return applyFont(*chosen, terminal);
}

} // namespace quillfen::icons
