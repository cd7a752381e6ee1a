/*
 * Builds the list of popup settings, each with its help text, syntax, formatter and parser, and
 * each bound to a PopupStyle member or to one icon kind. Plain members go through memberField,
 * which ties a member pointer to a formatter, a parser and the default style. Icon overrides are
 * looked up by kind in the style, so iconSettings gives them get, set and reset functions of their
 * own. Parsers throw ValueError for text outside the syntax, and SettingsError when a picture
 * cannot be imported. addTo only registers the builder; the list is made when the registered
 * function is called.
 */
#include "QuillfenUI/PopupSettingEntries.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "QuillfenUI/IconImportError.hpp"
#include "platform/Fonts/FontManager.hpp"
#include "platform/Desktop/Text.hpp"
#include "platform/UserPaths.hpp"
#include "platform/Strings.hpp"

namespace quillfen::ui::PopupSettingEntries {

using settings::FieldKind;
using settings::Setting;
using settings::SettingInfo;
using settings::SettingStorage;
using settings::SettingValueInfo;
using settings::ValueError;
using StyleField = settings::Field<PopupStyle>;

namespace {

constexpr std::size_t iconTextMaxLength = 2;

const PopupStyle& defaultStyle() {
    // Default-constructed on first use and then shared. Resets take their values from it, so
    // changing a default in PopupStyle also changes what a reset gives.
    static const PopupStyle style;
    return style;
}

Setting entry(std::string key, std::string summary, std::optional<std::string> details, std::string syntax,
              std::vector<SettingValueInfo> values, StyleField field) {
    // Fills in the two arguments that are the same for every popup setting, the field kind and the
    // default style.
    return settings::fieldEntry(FieldKind::popup, defaultStyle(), std::move(key), std::move(summary),
                                std::move(details), std::move(syntax), std::move(values), std::move(field));
}

// A field of the style through a member pointer: parsed before it is written, reset to
// the default style's value.
template <class T>
StyleField memberField(T PopupStyle::*member, std::function<std::string(const T&)> text,
                       std::function<T(std::string_view)> parse) {
    return settings::memberField<PopupStyle, T>(member, std::move(text), std::move(parse), defaultStyle());
}

StyleField boolField(bool PopupStyle::*member) {
    return memberField<bool>(member, settings::formatBool, settings::parseBool);
}

StyleField numberField(double PopupStyle::*member, PopupStyle::Range range) {
    // T is spelled out because the compiler cannot deduce the parameters of std::function from a
    // lambda. The range is captured by value, since the parser runs long after this call has
    // returned.
    return memberField<double>(
        member, [](const double& value) { return settings::formatNumber(value); },
        [range](std::string_view text) { return settings::parseNumber(text, range.lower, range.upper); });
}

std::string rangeSyntax(PopupStyle::Range range) {
    // Callers pass the same Range constant here and to numberField, so the limits in the help are
    // the ones handed to the parser.
    return settings::formatNumber(range.lower) + "\u2013" + settings::formatNumber(range.upper);
}

std::string colorText(const color::RGBA& color) {
    return settings::hexColor(color.red, color.green, color.blue, color.alpha);
}

StyleField colorOrSystemField(std::optional<color::RGBA> PopupStyle::*member) {
    // For members that may hold no color. colorField below serves the members that hold one at all
    // times, which is why their syntax offers no "system".
    return memberField<std::optional<color::RGBA>>(member, settings::formatColorOrSystem,
                                                      settings::parseColorOrSystem);
}

StyleField colorField(color::RGBA PopupStyle::*member) {
    return memberField<color::RGBA>(member, colorText, settings::parseHexColor);
}

// A choice of the style: written as its case name, parsed in any letter case.
template <class Enum>
StyleField choiceField(Enum PopupStyle::*member, const std::vector<Enum>& all,
                       std::string_view (*raw)(Enum)) {
    // The names are worked out once and captured by value in the parser. They pass through the
    // same raw and kebabCased as the formatter, so a value is read back under the name it is
    // written with.
    std::vector<std::pair<std::string, Enum>> cases;
    for (Enum value : all) {
        cases.emplace_back(settings::kebabCased(raw(value)), value);
    }
    return memberField<Enum>(
        member, [raw](const Enum& value) { return settings::kebabCased(raw(value)); },
        [cases](std::string_view text) { return settings::parseChoice(text, cases); });
}

template <class Enum>
std::string choiceSyntax(const std::vector<Enum>& all, std::string_view (*raw)(Enum)) {
    // Takes the same list and naming function as choiceField, so the help offers the names the
    // parser is given.
    std::vector<std::string> names;
    for (Enum value : all) {
        names.push_back(settings::kebabCased(raw(value)));
    }
    return platform::joined(names, "|");
}

// rawValue is overloaded; these wrappers settle which overload is meant and give the choice
// helpers a plain function to point at.
std::string_view themeRaw(PopupStyle::Theme value) { return rawValue(value); }
std::string_view backgroundRaw(PopupStyle::Background value) { return rawValue(value); }
std::string_view alignmentRaw(PopupStyle::DescriptionAlignment value) { return rawValue(value); }
std::string_view learningRaw(completion::UsageLearning value) { return completion::toString(value); }

std::string glyphText(const std::optional<KindIcon::Glyph>& glyph) {
    // The prefixes written here are the ones parseIconGlyph looks for. An image shows its stored
    // file name, not the path it was imported from.
    if (!glyph) {
        return "default";
    }
    if (auto* symbol = std::get_if<KindIcon::Symbol>(&*glyph)) {
        return "symbol:" + symbol->name;
    }
    if (auto* text = std::get_if<KindIcon::Text>(&*glyph)) {
        return "text:" + text->text;
    }
    // Only Image is left once the two checks above have failed, so this get cannot throw.
    return "image:" + std::get<KindIcon::Image>(*glyph).fileName;
}

std::optional<KindIcon> overrideOf(const PopupStyle& style, IconKind kind) {
    auto found = style.icons.find(kind);
    if (found == style.icons.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string lowerFirst(std::string_view text) {
    std::string out(text);
    // Only ASCII capitals change: "Flags, like --help" becomes "flags, like --help", while
    // "package.json scripts and make targets" stays as it is.
    if (!out.empty() && out.front() >= 'A' && out.front() <= 'Z') {
        out.front() = static_cast<char>(out.front() - 'A' + 'a');
    }
    return out;
}

// Where the usage index really is, as the user would type it.
std::string usageFileText(const platform::UserPaths& paths) {
    return paths.abbreviated(completion::UsageIndex::defaultFile(paths).string());
}

// Unlike std::isspace this ignores the locale and accepts negative char values, which the bytes of
// UTF-8 text can be.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::optional<std::string> parseFontFamily(std::string_view text) {
    // nullopt stands for the desktop's own font, so the word "system" is answered before the
    // installed families are searched.
    if (settings::lowerCased(text) == "system") {
        return std::nullopt;
    }
    const std::string wanted = settings::lowerCased(platform::trimmedWhiteSpace(text));
    for (const auto& family : platform::FontManager::availableFamilyNames()) {
        if (settings::lowerCased(family) == wanted) {
            // The installed spelling is returned, not the typed one: "jetbrains mono" is kept as
            // "JetBrains Mono" when that family is installed.
            return family;
        }
    }
    // The text of a ValueError describes what would be accepted instead of being a full sentence;
    // the other parsers here follow the same form.
    throw ValueError("an installed font family (as fc-list names it) or system");
}

std::vector<std::string> parseCommandList(std::string_view text) {
    // Commas and blanks both separate, and empty pieces are dropped: "ls, cat,,ls" gives the
    // pieces ls, cat and ls, and in the end the list ls, cat. Text with no pieces at all gives an
    // empty list, just as "none" does.
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ',' || isSpace(c)) {
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                // A moved-from string holds an unspecified value, so it is cleared before the next
                // name is collected.
                piece.clear();
            }
        } else {
            piece += c;
        }
    }
    // The last name has no separator after it, so the loop leaves it in piece.
    if (!piece.empty()) {
        pieces.push_back(std::move(piece));
    }
    // "none" has its special meaning only when it stands alone; in "ls,none" it is checked as a
    // command name like the rest.
    if (pieces.size() == 1 && pieces.front() == "none") {
        return {};
    }
    std::vector<std::string> names;
    for (auto& name : pieces) {
        // Repeats are skipped rather than refused, and the order of first appearance is kept.
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            continue;
        }
        if (!PopupStyle::isCommandName(name)) {
            throw ValueError("command names separated by commas (ls,cat), or none");
        }
        names.push_back(std::move(name));
    }
    // Counted after the repeats are gone, so typing a name twice does not use up the limit.
    if (names.size() > PopupStyle::commandListMaxCount) {
        throw ValueError(fmt::format("at most {} commands", PopupStyle::commandListMaxCount));
    }
    return names;
}

// The symbols the popup draws, for the help that names them.
std::string drawnSymbolList() {
    std::string out;
    for (std::string_view name : drawnSymbolNames()) {
        // The separator goes before each name except the first, so the list has none at its end.
        out += (out.empty() ? "" : ", ") + std::string(name);
    }
    return out;
}

std::optional<KindIcon::Glyph> parseIconGlyph(std::string_view text, IconKind kind,
                                              const settings::SettingsContext& context) {
    // nullopt means the kind keeps its own symbol. "default" is matched in any letter case, while
    // the prefixes below must be typed in lower case. kind serves only to name the setting in an
    // error.
    if (settings::lowerCased(text) == "default") {
        return std::nullopt;
    }
    constexpr std::string_view symbolPrefix = "symbol:";
    constexpr std::string_view textPrefix = "text:";
    constexpr std::string_view imagePrefix = "image:";
    if (text.starts_with(symbolPrefix)) {
        std::string_view name = text.substr(symbolPrefix.size());
        if (isDrawnSymbol(name)) {
            return KindIcon::Symbol{std::string(name)};
        }
        // The list is too long for one line; the setting's help lists it.
        throw ValueError("symbol: and a symbol the popup draws (quillfen settings set popup.icon." +
                         std::string(rawValue(kind)) + " --help lists them)");
    }
    if (text.starts_with(textPrefix)) {
        std::string rest =
            settings::checkText(text.substr(textPrefix.size()), iconTextMaxLength, settings::EmptyText::refused);
        // An empty text is refused by the call above; this check also refuses one made only of
        // blanks, which would show as no icon at all.
        if (platform::trimmedWhiteSpace(rest).empty()) {
            throw ValueError("text: and 1\u20132 characters");
        }
        return KindIcon::Text{std::move(rest)};
    }
    if (text.starts_with(imagePrefix)) {
        // The expanded path is also the one quoted in the errors below, so the user sees which
        // file was looked for.
        const std::string path = context.paths.expandPath(text.substr(imagePrefix.size()));
        std::error_code error;
        // With an error code exists does not throw, and it returns false on failure, so a path
        // that cannot be examined is reported as a missing file too.
        if (!std::filesystem::exists(path, error)) {
            throw settings::SettingsError("no file at " + path);
        }
        // A context may come without an importer. Testing this after the file means a mistyped
        // path is reported first.
        if (!context.importIcon) {
            throw settings::SettingsError("could not import " + path + ": pictures cannot be imported here");
        }
        try {
            // The importer runs while the text is being parsed, before the style changes, and the
            // name it returns is what the style stores.
            return KindIcon::Image{context.importIcon(path)};
        } catch (const IconImportError& failure) {
            // The error's own text names no file, so it is replaced by one that gives the path.
            // Other exceptions from the importer pass through unchanged.
            if (failure.kind() == IconImportError::Kind::tooLarge) {
                throw settings::SettingsError(path + " is over 10 MB: pick a smaller image");
            }
            throw settings::SettingsError(path + " is not an image Quillfen can open");
        }
    }
    throw ValueError("symbol:<SF Symbol name>, text:<1\u20132 characters>, image:<path> or default");
}

std::vector<Setting> iconSettings(IconKind kind) {
    // Makes two settings for a kind, such as popup.icon.file and popup.icon.file.color. Both work
    // on the same KindIcon, so each set and reset touches just its own field and leaves the other
    // as it was. The functions capture kind by value because they outlive this call.
    const std::string name(rawValue(kind));
    const std::string symbol(symbolName(kind));
    std::vector<Setting> out;
    out.push_back(entry(
        "popup.icon." + name, "The icon of " + name + " suggestions (" + lowerFirst(summary(kind)) + ")",
        "symbol: a symbol the popup draws, by name (listed below); text: an emoji or up to two characters; "
        "image: a picture file, copied in as a small PNG; default: the SF Symbol " +
            symbol + ".\n\nSymbols: " + drawnSymbolList() + ".",
        "symbol:<SF Symbol>|text:<1\u20132 characters>|image:<path>|default",
        {{"default", "The SF Symbol " + symbol},
         {"symbol:", "An SF Symbol by name"},
         {"text:", "An emoji or up to two characters"},
         {"image:", "A picture file"}},
        {.get =
             [kind](const PopupStyle& style) {
                 auto icon = overrideOf(style, kind);
                 // An override that holds only a color has no glyph, so it prints "default" just
                 // like a kind without an override.
                 return glyphText(icon ? icon->glyph : std::nullopt);
             },
         .set =
             [kind](PopupStyle& style, std::string_view text, const settings::SettingsContext& context) {
                 // Parsing comes before editIcon, so text that is refused throws while the style
                 // is still untouched.
                 auto glyph = parseIconGlyph(text, kind, context);
                 style.editIcon(kind, [&](KindIcon& icon) { icon.glyph = std::move(glyph); });
             },
         .reset = [kind](PopupStyle& style) { style.editIcon(kind, [](KindIcon& icon) { icon.glyph.reset(); }); }}));
    out.push_back(entry(
        "popup.icon." + name + ".color", "The color of the icon of " + name + " suggestions",
        "default: the kind's own color with popup.colorful-icons, else popup.description-color.",
        "#rrggbb[aa]|default", {{"default", "The kind's own color"}},
        {.get =
             [kind](const PopupStyle& style) {
                 auto icon = overrideOf(style, kind);
                 return icon && icon->color ? colorText(*icon->color) : std::string("default");
             },
         .set =
             [kind](PopupStyle& style, std::string_view text, const settings::SettingsContext&) {
                 // Stays empty for "default", which makes the edit below clear the color; any
                 // other text must parse as a hex color first.
                 std::optional<color::RGBA> color;
                 if (settings::lowerCased(text) != "default") {
                     color = settings::parseHexColor(text);
                 }
                 style.editIcon(kind, [&](KindIcon& icon) { icon.color = color; });
             },
         .reset = [kind](PopupStyle& style) { style.editIcon(kind, [](KindIcon& icon) { icon.color.reset(); }); }}));
    return out;
}

std::vector<Setting> popupSettings(const platform::UserPaths& paths) {
    using S = PopupStyle;
    // Covers what the on/off settings share, so each call below gives only a key, a summary and a
    // member.
    const auto onOff = [](std::string key, std::string summary, bool S::*member) {
        return entry(std::move(key), std::move(summary), std::nullopt, "on|off", settings::onOffValues(),
                     boolField(member));
    };
    const std::string colorOrSystem = "#rrggbb[aa]|system";

    std::vector<Setting> out;
    // For the choice settings the syntax and the parser come from one list, but the descriptions
    // in braces are typed by hand and have to be kept in step with the enum's cases.
    out.push_back(entry("popup.theme", "Whether the popup is light or dark, or follows the desktop", std::nullopt,
                        choiceSyntax(allThemes(), themeRaw),
                        {{"system", "As the desktop is"}, {"light", "Always light"}, {"dark", "Always dark"}},
                        choiceField(&S::theme, allThemes(), themeRaw)));
    // A style without a family prints as "system", and parseFontFamily turns that word back into
    // no family.
    out.push_back(entry(
        "popup.font", "The font of suggestion names",
        "A font family as fc-list names it (\"JetBrains Mono\"); system is the desktop's monospaced font.", "<font family>|system",
        {{"system", "The desktop's monospaced font"}},
        memberField<std::optional<std::string>>(
            &S::fontFamily, [](const std::optional<std::string>& family) { return family.value_or("system"); },
            parseFontFamily)));
    out.push_back(entry("popup.font-size", "The size of the popup's text, in points; rows grow with it", std::nullopt,
                        rangeSyntax(S::fontSizeRange), {}, numberField(&S::fontSize, S::fontSizeRange)));
    out.push_back(
        onOff("popup.bold-matches", "The letters you typed show in bold in each suggestion", &S::boldMatches));
    out.push_back(entry("popup.text-color", "The color of suggestion names", std::nullopt, colorOrSystem,
                        {{"system", "The system's text color"}}, colorOrSystemField(&S::textColor)));
    out.push_back(entry("popup.match-color", "The color of the letters you typed, in each suggestion", std::nullopt,
                        colorOrSystem, {{"system", "The desktop's accent color"}}, colorOrSystemField(&S::matchColor)));
    out.push_back(entry("popup.description-color", "The color of the descriptions and of plain icons", std::nullopt,
                        colorOrSystem, {{"system", "The system's secondary text color"}},
                        colorOrSystemField(&S::descriptionColor)));
    out.push_back(entry("popup.selection-color", "The highlight behind the selected suggestion", std::nullopt,
                        colorOrSystem, {{"system", "The desktop's accent color, see-through"}},
                        colorOrSystemField(&S::selectionColor)));
    out.push_back(entry("popup.background", "What is behind the list: blurred like a menu, one color, or a gradient",
                        std::nullopt, choiceSyntax(allBackgrounds(), backgroundRaw),
                        {{"vibrant", "A translucent fill, like a menu"},
                         {"solid", "popup.background-color"},
                         {"gradient", "popup.background-color fading into popup.gradient-color"}},
                        choiceField(&S::background, allBackgrounds(), backgroundRaw)));
    out.push_back(entry("popup.background-color",
                        "The background with popup.background solid, and where the gradient starts (top left)",
                        std::nullopt, "#rrggbb[aa]", {}, colorField(&S::backgroundColor)));
    out.push_back(entry("popup.gradient-color", "Where the gradient background ends (bottom right)", std::nullopt,
                        "#rrggbb[aa]", {}, colorField(&S::gradientColor)));
    out.push_back(entry("popup.background-opacity",
                        "How opaque the solid or gradient background is (1 is fully opaque)", std::nullopt,
                        rangeSyntax(S::opacityRange), {}, numberField(&S::backgroundOpacity, S::opacityRange)));
    out.push_back(entry("popup.corner-radius", "How round the popup's corners are, in points", std::nullopt,
                        rangeSyntax(S::cornerRadiusRange), {}, numberField(&S::cornerRadius, S::cornerRadiusRange)));
    // The two widths quoted in the help come from PopupStyle's constants, so the text follows when
    // they change.
    out.push_back(entry("popup.width", "The popup's width, in points",
                        "Narrower than " + settings::formatNumber(S::descriptionsMinWidth) +
                            " the rows show names only and the details " + "carry the description; from " +
                            settings::formatNumber(S::detailsBesideMinWidth) + " the details sit beside the list.",
                        rangeSyntax(S::widthRange), {}, numberField(&S::width, S::widthRange)));
    // maxVisibleRows is an int, so it has its own formatter and parser instead of numberField,
    // which works on doubles.
    out.push_back(entry(
        "popup.rows", "How many suggestions show before the list scrolls", std::nullopt,
        fmt::format("{}\u2013{}", S::rowsLower, S::rowsUpper), {},
        memberField<int>(
            &S::maxVisibleRows, [](const int& rows) { return std::to_string(rows); },
            [](std::string_view text) {
                // The limits passed here are the ones shown in the syntax above.
                return static_cast<int>(settings::parseInteger(text, S::rowsLower, S::rowsUpper));
            })));
    out.push_back(onOff("popup.descriptions", "Each suggestion's description, in its row", &S::showDescriptions));
    out.push_back(entry("popup.description-alignment", "Where descriptions go in a row", std::nullopt,
                        choiceSyntax(allDescriptionAlignments(), alignmentRaw),
                        {{"column", "One column that starts at the same place in every row"},
                         {"trailing", "Against the right edge"}},
                        choiceField(&S::descriptionAlignment, allDescriptionAlignments(), alignmentRaw)));
    out.push_back(onOff("popup.icons",
                        "An icon before each suggestion that shows its kind (command, option, file, \u2026)",
                        &S::showIcons));
    out.push_back(
        onOff("popup.colorful-icons", "Icons on a badge tinted by kind, rather than plain", &S::colorfulIcons));
    out.push_back(onOff("popup.details",
                        "The selected suggestion's kind and full description, under or beside the list",
                        &S::showDetails));
    out.push_back(onOff("popup.hints", "A footer with the position in the list and the keys to use", &S::showHints));
    // An empty list is written as "none", which parseCommandList reads back as an empty list; a
    // longer one is joined with commas, one of the separators it splits at.
    out.push_back(entry(
        "popup.off-for", "Commands the popup never opens for, also after sudo (comma-separated)",
        "Command names as typed (ls,cat); none: the popup opens for every command it knows.",
        "<command>,<command>,\u2026|none", {{"none", "The popup opens for every command it knows"}},
        memberField<std::vector<std::string>>(
            &S::commandsWithoutPopup,
            [](const std::vector<std::string>& names) { return names.empty() ? "none" : platform::joined(names, ","); },
            parseCommandList)));
    out.push_back(onOff("popup.command-names",
                        "The popup also suggests the command itself as you type it: commands on your PATH, aliases, "
                        "functions and builtins",
                        &S::completesCommandNames));
    // The help names the actual place of the usage index, and this is the one entry that needs the
    // paths passed to popupSettings.
    out.push_back(entry(
        "popup.learn", "What ranks the commands, subcommands and options you use higher",
        "Only names Quillfen knows are kept (commands, and subcommands and options from specs), never arguments such "
        "as files, branches or hosts, in " +
            usageFileText(paths) + ". off deletes that file.",
        choiceSyntax(completion::allUsageLearningCases(), learningRaw),
        {{"runs", "The command lines you run, picked in the popup or typed"},
         {"picks", "Only what you pick in the popup"},
         {"off", "Nothing; what was learned is deleted"}},
        choiceField(&S::learnsFrom, completion::allUsageLearningCases(), learningRaw)));

    // Icon settings come last, in the order of allIconKinds: seven kinds with two settings each
    // add fourteen entries. A kind added to that list gets its settings without a change here.
    for (IconKind kind : allIconKinds()) {
        // The loop keeps the returned vector alive until it ends, so its elements can be moved out
        // one by one.
        for (auto& s : iconSettings(kind)) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

void addTo(settings::CatalogSources& sources, const platform::UserPaths& paths) {
    // paths is copied into the function because it may be called after the caller's object is
    // gone. Each call builds a fresh list.
    sources.popup = [paths] { return popupSettings(paths); };
}

} // namespace quillfen::ui::PopupSettingEntries
