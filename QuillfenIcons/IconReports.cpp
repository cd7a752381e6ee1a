// Reports per terminal, and turning icons on and off.
#include "QuillfenIcons/IconsError.hpp"
#include "QuillfenIcons/NerdFonts.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenIcons/TextConfig.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenPrompt/ThemeValues.hpp"
#include "QuillfenShellScripts/IconTerminals.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Overloaded.hpp"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include <algorithm>

namespace quillfen::icons {

namespace fs = std::filesystem;
using nlohmann::json;
using Store = SettingPlace::Store;

namespace {

// The fallback is wording for a sentence, not a family name to write into settings. With no family
// picked, a report reads "Turning on adds Symbols Nerd Font Mono (installed first) for them."
std::string iconFamilyText(const std::optional<std::string>& family) {
    return family.value_or("Symbols Nerd Font Mono (installed first)");
}

// Walks the terminal's own list, so the entry that stands first there is the one named in the
// report, whatever order the installed families have. An empty list gives nullopt.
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

// Trailing blanks are skipped before the word is looked for. For "Menlo 12" the end is 7 and the
// last blank is 5, so two characters from 6 give "12". Text without a blank comes back whole, and
// empty or blank text gives "".
std::string lastWord(const std::string& text) {
    auto end = text.find_last_not_of(' ');
    if (end == std::string::npos) {
        return "";
    }
    auto start = text.find_last_of(' ', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Folds four cases into one nullopt: no profile, no such key, a value of another JSON type, so
// callers can chain value_or without a type error from get.
std::optional<std::string> stringEntry(const std::optional<json>& profile, const char* key) {
    if (profile && profile->contains(key) && (*profile)[key].is_string()) {
        return (*profile)[key].get<std::string>();
    }
    return std::nullopt;
}

} // namespace

// Gathers the private-use code points U+E000 to U+F8FF from the zsh and bash prompt files, each
// one once, in order of first appearance. Code points above U+F8FF are left out, so an empty
// result doesn't mean that the prompt has no symbols at all.
std::vector<char32_t> TerminalIcons::promptGlyphs() const {
    std::vector<char32_t> glyphs;
    for (const auto& installer : {shell::ShellInstaller::zsh(paths), shell::ShellInstaller::bash(paths)}) {
        auto text = shell::UserFile(installer.promptFile()).text();
        // A prompt file that gives no text adds nothing, and the other shell's file still counts.
        if (!text) {
            continue;
        }
        const auto length = static_cast<int32_t>(text->size());
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            // U8_NEXT moves i past the character it reads, which is why the loop header has no
            // increment. Ill-formed bytes give a negative c, and the range test below drops them.
            U8_NEXT(text->data(), i, length, c);
            if (c >= 0xE000 && c <= 0xF8FF && std::find(glyphs.begin(), glyphs.end(), char32_t(c)) == glyphs.end()) {
                glyphs.push_back(char32_t(c));
            }
        }
    }
    return glyphs;
}

// Works out the state afresh from the stored state, the terminal's settings and the given
// families, and writes nothing. turnOn, turnOff and turnOnAll decide by its status, so a changed
// condition here also changes what they do.
TerminalIcons::Report TerminalIcons::report(const IconTerminal& terminal,
                                            const std::vector<std::string>& families) const {
    const State state = loadState();
    auto listed = state.changes.find(terminal.id);
    // Only recorded icon changes count; those in fontChanges don't set this flag. An entry with an
    // empty list counts as unchanged.
    Report out{.terminal = terminal, .changedByQuillfen = listed != state.changes.end() && !listed->second.empty()};
    // Fills in the shared out and returns a copy, so terminal and changedByQuillfen, set above,
    // are part of each result.
    auto is = [&](Status status, std::string detail) {
        out.status = status;
        out.detail = std::move(detail);
        return out;
    };
    // The off mark wins over what the fonts could show. That is why turnOn has to remove the mark
    // and save before it asks for a report.
    if (state.off.contains(terminal.id)) {
        return is(Status::turnedOff, "Standard symbols: you turned icons off here");
    }
    const std::string familyToAdd = iconFamilyText(NerdFonts::preferredFamily(families, state.font));
    // isRunning may be unset, so it is tested before the call, and the hint is then empty. The
    // text starts with a blank because it is appended to a finished sentence.
    const std::string quitHint = isRunning && isRunning(terminal) ? " Quit " + terminal.name + " first." : "";
    return std::visit(
        platform::Overloaded{
            [&](const kind::TerminalApp&) {
                // A Nerd Font in the profile settles the matter before the prompt is looked at,
                // since the glyph limits below only concern Terminal drawing with another font.
                auto current = terminalProfileFontFamily();
                if (current && containsFamily(*current, families)) {
                    return is(Status::ready, "Icons: its font " + *current + " is a Nerd Font");
                }
                // This comes before the glyph checks and also keeps families.front() at the end of
                // this branch from being called on an empty list.
                if (families.empty()) {
                    return is(Status::canTurnOn, "Standard symbols: no Nerd Font on this computer. Turning on installs "
                                                 "the icons font (2.3 MB)");
                }
                // One glyph without a Material counterpart is enough to give up here: turning on
                // only swaps glyphs for their Material ones. The test must stand before the
                // customInUse test, or a switch would be offered that leaves that icon unshown.
                const auto glyphs = promptGlyphs();
                if (std::any_of(glyphs.begin(), glyphs.end(), [](char32_t c) { return !prompt::NerdGlyphs::hasMaterial(c); })) {
                    return is(Status::unavailable,
                              "Standard symbols: the prompt has an icon Terminal can't show; it needs a Nerd Font as "
                              "Terminal's font (turn on its terminal font with a Nerd Font chosen)");
                }
                // The switch is offered only for a custom design, because turnOn rewrites the
                // saved design and returns without a change when no custom one is in use.
                if (!glyphs.empty() && prompt::ThemeStore(paths).customInUse()) {
                    return is(Status::canTurnOn, "Standard symbols: Terminal shows Material icons only, and the "
                                                 "prompt has others. Turning on switches the prompt to the Material "
                                                 "icons that look the same");
                }
                if (!glyphs.empty()) {
                    return is(Status::unavailable,
                              "Standard symbols: the theme in use has icons that need a Nerd Font as Terminal's font");
                }
                // Reached only when promptGlyphs found nothing in its range and at least one Nerd
                // Font family is installed.
                return is(Status::ready, "Icons: Material icons from " + families.front());
            },
            [&](const kind::BuiltIn&) { return is(Status::ready, "Icons: built into " + terminal.name); },
            [&](const kind::ITerm2&) {
                auto profile = iTerm2Profile(std::nullopt);
                if (!profile) {
                    return is(Status::unavailable, "Standard symbols: open iTerm2 once, then come back");
                }
                // Holds the fonts the profile really draws with, the normal one first, so that one
                // is named if both have icons.
                std::vector<std::string> own;
                if (auto normal = stringEntry(profile, "Normal Font")) {
                    if (auto family = iTerm2Family(*normal)) {
                        own.push_back(*family);
                    }
                }
                // The second font counts only when its switch is the JSON value true. A font that
                // is set but switched off gives no icons, and a missing key reads as off.
                if (profile->contains("Use Non-ASCII Font") && (*profile)["Use Non-ASCII Font"] == json(true)) {
                    if (auto other = stringEntry(profile, "Non Ascii Font")) {
                        if (auto family = iTerm2Family(*other)) {
                            own.push_back(*family);
                        }
                    }
                }
                if (auto nerd = firstNerdFont(own, families)) {
                    return is(Status::ready, "Icons: from " + *nerd);
                }
                return is(Status::canTurnOn, "Standard symbols: its font has no icons. Turning on adds " +
                                                 familyToAdd + " for them." + quitHint);
            },
            [&](const kind::Alacritty&) {
                std::string family;
                // Finding the config, asking the helper and reading its answer can each throw. The
                // error's text then becomes the detail, so one unreadable config doesn't stop the
                // reports of other terminals.
                try {
                    const auto config = alacrittyConfig();
                    if (!helper) {
                        return is(Status::unavailable, std::string("Standard symbols: ") + missingHelper);
                    }
                    auto answer = helper->tomlGet(config, "font.normal.family");
                    // With no family set, or a value that isn't text, Menlo is taken as the
                    // current font. turnOn uses the same default and must stay in step, or the
                    // report would name another font than the one replaced.
                    family = textOf(answer ? settingValue(*answer) : std::nullopt).value_or("Menlo");
                } catch (const std::exception& error) {
                    return is(Status::unavailable, "Standard symbols: " + description(error));
                }
                if (containsFamily(family, families)) {
                    return is(Status::ready, "Icons: its font " + family + " is a Nerd Font");
                }
                // Alacritty's one family is replaced rather than extended, so the text names a
                // Nerd Font build of the current font and not the symbols font. alacrittyFamily
                // begins with this same lookup.
                const auto build = NerdFonts::nerdFamily(family, families)
                                       .value_or("the Nerd Font build of " + family + " (installed first)");
                return is(Status::canTurnOn,
                          "Standard symbols: its font " + family + " has no icons. Turning on sets it to " + build);
            },
            [&](const kind::Hyper&) {
                auto config = hyperConfig();
                if (!config) {
                    return is(Status::unavailable, "Standard symbols: open Hyper once, then come back");
                }
                // Stays empty when the file can't be read, fontFamily isn't found or unescaping
                // throws. These cases share the one answer below, so the catch has nothing to do.
                std::optional<std::string> value;
                try {
                    const auto text = readConfigText(*config);
                    // The match gives begin and end offsets while substr wants a length, hence the
                    // subtraction: content from 20 to 32 is 12 characters. Escapes are resolved
                    // before the list is parsed.
                    if (auto found = HyperConfig::match("fontFamily", text)) {
                        value = HyperConfig::unescape(std::string_view(text).substr(
                            found->contentBegin, found->contentEnd - found->contentBegin));
                    }
                } catch (const std::exception&) {
                }
                if (!value) {
                    return is(Status::unavailable,
                              "Standard symbols: Hyper's settings name no font; set one in Hyper, then come back");
                }
                if (auto nerd = firstNerdFont(parseFontList(*value), families)) {
                    return is(Status::ready, "Icons: from " + *nerd + " in its font list");
                }
                return is(Status::canTurnOn,
                          "Standard symbols: its font list has no icons. Turning on adds " + familyToAdd + " to it");
            },
            [&](const kind::Tabby&) {
                auto config = tabbyConfig();
                if (!config) {
                    return is(Status::unavailable, "Standard symbols: open Tabby once, then come back");
                }
                std::vector<std::string> fonts;
                // The try stands inside the loop so that a failure on one key doesn't lose the
                // other. "font" comes first and is therefore the one named when both have icons.
                for (const char* key : {"font", "fallbackFont"}) {
                    try {
                        if (auto font = TabbyConfig::value(key, readConfigText(*config))) {
                            fonts.push_back(*font);
                        }
                    } catch (const std::exception&) {
                    }
                }
                if (auto nerd = firstNerdFont(fonts, families)) {
                    return is(Status::ready, "Icons: from " + *nerd);
                }
                return is(Status::canTurnOn, "Standard symbols: its fonts have no icons. Turning on adds " +
                                                 familyToAdd + " for them." + quitHint);
            },
            [&](const kind::Editor& editor) {
                std::vector<std::string> list;
                try {
                    list = editorFontList(editorSettings(editor.folder));
                } catch (const std::exception& error) {
                    return is(Status::unavailable, "Standard symbols: " + description(error));
                }
                // Both results are ready; the recorded changes only choose the wording, between a
                // font that was added here and one that was there before.
                if (auto nerd = firstNerdFont(list, families)) {
                    return out.changedByQuillfen
                               ? is(Status::ready, "Icons: Quillfen added " + *nerd + " to its terminal font")
                               : is(Status::ready, "Icons: from " + *nerd + " in its terminal font");
                }
                return is(Status::canTurnOn, "Standard symbols: its terminal font has no icons. Turning on adds " +
                                                 familyToAdd + " to it");
            },
        },
        terminal.kind);
}

fs::path TerminalIcons::iconTerminalsFile() const {
    return shell::ShellInstaller::zsh(paths).iconTerminalsFile();
}

// Passes on the lines of the ready terminals only, so one that is turned off or not ready is
// missing from the set. The set sorts the lines and drops duplicates, which keeps the output the
// same whatever the order of the reports.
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

std::vector<std::string> TerminalIcons::installSymbolsFont(std::vector<std::string>& lines,
                                                           const FontHelper::Progress& progress) const {
    const auto& runner = requireHelper();
    // A failed install that throws leaves lines as it was, since the message is added only
    // afterwards.
    auto installed = runner.install(std::string(FontHelper::symbolsOnlyFont), progress);
    lines.push_back("installed Symbols Nerd Font");
    // Reads the names from the files just installed, so the result holds the new families only and
    // not those the computer already had.
    return NerdFonts::families(std::vector<fs::path>(installed.files.begin(), installed.files.end()));
}

// Callers dereference the result at once: a missing family throws here instead of coming back as
// nullopt. The list is taken by value, so an install changes the local copy and not the caller's.
std::optional<std::string> TerminalIcons::iconFamily(std::vector<std::string> families,
                                                     std::vector<std::string>& lines,
                                                     const FontHelper::Progress& progress) const {
    if (families.empty()) {
        families = installSymbolsFont(lines, progress);
    }
    auto family = NerdFonts::preferredFamily(families, loadState().font);
    if (!family) {
        throw IconsError("no Nerd Font found after installing one; ask fc-list to check it");
    }
    // Runs before the name is handed to callers that write it into settings. Its result isn't
    // used, so it can only reject a name by throwing.
    checkFamilyName(*family);
    return family;
}

// Picks a full text font, since Alacritty's setting names one family for letters and icons alike.
// It tries an installed build of the current font, then a build from the release, then an
// installed monospaced family, and last the Meslo archive. Only the second and last ways download
// something.
std::string TerminalIcons::alacrittyFamily(const std::string& current, std::vector<std::string>& families,
                                           std::vector<std::string>& lines,
                                           const FontHelper::Progress& progress) const {
    if (auto build = NerdFonts::nerdFamily(current, families)) {
        return *build;
    }
    const auto& runner = requireHelper();
    const auto release = runner.list(false);
    std::vector<std::string> names;
    for (const auto& font : release.fonts) {
        names.push_back(font.name);
    }
    std::string wanted = current;
    auto archive = NerdFonts::releaseFont(current, names);
    if (!archive) {
        // With no release build of the current font, a suitable family that is already installed
        // is preferred to a download.
        if (auto text = NerdFonts::firstMonoFamily(families)) {
            return *text;
        }
        archive = "Meslo";
        // Meslo is derived from Menlo, so the lookup after the install has to ask for Menlo; the
        // original font name has no build in this archive.
        wanted = "Menlo";
    }
    auto installed = runner.install(*archive, progress);
    auto added = NerdFonts::families(std::vector<fs::path>(installed.files.begin(), installed.files.end()));
    for (const auto& family : added) {
        // The caller's list grows by the new families without duplicates, so it stays usable as
        // the list of installed ones.
        if (std::find(families.begin(), families.end(), family) == families.end()) {
            families.push_back(family);
        }
    }
    lines.push_back("installed " + *archive + " Nerd Font");
    // Searches only what was just installed, so an older family can't be picked in place of the
    // one the message names.
    if (auto build = NerdFonts::nerdFamily(wanted, added)) {
        return *build;
    }
    // If the archive has no build that matches the wanted name, its first monospaced family will
    // do. Only an archive with neither ends in the error.
    if (auto text = NerdFonts::firstMonoFamily(added)) {
        return *text;
    }
    throw IconsError(*archive + " Nerd Font has no font a terminal can use");
}

// Goes from the off mark to a report, then to the running check, and only then to fonts and
// settings. Each later step relies on the earlier ones: the branches below assume that the status
// was canTurnOn.
TerminalIcons::Outcome TerminalIcons::turnOn(const IconTerminal& terminal, const std::vector<std::string>& families,
                                             const FontHelper::Progress& progress) const {
    Outcome outcome;
    State state = loadState();
    // erase returns how many entries it removed, so the state is saved only when the mark was
    // there. Saving comes first because report loads the state again. If icons show now, the mark
    // was all that stood in the way.
    if (state.off.erase(terminal.id) > 0) {
        saveState(state);
        if (report(terminal, families).status == Status::ready) {
            return {.lines = {terminal.name + ": icons again"}};
        }
    }
    const Report now = report(terminal, families);
    // Makes a repeated call harmless: a terminal that is ready already gets a message and no
    // second entry in its font list.
    if (now.status != Status::canTurnOn) {
        return {.lines = {now.status == Status::ready ? terminal.name + " shows icons already"
                                                      : terminal.name + ": " + now.detail}};
    }
    // Terminal isn't in this list, because its branch changes the prompt's design and not
    // Terminal's own settings. revert adds it for font changes.
    const bool writesBack = std::holds_alternative<kind::ITerm2>(terminal.kind) ||
                            std::holds_alternative<kind::Tabby>(terminal.kind);
    // Checked before a font is installed or a setting written, so a refusal leaves both alone. An
    // off mark removed above stays removed.
    if (writesBack && isRunning && isRunning(terminal)) {
        throw IconsError("quit " + terminal.name + " first: it writes its settings back when it quits");
    }
    auto& lines = outcome.lines;
    std::visit(
        platform::Overloaded{
            [&](const kind::TerminalApp&) {
                if (families.empty()) {
                    // The report is asked again with the new families, because the caller's list
                    // is still empty. If it is ready, the prompt has no glyphs that need the
                    // switch below.
                    auto installed = installSymbolsFont(lines, progress);
                    if (report(terminal, installed).status == Status::ready) {
                        return;
                    }
                }
                const prompt::ThemeStore themes(paths);
                auto design = themes.loadDesign();
                if (!design || !themes.customInUse()) {
                    return;
                }
                themes.saveDesign(design->withMaterialGlyphs(), false);
                lines.push_back("Terminal: the prompt uses Material icons now, which Terminal shows with its own font");
                // Tells the caller that the prompt design was rewritten, which the other branches
                // don't do.
                outcome.promptChanged = true;
            },
            [&](const kind::BuiltIn&) {},
            [&](const kind::ITerm2&) {
                const auto family = *iconFamily(families, lines, progress);
                auto profile = iTerm2Profile(std::nullopt);
                auto guid = stringEntry(profile, "Guid");
                if (!guid) {
                    throw IconsError("open iTerm2 once first");
                }
                // iTerm2 stores the font as name and size in one string. "Menlo-Regular 13" gives
                // "13", so the icons match the text; without a normal font the size is 12.
                std::string size = lastWord(stringEntry(profile, "Normal Font").value_or(""));
                if (size.empty()) {
                    size = "12";
                }
                // Only the non-ASCII font is set and the normal font stays as chosen. The font is
                // written before the switch that puts it to use, as two recorded changes that
                // revert undoes from the last one.
                const SettingPlace font{.store = Store::iterm2Profile, .location = *guid, .key = "Non Ascii Font"};
                applyAndRecord(NerdFonts::postScriptName(family) + " " + size, font, terminal, std::nullopt,
                               ChangeKind::icons);
                const SettingPlace use{.store = Store::iterm2Profile, .location = *guid, .key = "Use Non-ASCII Font"};
                applyAndRecord(true, use, terminal, std::nullopt, ChangeKind::icons);
                lines.push_back("iTerm2: icons from " + family + " now");
            },
            [&](const kind::Alacritty&) {
                const auto config = alacrittyConfig();
                const auto& runner = requireHelper();
                auto answer = runner.tomlGet(config, "font.normal.family");
                const auto current = textOf(answer ? settingValue(*answer) : std::nullopt).value_or("Menlo");
                // alacrittyFamily appends to the list it is given, and families is const, so it
                // works on a copy.
                auto all = families;
                const auto family = alacrittyFamily(current, all, lines, progress);
                checkFamilyName(family);
                // No added family is recorded since the whole value is replaced. If the setting is
                // changed later, revert has no part to take out and leaves it alone.
                applyAndRecord(family, {.store = Store::toml, .location = config.string(), .key = "font.normal.family"},
                               terminal, std::nullopt, ChangeKind::icons);
                lines.push_back("Alacritty: draws with " + family + " now");
            },
            [&](const kind::Hyper&) {
                const auto family = *iconFamily(families, lines, progress);
                auto config = hyperConfig();
                if (!config) {
                    throw IconsError("open Hyper once first");
                }
                const auto text = readConfigText(*config);
                std::string value;
                if (auto found = HyperConfig::match("fontFamily", text)) {
                    value = HyperConfig::unescape(
                        std::string_view(text).substr(found->contentBegin, found->contentEnd - found->contentBegin));
                }
                auto list = parseFontList(value);
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertionPosition(list)), family);
                // The family is recorded with the change, so revert can take out just that entry
                // if the list was edited in the meantime.
                applyAndRecord(formatFontList(list),
                               {.store = Store::hyper, .location = config->string(), .key = "fontFamily"}, terminal,
                               family, ChangeKind::icons);
                lines.push_back("Hyper: icons from " + family + " now");
            },
            [&](const kind::Tabby&) {
                const auto family = *iconFamily(families, lines, progress);
                auto config = tabbyConfig();
                if (!config) {
                    throw IconsError("open Tabby once first");
                }
                // Writes the fallback font and leaves "font" as it is, so letters keep their look.
                applyAndRecord(family, {.store = Store::tabby, .location = config->string(), .key = "fallbackFont"},
                               terminal, std::nullopt, ChangeKind::icons);
                lines.push_back("Tabby: icons from " + family + " now");
            },
            [&](const kind::Editor& editor) {
                const auto family = *iconFamily(families, lines, progress);
                const auto settings = editorSettings(editor.folder);
                auto list = editorFontList(settings);
                // The family joins the existing list at the place insertionPosition gives; the
                // other entries keep their order.
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertionPosition(list)), family);
                applyAndRecord(formatFontList(list),
                               {.store = Store::jsonc,
                                .location = settings.string(),
                                .key = "terminal.integrated.fontFamily"},
                               terminal, family, ChangeKind::icons);
                lines.push_back(terminal.name + ": icons from " + family + " now");
            },
        },
        terminal.kind);
    return outcome;
}

TerminalIcons::Outcome TerminalIcons::turnOnAll(const std::vector<IconTerminal>& terminals,
                                                const FontHelper::Progress& progress) const {
    Outcome outcome;
    for (const auto& terminal : terminals) {
        // Asked again for each terminal, so a font installed for one is seen by the next and
        // needn't be downloaded twice.
        const auto families = installedFonts ? installedFonts() : std::vector<std::string>{};
        // Terminals with an off mark report turnedOff and are passed over here, so turning on
        // everything doesn't override that choice.
        if (report(terminal, families).status != Status::canTurnOn) {
            continue;
        }
        // A failure becomes a line for that terminal, and the loop goes on with the rest.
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

std::vector<std::string> TerminalIcons::revert(const IconTerminal& terminal, ChangeKind kind) const {
    // Icon and font changes are kept in separate maps, and one call handles one kind. An empty
    // result means nothing was recorded.
    const bool font = kind == ChangeKind::font;
    const State state = loadState();
    const auto& map = font ? state.fontChanges : state.changes;
    auto listed = map.find(terminal.id);
    if (listed == map.end() || listed->second.empty()) {
        return {};
    }
    // Terminal counts only for font changes, the kind that touches its own settings. The check
    // stands before the first apply, so a running terminal never ends up half reverted.
    const bool writesBack = std::holds_alternative<kind::ITerm2>(terminal.kind) ||
                            std::holds_alternative<kind::Tabby>(terminal.kind) ||
                            (font && std::holds_alternative<kind::TerminalApp>(terminal.kind));
    if (writesBack && isRunning && isRunning(terminal)) {
        throw IconsError("quit " + terminal.name + " first: it writes its settings back when it quits");
    }
    const std::string label = font ? "its font" : "its icons";
    std::vector<std::string> lines;
    // Several changes can give the same message: the two iTerm2 settings yield "its icons as
    // before" once.
    auto add = [&](std::string line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
            lines.push_back(std::move(line));
        }
    };
    // Newest first matters when one place was written twice. After A to B and B to C, the value C
    // matches the last change and becomes B, which matches the first and becomes A. From the other
    // end, C would not match B and the first change would be skipped.
    for (auto change = listed->second.rbegin(); change != listed->second.rend(); ++change) {
        const auto now = value(change->place);
        // The old value is put back only if the setting still holds exactly what was written;
        // otherwise later edits would be lost.
        if (now == change->wrote) {
            apply(change->previous, change->place);
            add(terminal.name + ": " + label + " as before");
        } else if (auto text = textOf(now); change->addedFamily && text) {
            // The setting was edited since, so only the added family goes. If "Fira Code" was
            // added to the list later, it stays.
            auto list = parseFontList(*text);
            std::erase_if(list, [&](const std::string& f) { return equalFamilies(f, *change->addedFamily); });
            // A list with nothing left is not written; the value from before the change takes its
            // place.
            apply(list.empty() ? change->previous : std::optional<SettingValue>(formatFontList(list)), change->place);
            add(terminal.name + ": " + *change->addedFamily + " taken out");
        } else {
            add(terminal.name + ": " + label + " changed since, so left as it is");
        }
    }
    // The entry goes even when some settings were left as they are, so a second call finds nothing
    // to do. An error thrown in the loop skips this and keeps the record for another try.
    State after = loadState();
    (font ? after.fontChanges : after.changes).erase(terminal.id);
    saveState(after);
    return lines;
}

// Undoes recorded changes first and marks the terminal as off only if it still shows icons, as
// with built-in ones or a Nerd Font the user chose.
std::vector<std::string> TerminalIcons::turnOff(const IconTerminal& terminal,
                                                const std::vector<std::string>& families) const {
    auto lines = revert(terminal, ChangeKind::icons);
    if (report(terminal, families).status != Status::ready) {
        if (lines.empty()) {
            lines.push_back(terminal.name + " shows standard symbols already");
        }
        return lines;
    }
    // Loaded after revert, which saves its own state. A copy from before it would bring the erased
    // changes back.
    State state = loadState();
    state.off.insert(terminal.id);
    saveState(state);
    lines.push_back(terminal.name + ": standard symbols from now on");
    return lines;
}

// Undoes both kinds of change, icons before font, and leaves the off mark alone.
std::vector<std::string> TerminalIcons::putBack(const IconTerminal& terminal) const {
    auto lines = revert(terminal, ChangeKind::icons);
    auto font = revert(terminal, ChangeKind::font);
    lines.insert(lines.end(), font.begin(), font.end());
    return lines;
}

// Unlike the check in turnOn, this includes Terminal whatever the kind of change. Without an
// isRunning callback the answer is false.
bool TerminalIcons::needsQuit(const IconTerminal& terminal) const {
    const bool writesBack = std::holds_alternative<kind::TerminalApp>(terminal.kind) ||
                            std::holds_alternative<kind::ITerm2>(terminal.kind) ||
                            std::holds_alternative<kind::Tabby>(terminal.kind);
    return writesBack && isRunning && isRunning(terminal);
}

} // namespace quillfen::icons
