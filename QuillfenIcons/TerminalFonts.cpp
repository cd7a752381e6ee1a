// The chosen terminal font: saved in icons.json and written into each following terminal.
#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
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

// Each search starts behind the text just inserted, which is what lets a backslash be replaced by
// two without matching its own result forever. The searched text must have at least one character,
// or the loop would never finish.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Takes the size from a font setting written as a name, a space and a size. For "Menlo-Regular 12
// " the last character that isn't a space is at 15 and the space before it at 13, so the result is
// the two characters from 14: "12". A single word comes back whole, and a text that is empty or
// all spaces gives an empty one.
std::string lastWordOf(const std::string& text) {
    const auto end = text.find_last_not_of(' ');
    if (end == std::string::npos) {
        return "";
    }
    const auto space = text.find_last_of(' ', end);
    const size_t start = space == std::string::npos ? 0 : space + 1;
    return text.substr(start, end - start + 1);
}

const char* terminalProfileMissing = "Terminal's default profile was not found; set its font in Terminal's Settings";

std::optional<std::string> stringEntry(const std::optional<json>& profile, const char* key) {
    // The key is checked first because operator[] on a const JSON object must not be given a
    // missing key. An absent profile, an absent key and an entry that isn't text all give none, so
    // callers need a single test.
    if (profile && profile->contains(key) && (*profile)[key].is_string()) {
        return (*profile)[key].get<std::string>();
    }
    return std::nullopt;
}

} // namespace

// Looks the saved family up among the installed fonts and returns the name as installed. A font
// removed since it was chosen therefore gives none, although the state still names it.
std::optional<std::string> TerminalIcons::chosenFont() const {
    const auto font = loadState().font;
    if (!font) {
        return std::nullopt;
    }
    for (const auto& family : installedFonts ? installedFonts() : std::vector<std::string>{}) {
        if (equalFamilies(family, *font)) {
            return family;
        }
    }
    return std::nullopt;
}

// Writes the family in the config syntax of one terminal, for the marked block that applyFont
// records. It throws when the name is refused, when a WezTerm config has no return statement to
// build on, and for Alacritty.
std::string TerminalIcons::fontBlock(const std::string& family, NativeTerminal terminal, const fs::path& config) const {
    checkFamilyName(family);
    switch (terminal) {
    case NativeTerminal::ghostty:
        // Ghostty adds repeated font-family lines to a list; the empty value clears it so that the
        // new family comes first. The inner call doubles backslashes before the outer one escapes
        // quotes: A"B becomes A\"B, whereas the reverse order would give A\\"B and end the string
        // early.
        return "font-family = \"\"\nfont-family = \"" + replaceAll(replaceAll(family, "\\", "\\\\"), "\"", "\\\"") +
               "\"";
    case NativeTerminal::kitty:
        return "font_family " + family;
    case NativeTerminal::wezterm: {
        const shell::MarkedBlock block("--", "quillfen font");
        std::string text = shell::UserFile(config).text().value_or(colors::NativeColors::weztermTemplate());
        // Our own earlier block must not hide the user's return statement, so it is removed from
        // this copy of the text; the file itself is not changed here.
        text = block.remove(text).value_or(text);
        if (text.empty()) {
            text = colors::NativeColors::weztermTemplate();
        }
        auto ret = colors::NativeColors::returnStatement(text);
        if (!ret) {
            throw IconsError(paths.abbreviated(config.string()) +
                             " doesn't end with `return <name>`; set <name>.font = wezterm.font('…') there by hand");
        }
        // The variable name comes from the config's own return statement, so `return cfg` leads to
        // cfg.font = and so on. The string is in single quotes, so here those are escaped instead
        // of double ones.
        return ret->name + ".font = require('wezterm').font('" +
               replaceAll(replaceAll(family, "\\", "\\\\"), "'", "\\'") + "')";
    }
    case NativeTerminal::alacritty:
        throw IconsError("Alacritty's font is a setting, not a block");
    }
    return "";
}

// Asks the place where each kind of terminal keeps its font. An exception means that the place
// can't be found or used, and none that it names no family; fontReport shows the first as
// unavailable and the second as the terminal's own font.
std::optional<std::string> TerminalIcons::currentFont(const IconTerminal& terminal) const {
    return std::visit(
        platform::Overloaded{
            [&](const kind::TerminalApp&) -> std::optional<std::string> {
                // The profile is checked first, so that a missing profile is reported as such and
                // not hidden behind the SF Mono fallback, which is for a profile whose font family
                // can't be told.
                auto profile = terminalProfile(terminalDefaultProfileName());
                if (!profile) {
                    throw IconsError(terminalProfileMissing);
                }
                return terminalProfileFontFamily().value_or("SF Mono");
            },
            [&](const kind::BuiltIn&) -> std::optional<std::string> {
                if (terminal.id == "wezterm") {
                    const colors::NativeColors native(NativeTerminal::wezterm, paths);
                    // Called with an empty family only to see whether it throws: the block is
                    // dropped, and a WezTerm config that can't take a font is found before a
                    // change is tried.
                    fontBlock("", NativeTerminal::wezterm, native.configFile());
                }
                return std::nullopt;
            },
            [&](const kind::ITerm2&) -> std::optional<std::string> {
                auto profile = iTerm2Profile(std::nullopt);
                if (!profile) {
                    throw IconsError("Open iTerm2 once, then come back");
                }
                // A profile without this entry gives none rather than an error, since the profile
                // itself was found.
                auto normal = stringEntry(profile, "Normal Font");
                return normal ? iTerm2Family(*normal) : std::nullopt;
            },
            [&](const kind::Alacritty&) -> std::optional<std::string> {
                const auto config = alacrittyConfig();
                const auto& runner = requireHelper();
                auto answer = runner.tomlGet(config, "font.normal.family");
                // An answer that is missing or isn't text falls back to Menlo, so for Alacritty
                // this always names a family unless reading the config throws.
                return textOf(answer ? settingValue(*answer) : std::nullopt).value_or("Menlo");
            },
            [&](const kind::Hyper&) -> std::optional<std::string> {
                auto config = hyperConfig();
                if (!config) {
                    throw IconsError("Open Hyper once, then come back");
                }
                // Without this-> the name would mean the variable being declared, not the method.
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

// The status follows from the recorded font changes, not from comparing font names: a terminal
// that happens to use the chosen font without a record is still canFollow. The current font and
// the chosen one only shape the detail text.
TerminalFontReport TerminalIcons::fontReport(const IconTerminal& terminal) const {
    const State state = loadState();
    auto listed = state.fontChanges.find(terminal.id);
    const size_t recorded = listed == state.fontChanges.end() ? 0 : listed->second.size();
    const auto chosen = chosenFont();
    TerminalFontReport out{.terminal = terminal, .needsQuit = needsQuit(terminal)};
    std::optional<std::string> current;
    try {
        current = currentFont(terminal);
    } catch (const std::exception& error) {
        // An unreadable setting doesn't cancel a recorded change, so a following terminal keeps
        // that status and shows the error as its detail.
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
            // The saved family is still named when it is no longer installed, so the user can see
            // which font is missing.
            out.detail = "Draws with " + (state.font ? *state.font : std::string("a font that is no longer installed")) +
                         (state.font ? ", which is no longer installed" : "");
        }
        return out;
    }
    out.status = TerminalFontReport::Status::canFollow;
    out.current = current;
    const std::string uses = current ? "Uses " + *current : "Uses its own font";
    if (out.needsQuit) {
        out.detail = uses + quit;
    } else if (chosen) {
        out.detail = uses + ". Turning on draws with " + *chosen;
    } else {
        out.detail = uses + ". Choose a font to use it here";
    }
    return out;
}

// The new choice is saved first and then carried to the terminals that had recorded font changes
// when the call began. If the name is refused or the save fails, no terminal is touched and the
// outcome holds that one line.
TerminalIcons::Outcome TerminalIcons::setFont(const std::optional<std::string>& family) const {
    State state = loadState();
    const State loaded = state;
    state.font = family;
    try {
        if (family) {
            checkFamilyName(*family);
        }
        // The order matters: applyFont and revert load the state file again and write it back with
        // their own records, which a later save of this copy would lose.
        saveState(state);
    } catch (const std::exception& error) {
        return {.lines = {std::string("could not save the font: ") + error.what()}};
    }
    Outcome outcome{.lines = {family ? "terminal font: " + *family : "no terminal font"}};
    for (const auto& terminal : IconTerminal::all()) {
        auto listed = loaded.fontChanges.find(terminal.id);
        // A terminal joins through applyFont or applyChosenFont; choosing another font must not
        // start changing terminals that were never turned on.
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
            // Caught inside the loop, so one terminal that can't be changed doesn't keep the rest
            // from getting the font.
            outcome.lines.push_back(terminal.name + ": " + error.what());
        }
    }
    return outcome;
}

// The leading family always comes out first and once, even if the current list had it further
// back: {Menlo, Hack} with Hack leading becomes {Hack, Menlo}. The family to drop is the one an
// earlier change added, so the user's own entries stay as fallbacks.
std::vector<std::string> TerminalIcons::fontList(const std::vector<std::string>& current, const std::string& leading,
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

// Throws before writing if the name is refused or the terminal has to quit first, as it would
// overwrite the change when quitting. Each kind then works out its place and value and passes them
// to record, the one step that changes settings, so an exception before it leaves everything as it
// was.
std::vector<std::string> TerminalIcons::applyFont(const std::string& family, const IconTerminal& terminal) const {
    checkFamilyName(family);
    if (needsQuit(terminal)) {
        throw IconsError("quit " + terminal.name + " first: it writes its settings back when it quits");
    }
    std::optional<std::string> previous;
    const State state = loadState();
    if (auto listed = state.fontChanges.find(terminal.id); listed != state.fontChanges.end()) {
        for (const auto& change : listed->second) {
            // Only the font list kinds, Hyper and the editors, record an added family. It must be
            // read before the new change is recorded.
            if (change.addedFamily) {
                previous = change.addedFamily;
                break;
            }
        }
    }
    auto record = [&](const SettingValue& value, const SettingPlace& place, std::optional<std::string> added) {
        applyAndRecord(value, place, terminal, added, ChangeKind::font);
    };
    const std::string drawsWith = ": draws with " + family + " now";
    return std::visit(
        platform::Overloaded{
            [&](const kind::TerminalApp&) -> std::vector<std::string> {
                const auto name = terminalDefaultProfileName();
                if (!terminalProfile(name)) {
                    throw IconsError(terminalProfileMissing);
                }
                const SettingPlace place{.store = Store::terminalProfile, .location = name, .key = "Font"};
                // Keeps the size the profile already has and uses 11 when none can be read. The
                // whole last word must be a number: "Menlo-Regular 14" gives 14, but
                // "Menlo-Regular" alone stops the parse at its first letter and leaves 11.
                double size = 11;
                if (auto text = textOf(value(place))) {
                    const auto word = lastWordOf(*text);
                    char* end = nullptr;
                    const double parsed = std::strtod(word.c_str(), &end);
                    if (!word.empty() && end == word.c_str() + word.size()) {
                        size = parsed;
                    }
                }
                // The setting holds a PostScript name and a size. The g format drops needless
                // zeros, so 14.0 is written as 14 while 12.5 stays 12.5.
                record(NerdFonts::postScriptName(family) + " " + fmt::format("{:g}", size), place, std::nullopt);
                return {"Terminal" + drawsWith};
            },
            [&](const kind::BuiltIn&) -> std::vector<std::string> {
                auto native = colors::nativeterminal::fromRawValue(terminal.id);
                // fontBlock throws for Alacritty, whose font is a TOML setting, so it is turned
                // away here with the ids that name no native terminal.
                if (!native || *native == NativeTerminal::alacritty) {
                    throw IconsError(terminal.name + "'s config is not known");
                }
                const auto config = colors::NativeColors(*native, paths).configFile();
                record(fontBlock(family, *native, config),
                       {.store = Store::markedBlock, .location = config.string(), .key = terminal.id}, std::nullopt);
                const char* hint = *native == NativeTerminal::ghostty ? " (open windows after Reload Configuration)"
                                   : *native == NativeTerminal::kitty ? " (kitty loads its config again)"
                                                                      : "";
                return {terminal.name + drawsWith + hint};
            },
            [&](const kind::ITerm2&) -> std::vector<std::string> {
                auto profile = iTerm2Profile(std::nullopt);
                // stringEntry accepts a missing profile, so this one test covers both no profile
                // and a profile without a Guid. The Guid becomes the recorded location, tying the
                // change to that profile.
                auto guid = stringEntry(profile, "Guid");
                if (!guid) {
                    throw IconsError("open iTerm2 once first");
                }
                // The size is carried over as text without being parsed; with no font entry the
                // last word is empty and 12 is used.
                std::string size = lastWordOf(stringEntry(profile, "Normal Font").value_or(""));
                if (size.empty()) {
                    size = "12";
                }
                record(NerdFonts::postScriptName(family) + " " + size,
                       {.store = Store::iterm2Profile, .location = *guid, .key = "Normal Font"}, std::nullopt);
                return {"iTerm2" + drawsWith};
            },
            [&](const kind::Alacritty&) -> std::vector<std::string> {
                record(family, {.store = Store::toml, .location = alacrittyConfig().string(), .key = "font.normal.family"},
                       std::nullopt);
                return {"Alacritty" + drawsWith};
            },
            [&](const kind::Hyper&) -> std::vector<std::string> {
                auto config = hyperConfig();
                if (!config) {
                    throw IconsError("open Hyper once first");
                }
                const SettingPlace place{.store = Store::hyper, .location = config->string(), .key = "fontFamily"};
                auto current = parseFontList(textOf(value(place)).value_or(""));
                // The list is rebuilt from what the config holds now, and the family is recorded
                // as added so that the next change can drop it.
                record(formatFontList(fontList(current, family, previous)), place, family);
                return {"Hyper" + drawsWith};
            },
            [&](const kind::Tabby&) -> std::vector<std::string> {
                auto config = tabbyConfig();
                if (!config) {
                    throw IconsError("open Tabby once first");
                }
                // A single family replaces the old one here, so no added family is recorded.
                record(family, {.store = Store::tabby, .location = config->string(), .key = "font"}, std::nullopt);
                return {"Tabby" + drawsWith};
            },
            [&](const kind::Editor& editor) -> std::vector<std::string> {
                const auto settings = editorSettings(editor.folder);
                auto current = editorFontList(settings);
                record(formatFontList(fontList(current, family, previous)),
                       {.store = Store::jsonc, .location = settings.string(), .key = "terminal.integrated.fontFamily"},
                       family);
                return {terminal.name + drawsWith};
            },
        },
        terminal.kind);
}

// When revert returns no lines nothing was recorded for this terminal, and the user is told so
// instead of seeing nothing.
std::vector<std::string> TerminalIcons::revertFont(const IconTerminal& terminal) const {
    auto lines = revert(terminal, ChangeKind::font);
    if (lines.empty()) {
        lines.push_back(terminal.name + " uses its own font already");
    }
    return lines;
}

// Passes on the installed spelling of the font, and refuses when the saved font has since been
// removed, just as when none was chosen.
std::vector<std::string> TerminalIcons::applyChosenFont(const IconTerminal& terminal) const {
    auto chosen = chosenFont();
    if (!chosen) {
        throw IconsError("choose a terminal font first (quillfen icons font <family>)");
    }
    return applyFont(*chosen, terminal);
}

} // namespace quillfen::icons
