/*
 * Works out, terminal by terminal, whether its fonts can draw the prompt's icons, and edits the
 * terminal's font setting to turn them on or off. report is the hub: it loads the saved state,
 * honours an off mark, then picks a finding by the terminal's kind. turnOn goes ahead when that
 * report says canTurnOn, picks or installs a Nerd Font and writes it through applyAndRecord.
 * turnOff calls revert, then reports again to see whether an off mark is needed. report reloads
 * the saved state, so a change to it must be saved before report is asked again.
 */
#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenIcons/TextConfig.hpp"
#include "QuillfenShellScripts/IconTerminals.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "platform/Fonts/FontManager.hpp"
#include "platform/Overloaded.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quillfen::icons {

namespace fs = std::filesystem;
using nlohmann::json;
using Store = SettingPlace::Store;

namespace {

// With no family to name yet, the text tells the user that a symbols font gets installed, which is
// what iconFamily does when the list of Nerd Fonts is empty.
std::string iconFamilyText(const std::optional<std::string>& family) {
    return family.value_or("Symbols Nerd Font Mono (installed first)");
}

// The order of list decides, and the result keeps list's own spelling: {"Menlo", "hack nerd font"}
// against {"Hack Nerd Font"} gives "hack nerd font", as containsFamily ignores case.
std::optional<std::string> firstNerdFont(const std::vector<std::string>& list,
                                         const std::vector<std::string>& families) {
    for (const auto& entry : list) {
        if (containsFamily(entry, families)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string description(const std::exception& error) { return error.what(); }

} // namespace

namespace {

using Status = TerminalIcons::Status;

// What a report says of one terminal: its status and the line that explains it.
struct Finding {
    Status status;
    std::string detail;
};

// What looking at one terminal's fonts needs.
struct Looking {
    // These are references into report's own call, so a Looking must not outlive it.
    const TerminalIcons& icons;
    const IconTerminal& terminal;
    const std::vector<std::string>& families;
    // The family turning on would add, and the hint to quit a terminal that writes back.
    std::string familyToAdd;
    // Starts with a space when set, so it can follow a full sentence directly; empty when the
    // terminal isn't known to be running.
    std::string quitHint;
    bool changedByQuillfen = false;
};

// Alacritty's setting names a single family, so that family itself has to be a Nerd Font. A failed
// read becomes an unavailable finding instead of ending the report.
Finding alacrittyFinding(const Looking& in) {
    std::string family;
    try {
        family = in.icons.alacrittyFamily(in.icons.alacrittyConfig());
    } catch (const std::exception& error) {
        return {Status::unavailable, "Standard symbols: " + description(error)};
    }
    if (containsFamily(family, in.families)) {
        return {Status::ready, "Icons: its font " + family + " is a Nerd Font"};
    }
    // An installed Nerd Font build of the current family is named outright; otherwise the text
    // says that one is installed first. familyToAdd plays no part here, because the family is
    // replaced and not added to.
    const auto build =
        NerdFonts::nerdFamily(family, in.families).value_or("the Nerd Font build of " + family + " (installed first)");
    return {Status::canTurnOn, "Standard symbols: its font " + family + " has no icons. Turning on sets it to " + build};
}

Finding hyperFinding(const Looking& in) {
    auto config = in.icons.hyperConfig();
    if (!config) {
        return {Status::unavailable, "Standard symbols: open Hyper once, then come back"};
    }
    // Stays empty both when the setting is missing and when reading it throws, so the two cases
    // share the answer below.
    std::optional<std::string> value;
    try {
        value = textOf(in.icons.value({.store = Store::hyper, .location = config->string(), .key = "fontFamily"}));
    } catch (const std::exception&) {
    }
    if (!value) {
        return {Status::unavailable,
                "Standard symbols: Hyper's settings name no font; set one in Hyper, then come back"};
    }
    // A Nerd Font at any place in the list is enough, since the fonts after the first serve as
    // fallbacks.
    if (auto nerd = firstNerdFont(parseFontList(*value), in.families)) {
        return {Status::ready, "Icons: from " + *nerd + " in its font list"};
    }
    return {Status::canTurnOn,
            "Standard symbols: its font list has no icons. Turning on adds " + in.familyToAdd + " to it"};
}

Finding tabbyFinding(const Looking& in) {
    auto config = in.icons.tabbyConfig();
    if (!config) {
        return {Status::unavailable, "Standard symbols: open Tabby once, then come back"};
    }
    std::vector<std::string> fonts;
    // Each key has its own try, so a failure on one still lets the other count. The main font
    // comes first and is therefore the one named when both are Nerd Fonts.
    for (const char* key : {"font", "fallbackFont"}) {
        try {
            if (auto font = TabbyConfig::value(key, in.icons.readConfigText(*config))) {
                fonts.push_back(*font);
            }
        } catch (const std::exception&) {
        }
    }
    if (auto nerd = firstNerdFont(fonts, in.families)) {
        return {Status::ready, "Icons: from " + *nerd};
    }
    return {Status::canTurnOn,
            "Standard symbols: its fonts have no icons. Turning on adds " + in.familyToAdd + " for them." + in.quitHint};
}

Finding editorFinding(const Looking& in, const kind::Editor& editor) {
    std::vector<std::string> list;
    try {
        list = in.icons.editorFontList(in.icons.editorSettings(editor.folder));
    } catch (const std::exception& error) {
        return {Status::unavailable, "Standard symbols: " + description(error)};
    }
    if (auto nerd = firstNerdFont(list, in.families)) {
        return {Status::ready, in.changedByQuillfen ? "Icons: Quillfen added " + *nerd + " to its terminal font"
                                                    : "Icons: from " + *nerd + " in its terminal font"};
    }
    return {Status::canTurnOn,
            "Standard symbols: its terminal font has no icons. Turning on adds " + in.familyToAdd + " to it"};
}

} // namespace

// The off mark wins over what the fonts could do: a marked terminal is reported as turnedOff
// before its settings are read. changedByQuillfen is filled in even then, and an entry with an
// empty list of changes counts as unchanged.
TerminalIcons::Report TerminalIcons::report(const IconTerminal& terminal,
                                            const std::vector<std::string>& families) const {
    const State state = loadState();
    auto listed = state.changes.find(terminal.id);
    Report out{.terminal = terminal, .changedByQuillfen = listed != state.changes.end() && !listed->second.empty()};
    if (state.off.contains(terminal.id)) {
        out.status = Status::turnedOff;
        out.detail = "Standard symbols: you turned icons off here";
        return out;
    }
    const Looking in{
        .icons = *this,
        .terminal = terminal,
        .families = families,
        .familyToAdd = iconFamilyText(NerdFonts::preferredFamily(families, state.font)),
        .quitHint = isRunning && isRunning(terminal) ? " Quit " + terminal.name + " first." : "",
        .changedByQuillfen = out.changedByQuillfen,
    };
    // There is no catch-all case, so a new terminal kind fails to compile until it gets a finding
    // here.
    auto found = std::visit(
        platform::Overloaded{
            [&](const kind::BuiltIn&) { return Finding{Status::ready, "Icons: built into " + terminal.name}; },
            [&](const kind::Alacritty&) { return alacrittyFinding(in); },
            [&](const kind::Hyper&) { return hyperFinding(in); },
            [&](const kind::Tabby&) { return tabbyFinding(in); },
            [&](const kind::Editor& editor) { return editorFinding(in, editor); },
        },
        terminal.kind);
    out.status = found.status;
    out.detail = std::move(found.detail);
    return out;
}

fs::path TerminalIcons::iconTerminalsFile() const {
    return shell::ShellInstaller::zsh(paths).iconTerminalsFile();
}

// Ready terminals alone add their lines, and the set merges a line that two of them share.
bool TerminalIcons::writeIconTerminals(const std::vector<Report>& reports) const {
    std::set<std::string> identifiers;
    for (const auto& report : reports) {
        if (report.status == Status::ready) {
            const auto lines = report.terminal.iconTerminalsLines();
            identifiers.insert(lines.begin(), lines.end());
        }
    }
    return shell::IconTerminals::write(identifiers, iconTerminalsFile());
}

// ---- turning icons on ----

namespace {

// What turning icons on in one terminal needs, and the outcome it adds to.
struct TurningOn {
    const TerminalIcons& icons;
    const IconTerminal& terminal;
    const std::vector<std::string>& families;
    const FontHelper::Progress& progress;
    // A reference, so the helpers can add lines through a const TurningOn. The Outcome has to
    // outlive it.
    Outcome& outcome;
};

// Returns the families found in the files just installed, not the whole list of installed fonts.
// The caller can then go on without looking up the system's fonts again.
std::vector<std::string> installSymbolsFont(const TurningOn& on) {
    auto installed = on.icons.requireHelper().install(std::string(FontHelper::symbolsOnlyFont), on.progress);
    on.outcome.lines.push_back("installed Symbols Nerd Font");
    return NerdFonts::families(std::vector<fs::path>(installed.files.begin(), installed.files.end()));
}

// The Nerd Font to add for the icons, installing the symbols font when there is none.
std::string iconFamily(const TurningOn& on) {
    auto families = on.families;
    // An empty list means that no Nerd Font is installed. With at least one there, nothing is
    // downloaded and the choice is made among those.
    if (families.empty()) {
        families = installSymbolsFont(on);
    }
    auto family = NerdFonts::preferredFamily(families, on.icons.loadState().font);
    if (!family) {
        throw IconsError("no Nerd Font found after installing one; ask fc-list to check it");
    }
    // The name is checked here, before the callers put it into a settings file.
    checkFamilyName(*family);
    return *family;
}

// Alacritty draws with one family: the Nerd Font build of its own, installed when missing.
std::string alacrittyNerdFamily(const TurningOn& on, const std::string& current) {
    std::vector<std::string> families = on.families;
    // An installed build settles it before the helper is asked for, so this case needs neither the
    // helper nor the release list.
    if (auto build = NerdFonts::nerdFamily(current, families)) {
        return *build;
    }
    const auto& runner = on.icons.requireHelper();
    const auto release = runner.list(false);
    std::vector<std::string> names;
    for (const auto& font : release.fonts) {
        names.push_back(font.name);
    }
    // A generic name (Alacritty's own default is "monospace") stands for the font it
    // resolves to here, whose Nerd Font build keeps the terminal's look.
    std::string wanted = current;
    if (current == "monospace" || current == "mono") {
        if (auto font = platform::FontManager::fontForFamily(current)) {
            wanted = font->family();
            // The first lookup used the generic name, so the resolved one needs its own: if
            // "monospace" resolves to DejaVu Sans Mono and a Nerd Font build of that is installed,
            // nothing has to be downloaded.
            if (auto build = NerdFonts::nerdFamily(wanted, families)) {
                return *build;
            }
        }
    }
    auto archive = NerdFonts::releaseFont(wanted, names);
    if (!archive) {
        // When the release has no match for the wanted font, an installed monospaced Nerd Font is
        // taken instead; the error is left for when there is none.
        if (auto text = NerdFonts::firstMonoFamily(families)) {
            return *text;
        }
        throw IconsError("no Nerd Font is made from " + wanted +
                         "; install one (quillfen icons fonts lists them) or name one in Alacritty's font.normal.family");
    }
    auto installed = runner.install(*archive, on.progress);
    auto added = NerdFonts::families(std::vector<fs::path>(installed.files.begin(), installed.files.end()));
    on.outcome.lines.push_back("installed " + *archive + " Nerd Font");
    // Searches the newly installed families, as the copy made at the start doesn't hold them. The
    // build of the wanted font comes first, then the first monospaced family of the archive.
    if (auto build = NerdFonts::nerdFamily(wanted, added)) {
        return *build;
    }
    if (auto text = NerdFonts::firstMonoFamily(added)) {
        return *text;
    }
    throw IconsError(*archive + " Nerd Font has no font a terminal can use");
}

// The family is found, installed if need be and checked before the setting is written, so a
// failure on the way leaves Alacritty's settings as they were.
void turnOnAlacritty(const TurningOn& on) {
    const auto config = on.icons.alacrittyConfig();
    const auto family = alacrittyNerdFamily(on, on.icons.alacrittyFamily(config));
    checkFamilyName(family);
    on.icons.applyAndRecord(family, {.store = Store::toml, .location = config.string(), .key = "font.normal.family"},
                            on.terminal, std::nullopt, ChangeKind::icons);
    on.outcome.lines.push_back("Alacritty: draws with " + family + " now");
}

// Hyper and the editors keep a font list: the icon family goes in before the generic ones.
void addToFontList(const TurningOn& on, const std::string& family, const SettingPlace& place,
                   std::vector<std::string> list) {
    // Fonts in a list are tried in order. {"Menlo", "monospace"} becomes {"Menlo", family,
    // "monospace"}: Menlo still draws the text, and the icons are looked up in family before the
    // generic font gets its turn.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertionPosition(list)), family);
    on.icons.applyAndRecord(formatFontList(list), place, on.terminal, family, ChangeKind::icons);
    on.outcome.lines.push_back(on.terminal.name + ": icons from " + family + " now");
}

void turnOnHyper(const TurningOn& on) {
    const auto family = iconFamily(on);
    auto config = on.icons.hyperConfig();
    // hyperFinding already asked for this file, so this covers one that went away since the
    // report.
    if (!config) {
        throw IconsError("open Hyper once first");
    }
    const SettingPlace place{.store = Store::hyper, .location = config->string(), .key = "fontFamily"};
    addToFontList(on, family, place, parseFontList(textOf(on.icons.value(place)).value_or("")));
}

void turnOnTabby(const TurningOn& on) {
    const auto family = iconFamily(on);
    auto config = on.icons.tabbyConfig();
    if (!config) {
        throw IconsError("open Tabby once first");
    }
    // The family is the whole value of fallbackFont, not an entry in a list, so no separate list
    // entry is passed to applyAndRecord. The main font setting isn't written here.
    on.icons.applyAndRecord(family, {.store = Store::tabby, .location = config->string(), .key = "fallbackFont"},
                            on.terminal, std::nullopt, ChangeKind::icons);
    on.outcome.lines.push_back("Tabby: icons from " + family + " now");
}

void turnOnEditor(const TurningOn& on, const kind::Editor& editor) {
    const auto family = iconFamily(on);
    const auto settings = on.icons.editorSettings(editor.folder);
    // The list is read through the same settings path that is written, so the user's own families
    // are carried over into the new value.
    addToFontList(on, family,
                  {.store = Store::jsonc, .location = settings.string(), .key = "terminal.integrated.fontFamily"},
                  on.icons.editorFontList(settings));
}

} // namespace

TerminalIcons::Outcome TerminalIcons::turnOn(const IconTerminal& terminal, const std::vector<std::string>& families,
                                             const FontHelper::Progress& progress) const {
    State state = loadState();
    // The off mark has to be erased and saved first, because report loads the state afresh and
    // would answer turnedOff while the mark stands. If the fonts were fine all along, as with a
    // built-in terminal, erasing the mark is the whole job.
    if (state.off.erase(terminal.id) > 0) {
        saveState(state);
        if (report(terminal, families).status == Status::ready) {
            return {.lines = {terminal.name + ": icons again"}};
        }
    }
    const Report now = report(terminal, families);
    // Nothing is installed or written for a terminal that is ready or unavailable; the reason
    // comes back as an ordinary line, not as an exception.
    if (now.status != Status::canTurnOn) {
        return {.lines = {now.status == Status::ready ? terminal.name + " shows icons already"
                                                      : terminal.name + ": " + now.detail}};
    }
    // Tabby writes its settings back when it quits.
    if (std::holds_alternative<kind::Tabby>(terminal.kind) && isRunning && isRunning(terminal)) {
        // Thrown before a font is installed or a font setting is written, so the user can quit the
        // terminal and simply try again.
        throw IconsError("quit " + terminal.name + " first: it writes its settings back when it quits");
    }
    Outcome outcome;
    const TurningOn on{
        .icons = *this, .terminal = terminal, .families = families, .progress = progress, .outcome = outcome};
    // The built-in case is empty because its report is ready, which has already returned above.
    std::visit(platform::Overloaded{
                   [&](const kind::BuiltIn&) {},
                   [&](const kind::Alacritty&) { turnOnAlacritty(on); },
                   [&](const kind::Hyper&) { turnOnHyper(on); },
                   [&](const kind::Tabby&) { turnOnTabby(on); },
                   [&](const kind::Editor& editor) { turnOnEditor(on, editor); },
               },
               terminal.kind);
    return outcome;
}

TerminalIcons::Outcome TerminalIcons::turnOnAll(const std::vector<IconTerminal>& terminals,
                                                const FontHelper::Progress& progress) const {
    Outcome outcome;
    for (const auto& terminal : terminals) {
        // Asked again for each terminal, since the turn before may have installed a font. With a
        // list taken once before the loop, a second terminal would still see no Nerd Font and
        // install the symbols font again.
        const auto families = installedFonts ? installedFonts() : std::vector<std::string>{};
        // This also passes over terminals the user turned off, so turning on everywhere doesn't
        // undo that choice; turnOn for the single terminal does.
        if (report(terminal, families).status != Status::canTurnOn) {
            continue;
        }
        // A failure becomes a line of the outcome, and the remaining terminals still get their
        // turn.
        try {
            auto one = turnOn(terminal, families, progress);
            outcome.lines.insert(outcome.lines.end(), one.lines.begin(), one.lines.end());
            outcome.promptChanged = outcome.promptChanged || one.promptChanged;
        } catch (const std::exception& error) {
            outcome.lines.push_back(terminal.name + ": " + description(error));
        }
    }
    if (outcome.lines.empty()) {
        outcome.lines.push_back("nothing to turn on");
    }
    return outcome;
}

// ---- turning icons off ----

std::vector<std::string> TerminalIcons::turnOff(const IconTerminal& terminal,
                                                const std::vector<std::string>& families) const {
    auto lines = revert(terminal, ChangeKind::icons);
    // Not ready after the revert means that the standard symbols are back, or that an off mark was
    // there already, so no new mark is needed.
    if (report(terminal, families).status != Status::ready) {
        if (lines.empty()) {
            lines.push_back(terminal.name + " shows standard symbols already");
        }
        return lines;
    }
    // Still ready means that the icons come from the user's own font or are built in, so a saved
    // mark is what turns them off. The state is loaded after revert, so that saving it can't bring
    // back an older copy.
    State state = loadState();
    state.off.insert(terminal.id);
    saveState(state);
    lines.push_back(terminal.name + ": standard symbols from now on");
    return lines;
}

// TerminalIcons adds no fields of its own, so filling its OtherSettings base is all it takes to
// build one.
TerminalIcons TerminalIcons::system(platform::UserPaths paths) { return {OtherSettings::system(std::move(paths))}; }

} // namespace quillfen::icons
