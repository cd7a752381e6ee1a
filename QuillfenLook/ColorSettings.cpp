/*
 * Builds the settings entries for the colors shown in terminals and for the editable custom
 * scheme, and applies changes to the scheme in use. Entries under colors.* work on a
 * ColorSelection: a setter copies the stored one, edits the copy and passes both to applyColors.
 * Entries under colors.custom.* work on a ColorScheme through small Field objects with get, set
 * and sometimes reset, which fieldEntry turns into settings. State lives on disk behind
 * ColorStore, which is opened anew for each operation. The two groups meet in customSchemeToEdit,
 * which decides what a custom scheme starts from.
 */
#include "QuillfenLook/ColorSettings.hpp"

#include <algorithm>

#include "QuillfenColors/ColorActions.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/NativeColors.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::look::ColorSettings {

using settings::Action;
using settings::ActionResult;
using settings::CatalogSources;
using settings::Field;
using settings::FieldKind;
using color::RGB;
using settings::Setting;
using settings::SettingInfo;
using settings::SettingValueInfo;
using settings::SettingsCatalog;
using settings::SettingsContext;
using settings::actionEntry;
using settings::ValueError;
using settings::changeSelection;
using settings::formatRGBColorOrNone;
using settings::lowerCased;
using settings::onOffValues;
using settings::parseBool;
using settings::parseRGBColor;
using settings::parseRGBColorOrNone;
using settings::selectionValue;
using settings::terminalColorNames;

namespace {

using colors::ColorScheme;
using colors::ColorSelection;
using colors::ColorStore;

constexpr std::string_view needsColors = "Needs colors in use (colors.scheme).";
constexpr std::string_view customDetails =
    "Edits the scheme made in Settings (before there is one: a copy of the scheme in use, else of One Dark).";

// Built once on first use and returned by reference, so callers must copy it if they want to
// change it. Inside this unnamed namespace it hides the settings function of the same name.
const std::vector<SettingValueInfo>& onOffValues() {
    static const std::vector<SettingValueInfo> values = {{"on", "Turned on"}, {"off", "Turned off"}};
    return values;
}

std::string onOff(bool on) { return on ? "on" : "off"; }

// An empty result means that no colors are in use, which the getters show as "off" or "none". It
// reads the store at each call, so changes made between two calls are seen.
std::optional<ColorSelection> readSelection(const SettingsContext& context) {
    return ColorStore(context.paths).readSelection();
}

// An entry that needs a selection: get falls back to the default text, set refuses.
Action selectionAction(std::string fallback, std::function<std::string(const ColorSelection&)> get,
                       std::function<void(ColorSelection&, std::string_view, const SettingsContext&)> change) {
    // The returned closures hold copies of fallback, get and change, because the entry outlives
    // this call. In contrast, the inner lambdas capture by reference and must run before the
    // surrounding get or set returns.
    return Action{
        .get = [fallback, get](const SettingsContext& context) {
            return selectionValue<ColorSelection>([&] { return readSelection(context); }, get, fallback);
        },
        .set = [change](const SettingsContext& context, std::string_view text) {
            return changeSelection<ColorSelection, ActionResult>(
                [&] { return readSelection(context); },
                [&](const ColorSelection& previous) {
                    // The edit is made on a copy: if change throws on bad text, previous is
                    // untouched and applyColors is not reached. applyColors needs both versions,
                    // so do not edit previous in place.
                    ColorSelection next = previous;
                    change(next, text, context);
                    return colors::applyColors(next, previous, context);
                },
                SettingsCatalog::noColorsMessage);
        },
    };
}

// Shared by the on/off entries. The default "off" has to agree with the fallback given to
// selectionAction, or the value shown without a selection would differ from the documented
// default.
SettingInfo onOffInfo(std::string key, std::string summary, std::string details) {
    return {.key = std::move(key),
            .summary = std::move(summary),
            .details = std::move(details),
            .valueSyntax = "on|off",
            .values = onOffValues(),
            .defaultValue = "off"};
}

// Fills in what most scheme colors have in common: the #rrggbb syntax, no listed values, the
// shared details and no default. Callers with "none" or "default" as a value override these by
// position, so keep the parameter order.
Setting customField(std::string key, std::string summary, Field<ColorScheme> field,
                    std::string valueSyntax = "#rrggbb", std::vector<SettingValueInfo> values = {},
                    std::optional<std::string> details = std::string(customDetails),
                    std::optional<std::string> defaultValue = std::nullopt) {
    return settings::fieldEntry(FieldKind::customScheme, std::move(key), std::move(summary), std::move(details),
                                std::move(valueSyntax), std::move(values), std::move(defaultValue), std::move(field));
}

// A colour of the scheme: parsed first, written only when it parses.
template <class Member>
Field<ColorScheme> colorField(Member member) {
    // The member pointer is captured by value and applied to whichever scheme is passed in, so the
    // field holds no reference to a scheme. The empty reset means that this field offers no way
    // back to a default of its own.
    return {.get = [member](const ColorScheme& scheme) { return (scheme.*member).hex(); },
            .set = [member](ColorScheme& scheme, std::string_view text,
                            const SettingsContext&) { scheme.*member = parseRGBColor(text); },
            .reset = {}};
}

// Same pattern for colors a scheme may leave out: the text "none" stands for an absent value in
// both directions, so a value read here can be written back.
template <class Member>
Field<ColorScheme> optionalColorField(Member member) {
    return {.get = [member](const ColorScheme& scheme) { return formatRGBColorOrNone(scheme.*member); },
            .set = [member](ColorScheme& scheme, std::string_view text,
                            const SettingsContext&) { scheme.*member = parseRGBColorOrNone(text); },
            .reset = {}};
}

// Access to one of the 16 ANSI colors by position. A scheme with a shorter list reads as #000000
// at the missing places instead of running past the end. The index must stay below 16, because
// that is the size the list grows to on a write.
Field<ColorScheme> ansiField(size_t index) {
    return {.get = [index](const ColorScheme& scheme) {
                return index < scheme.ansi.size() ? scheme.ansi[index].hex() : std::string("#000000");
            },
            .set = [index](ColorScheme& scheme, std::string_view text, const SettingsContext&) {
                // Parse before the resize, so bad text throws without having grown the list.
                const RGB color = parseRGBColor(text);
                if (scheme.ansi.size() <= index) {
                    // Grows to the full 16 at once and not just to index + 1: setting color 9 in
                    // an empty list gives 16 entries, with the other 15 value-initialized.
                    scheme.ansi.resize(16);
                }
                scheme.ansi[index] = color;
            },
            .reset = {}};
}

// Gives the text form of a syntax color: an ANSI color by its name, a fixed color as hex. The
// index is clamped before the lookup, so 20 gives the name at 15 and -1 the name at 0, and a stray
// number in a scheme cannot read outside the list.
std::string syntaxText(const colors::SyntaxColor& color) {
    if (auto* ansi = std::get_if<colors::SyntaxColor::Ansi>(&color.value)) {
        return terminalColorNames()[size_t(std::clamp(ansi->index, 0, 15))];
    }
    return std::get<RGB>(color.value).hex();
}

// A role missing from the scheme's map is what "default" means, so the word is never stored:
// setting it erases the entry, exactly as reset does. Other text is lower-cased before parsing, so
// names and hex digits are accepted in either case.
Field<ColorScheme> syntaxField(colors::SyntaxRole role) {
    return {.get = [role](const ColorScheme& scheme) {
                auto found = scheme.syntax.find(role);
                return found == scheme.syntax.end() ? std::string("default") : syntaxText(found->second);
            },
            .set = [role](ColorScheme& scheme, std::string_view text, const SettingsContext&) {
                const std::string typed = lowerCased(text);
                if (typed == "default") {
                    scheme.syntax.erase(role);
                    return;
                }
                auto color = colors::SyntaxColor::parse(typed);
                if (!color) {
                    // The message describes the accepted forms, not what was wrong with the text.
                    // It is thrown before the map is written, so the role keeps its earlier color.
                    throw ValueError("an ANSI color name (black\u2026white, bright-<name>), #rrggbb or default");
                }
                scheme.syntax.insert_or_assign(role, *color);
            },
            .reset = [role](ColorScheme& scheme) { scheme.syntax.erase(role); }};
}

// The words are fitted into the sentence "The color of ... on the command line being typed", so
// they need to read as a noun phrase. Being a string_view, they must point at text that lives as
// long as the table, such as a literal.
struct RoleText {
    colors::SyntaxRole role;
    std::string_view words;
};

// customColorSettings makes one entry per row, in this order. A role without a row here gets no
// setting.
constexpr RoleText roleTexts[] = {
    {colors::SyntaxRole::command, "commands (programs, builtins, functions, aliases)"},
    {colors::SyntaxRole::keyword, "shell words like if, for and do"},
    {colors::SyntaxRole::string, "quoted text"},
    {colors::SyntaxRole::variable, "$name and $(\u2026) inside double quotes"},
    {colors::SyntaxRole::option, "options like -x and --long"},
    {colors::SyntaxRole::comment, "comments"},
    {colors::SyntaxRole::error, "a command that does not exist"},
    {colors::SyntaxRole::glob, "patterns like *.txt and history words like !!"},
    {colors::SyntaxRole::operator_, "; | && and redirections"},
    {colors::SyntaxRole::suggestion, "the suggested rest of the line (zsh-autosuggestions)"},
};

// Turns a name such as bright-black into "bright black" for use in a summary. The parameter is
// taken by value, so the caller's name keeps its hyphen for the key.
std::string spaced(std::string name) {
    std::replace(name.begin(), name.end(), '-', ' ');
    return name;
}

} // namespace

// Lists the store's schemes as selectable values. An entry without an item is still listed, by its
// id alone, so one such entry does not hide itself or the rest.
std::vector<SettingValueInfo> schemeValues(const platform::UserPaths& paths) {
    std::vector<SettingValueInfo> out;
    for (const auto& entry : ColorStore(paths).entries()) {
        if (entry.item) {
            out.push_back(SettingsCatalog::schemeValue(entry.id, entry.item->name,
                                                       entry.item->appearance == colors::ColorScheme::Appearance::dark));
        } else {
            out.push_back(SettingsCatalog::schemeValue(entry.id, std::nullopt, std::nullopt));
        }
    }
    return out;
}

// Whether this file exists is the test, here and in setColorScheme, for whether a custom scheme
// has been made yet.
std::filesystem::path customSchemeFile(const SettingsContext& context) {
    return ColorStore(context.paths).userDirectory() / (std::string(ColorStore::customSchemeID) + ".json");
}

// Picks the starting point in order: the saved custom scheme, then the scheme in use for the
// current appearance, then one-dark. copiedFrom is empty only in the first case, which is how a
// caller tells an edit from a fresh copy. It writes nothing; saving is up to the caller. A custom
// file that exists but fails to load throws and does not fall back, so it is not silently replaced
// by a copy.
SchemeToEdit customSchemeToEdit(const SettingsContext& context) {
    const ColorStore store(context.paths);
    if (std::filesystem::exists(customSchemeFile(context))) {
        return {store.load(ColorStore::customSchemeID), std::nullopt};
    }
    if (auto selection = store.readSelection()) {
        try {
            auto scheme = store.load(selection->schemeName(context.appearance));
            // The name is copied out before scheme is moved into the result; reading it afterwards
            // would use a moved-from object.
            auto name = scheme.name;
            return {std::move(scheme), std::move(name)};
        } catch (const std::exception&) {
            // A scheme in use that no longer loads: start from one-dark instead.
        }
    }
    auto scheme = store.load("one-dark");
    auto name = scheme.name;
    return {std::move(scheme), std::move(name)};
}

// Handles three kinds of value: "off", the custom scheme's id, and a scheme id or file path. The
// two words are matched without regard to case, but a path is expanded from the text as typed,
// since file names can be case-sensitive.
ActionResult setColorScheme(std::string_view value, const SettingsContext& context) {
    const ColorStore store(context.paths);
    const auto current = store.readSelection();
    const std::string word = lowerCased(value);
    if (word == "off") {
        return colors::turnOffColors(context);
    }
    std::optional<std::string> copyLine;
    std::string reference;
    if (word == ColorStore::customSchemeID) {
        reference = std::string(ColorStore::customSchemeID);
        if (!std::filesystem::exists(customSchemeFile(context))) {
            // Choosing custom before one exists creates it first, so that the reference applied
            // below has a file behind it. With a scheme in use that loads, the copy has the same
            // colors; otherwise it starts from one-dark.
            auto edit = customSchemeToEdit(context);
            store.saveCustom(edit.scheme);
            if (edit.copiedFrom) {
                copyLine = "the custom scheme starts as a copy of " + *edit.copiedFrom;
            }
        }
    } else {
        reference = context.paths.expandPath(value);
    }
    // Only the scheme changes: the light scheme, lists, syntax and native choices carry over from
    // the current selection. With no colors in use, a default-constructed selection is the base.
    ColorSelection next = current.value_or(ColorSelection{});
    next.scheme = reference;
    auto result = colors::applyColors(next, current, context);
    if (copyLine) {
        // Goes in front because the copy was made before the colors were applied, and the lines
        // read in order of events.
        result.lines.insert(result.lines.begin(), *copyLine);
    }
    return result;
}

// The scheme list is read once and reused for both scheme entries. The remaining entries go
// through selectionAction, so they refuse a change while no colors are in use; colors.scheme does
// not, since it is the one that starts a selection.
std::vector<Setting> colorSettings(const platform::UserPaths& paths) {
    std::vector<Setting> out;
    std::vector<SettingValueInfo> schemes = schemeValues(paths);

    std::vector<SettingValueInfo> mainValues = {{"off", "Every terminal shows its own colors"},
                                                {"custom", "The scheme made in Settings"}};
    mainValues.insert(mainValues.end(), schemes.begin(), schemes.end());
    out.push_back(actionEntry(
        {.key = "colors.scheme",
         .summary = "The colors every terminal shows (its background, text and 16 colors), or off for its own",
         .details = "custom: the scheme made in Settings (colors.custom.*). A scheme id (`quillfen colors list`) or a "
                    "scheme file's path. Open tabs switch at once; colors.light-scheme, colors.lists, colors.syntax "
                    "and colors.native.* stay as they are.",
         .valueSyntax = "off|custom|<scheme id>|<file.json>",
         .values = std::move(mainValues),
         .defaultValue = "off"},
        {.get = [](const SettingsContext& context) {
             auto selection = readSelection(context);
             return selection ? selection->scheme : std::string("off");
         },
         .set = [](const SettingsContext& context, std::string_view text) { return setColorScheme(text, context); }}));

    std::vector<SettingValueInfo> lightValues = {{"none", "colors.scheme in light and dark"}};
    lightValues.insert(lightValues.end(), schemes.begin(), schemes.end());
    out.push_back(actionEntry(
        {.key = "colors.light-scheme",
         .summary = "The scheme used while the desktop is light; colors.scheme is then used while it is dark",
         .details = "none: colors.scheme whatever the desktop is. " + std::string(needsColors),
         .valueSyntax = "none|<scheme id>|<file.json>",
         .values = std::move(lightValues),
         .defaultValue = "none"},
        selectionAction(
            "none", [](const ColorSelection& s) { return s.light.value_or("none"); },
            [](ColorSelection& s, std::string_view text, const SettingsContext& context) {
                // "none" in any case clears the light scheme. Other text is stored as an expanded
                // reference, so its original case is kept.
                if (lowerCased(text) == "none") {
                    s.light.reset();
                } else {
                    s.light = context.paths.expandPath(text);
                }
            })));

    out.push_back(actionEntry(
        onOffInfo("colors.lists", "File lists (ls, completion lists) in the scheme's colors where nothing else colors them",
                  std::string(needsColors)),
        selectionAction(
            "off", [](const ColorSelection& s) { return onOff(s.lists); },
            [](ColorSelection& s, std::string_view text, const SettingsContext&) { s.lists = parseBool(text); })));
    out.push_back(actionEntry(
        onOffInfo("colors.syntax",
                  "The command line being typed in the scheme's colors (zsh-syntax-highlighting, zsh-autosuggestions)",
                  "colors.custom.syntax.* sets those colors in the scheme made in Settings. " + std::string(needsColors)),
        selectionAction(
            "off", [](const ColorSelection& s) { return onOff(s.syntax); },
            [](ColorSelection& s, std::string_view text, const SettingsContext&) { s.syntax = parseBool(text); })));

    // One entry per supported terminal; the closures capture the loop variable by value, so each
    // keeps its own terminal.
    for (auto terminal : colors::nativeterminal::allCases()) {
        const std::string name(colors::nativeterminal::rawValue(terminal));
        out.push_back(actionEntry(
            onOffInfo("colors.native." + name,
                      "The colors in " + name + "'s own config too, so its windows open in them before a shell starts",
                      "One marked block in its config file, backed up first; off gives the file back as it was. " +
                          std::string(needsColors)),
            selectionAction(
                "off", [terminal](const ColorSelection& s) { return onOff(s.hasNative(terminal)); },
                [terminal](ColorSelection& s, std::string_view text, const SettingsContext&) {
                    const bool on = parseBool(text);
                    // Rebuilds the list instead of appending to it: the chosen terminal follows
                    // the new value and the others keep theirs. With A and B on, switching B off
                    // leaves A; switching A on again changes nothing and adds no duplicate. The
                    // result follows the order of allCases, not the order of the user's changes.
                    std::vector<colors::NativeTerminal> native;
                    for (auto t : colors::nativeterminal::allCases()) {
                        if (t == terminal ? on : s.hasNative(t)) {
                            native.push_back(t);
                        }
                    }
                    s.native = std::move(native);
                })));
    }
    return out;
}

// Assembles the entries for the custom scheme: the whole scheme first, then its single colors, the
// ANSI colors by position, and one entry per row of roleTexts.
std::vector<Setting> customColorSettings(const platform::UserPaths& paths) {
    std::vector<Setting> out;
    out.push_back(customField(
        "colors.custom",
        "The scheme made in Settings, by its name; set a scheme id to start it again from a copy of that one",
        {.get = [](const ColorScheme& scheme) { return scheme.name; },
         .set = [](ColorScheme& scheme, std::string_view text, const SettingsContext& context) {
             const std::string reference = context.paths.expandPath(text);
             // Replaces the entire scheme, syntax colors included. If load throws, the assignment
             // does not happen and the scheme keeps its colors.
             scheme = ColorStore(context.paths).load(reference);
         },
         .reset = {}},
        "<scheme id>|<file.json>", schemeValues(paths),
        "Like \"Start from\" in Settings: every color of the custom scheme is replaced. Its name stays Custom. " +
            std::string(customDetails)));
    out.push_back(customField("colors.custom.background", "The window's background", colorField(&ColorScheme::background)));
    out.push_back(customField("colors.custom.foreground", "The text's color", colorField(&ColorScheme::foreground)));
    const std::vector<SettingValueInfo> noneValue = {{"none", "The terminal's own"}};
    out.push_back(customField("colors.custom.cursor", "The cursor's color", optionalColorField(&ColorScheme::cursor),
                              "#rrggbb|none", noneValue));
    out.push_back(customField("colors.custom.cursor-text", "The color of the character under the cursor",
                              optionalColorField(&ColorScheme::cursorText), "#rrggbb|none", noneValue));
    out.push_back(customField("colors.custom.selection-background", "The background of selected text",
                              optionalColorField(&ColorScheme::selectionBackground), "#rrggbb|none", noneValue));
    out.push_back(customField("colors.custom.selection-foreground", "The color of selected text",
                              optionalColorField(&ColorScheme::selectionForeground), "#rrggbb|none", noneValue));

    const auto& names = terminalColorNames();
    // The position in names is also the position in scheme.ansi and the number shown in the
    // summary, so the names must stay in ANSI order.
    for (size_t i = 0; i < names.size(); ++i) {
        out.push_back(customField("colors.custom." + names[i],
                                  "The terminal's " + spaced(names[i]) + " (ANSI color " + std::to_string(i) +
                                      "), which programs print with",
                                  ansiField(i)));
    }

    std::vector<SettingValueInfo> roleValues = {{"default", "The usual color for it"}};
    for (const auto& name : names) {
        roleValues.push_back({name, "The terminal's " + spaced(name)});
    }
    const auto& defaults = colors::defaultSyntax();
    for (const auto& [role, words] : roleTexts) {
        auto found = defaults.find(role);
        // Only the help text uses this: it tells the user what "default" amounts to for the role.
        // A role without a built-in color is described as left to the highlighter.
        std::string defaultText = found == defaults.end() ? std::string("default (the highlighter's own)")
                                                          : syntaxText(found->second);
        const std::string roleName(colors::syntaxrole::rawValue(role));
        out.push_back(customField("colors.custom.syntax." + roleName,
                                  "The color of " + std::string(words) + " on the command line being typed",
                                  syntaxField(role), "black\u2026white|bright-<name>|#rrggbb|default", roleValues,
                                  "Used with colors.syntax on. An ANSI name follows the scheme's colors; default: " +
                                      defaultText + ". " + std::string(customDetails),
                                  "default"));
    }
    return out;
}

void addTo(CatalogSources& sources, const platform::UserPaths& paths) {
    // The lambda owns a copy of paths, so it stays valid after the caller's object is gone. Each
    // call builds the list again, which picks up schemes added since the last one.
    sources.colors = [paths] { return colorSettings(paths); };
    sources.customColors = [paths] { return customColorSettings(paths); };
}

} // namespace quillfen::look::ColorSettings
