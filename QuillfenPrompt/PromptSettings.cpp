/*
 * Builds the settings entries of the prompt: the theme in use, the choices for the whole design,
 * and those of each part. An entry joins a key and its help with functions that read, set and
 * reset the value. The theme entries act on a ThemeStore and report that open shells must switch,
 * while the design entries change only the PromptDesign they are given. Their setters parse the
 * text before they touch the design, so a refused value leaves it as it was. addTo hands the three
 * builders to the settings catalogue.
 */
#include "QuillfenPrompt/PromptSettings.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/UserPaths.hpp"
#include "platform/Strings.hpp"

namespace quillfen::prompt::PromptSettings {

using settings::ActionResult;
using settings::FieldKind;
using settings::Setting;
using settings::SettingInfo;
using settings::SettingValueInfo;
using settings::ValueError;
using settings::actionEntry;
using Block = PromptDesign::Block;
using DesignField = settings::Field<PromptDesign>;

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view enDash = "\u2013";
// The same number as the limit the design's compiler passes to templateText for a text block; a
// larger one here would accept text that compiling then cuts.
constexpr std::size_t partTextMaxLength = 200;
constexpr std::size_t symbolMaxLength = 12;

// For the syntax column: 1 and 3 give "1–3".
std::string rangeText(int minimum, int maximum) { return fmt::format("{}{}{}", minimum, enDash, maximum); }

// The cases of a choice as (written form, case), in declaration order.
template <class Enum, std::size_t N>
std::vector<std::pair<std::string, Enum>> choiceCases(const std::array<Enum, N>& all) {
    std::vector<std::pair<std::string, Enum>> cases;
    for (Enum value : all) {
        cases.emplace_back(settings::kebabCased(PromptDesign::rawValue(value)), value);
    }
    return cases;
}

// Taken from choiceCases, so the help lists exactly the words that parseChoice is given, in the
// same order.
template <class Enum, std::size_t N>
std::vector<std::string> choiceValues(const std::array<Enum, N>& all) {
    std::vector<std::string> values;
    for (const auto& entry : choiceCases(all)) {
        values.push_back(entry.first);
    }
    return values;
}

template <class Enum, std::size_t N>
Enum parseChoice(std::string_view text, const std::array<Enum, N>& all) {
    return settings::parseChoice(text, choiceCases(all));
}

// The prompt's colours go through the settings' one colour wording.
color::ThemeColor settingsColor(const ThemeColor& color) {
    // The rgb case leaves the switch for the last return, so the function returns a colour on
    // every path.
    switch (color.kind) {
    case ThemeColor::Case::named:
        return {color::ThemeColor::Named{color.text}};
    case ThemeColor::Case::indexed:
        return {color::ThemeColor::Indexed{color.number}};
    case ThemeColor::Case::rgb:
        break;
    }
    return {color::ThemeColor::Rgb{color.text}};
}

std::string colorText(const std::optional<ThemeColor>& color) {
    return settings::ansiColorText(color ? std::optional(settingsColor(*color)) : std::nullopt);
}

// An empty result is a valid value here, meaning no colour, and not a failed parse; text that is
// no colour throws instead. That is why "none" is tested before ThemeColor::parse gets the text.
std::optional<ThemeColor> parseColor(std::string_view text) {
    if (settings::lowerCased(text) == "none") {
        return std::nullopt;
    }
    if (auto color = ThemeColor::parse(text)) {
        return color;
    }
    throw ValueError(std::string(settings::promptColorExpected));
}

// Must list every form parseColor takes, including the "none" it handles itself.
std::string colorSyntax() {
    return fmt::format("default|black{}white|bright-<name>|0{}255|#rrggbb|none", ellipsis, enDash);
}

// One entry of the design: its default is its own get of the standard design.
Setting designEntry(std::string key, std::string summary, std::optional<std::string> details, std::string syntax,
                    std::vector<SettingValueInfo> values, DesignField field) {
    return settings::fieldEntry(FieldKind::design, PromptDesign::defaultDesign(), std::move(key), std::move(summary),
                                std::move(details), std::move(syntax), std::move(values), std::move(field));
}

// A design-wide field of one type, read and written through a member pointer.
template <class T>
DesignField memberField(T PromptDesign::*member, std::function<std::string(const T&)> text,
                        std::function<T(std::string_view)> parse) {
    return settings::memberField<PromptDesign, T>(member, std::move(text), std::move(parse),
                                                  PromptDesign::defaultDesign());
}

DesignField boolField(bool PromptDesign::*member) {
    return memberField<bool>(member, settings::formatBool, settings::parseBool);
}

// The limits are captured by value because the field is used long after this call has returned.
// They apply to setting alone: reading writes out the stored number even when it lies outside
// them.
DesignField intField(int PromptDesign::*member, int minimum, int maximum) {
    return memberField<int>(
        member, [](const int& value) { return std::to_string(value); },
        [minimum, maximum](std::string_view text) {
            return static_cast<int>(settings::parseInteger(text, minimum, maximum));
        });
}

template <class Enum, std::size_t N>
DesignField choiceField(Enum PromptDesign::*member, const std::array<Enum, N>& all) {
    return memberField<Enum>(
        member, [](const Enum& value) { return settings::kebabCased(PromptDesign::rawValue(value)); },
        [&all](std::string_view text) { return parseChoice(text, all); });
}

// MARK: the parts

std::string capitalised(const std::string& phrase) {
    // Only a plain a to z is raised, by arithmetic and without the locale: "the time" becomes "The
    // time". A first byte outside that range, such as the start of a UTF-8 sequence, is left
    // alone, and an empty phrase stays empty.
    std::string out = phrase;
    if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') {
        out.front() = static_cast<char>(out.front() - 'a' + 'A');
    }
    return out;
}

// What every field of one part holds: the part's id, its message when missing, and the
// new part that stands in for reading and gives the reset values.
struct PartContext {
    std::string id;
    std::string missing;
    Block fresh;

    // Reading doesn't fail for a missing part: it gives the values a new part would have. The
    // reference points into the design or into this context, so it must be used before either
    // changes.
    const Block& partOf(const PromptDesign& design) const {
        const Block* found = design.block(id);
        return found ? *found : fresh;
    }
    // Setting is stricter than reading: with no such part it throws the message prepared in
    // missing. The edit runs at most once, on the first block with the id, which is why callers
    // may move a parsed value into it.
    void change(PromptDesign& design, const std::function<void(Block&)>& edit) const {
        if (!design.modifyBlock(id, edit)) {
            throw settings::SettingsError(missing);
        }
    }
};

// A field of one part with a codec: parse first, then the part must be there.
template <class T>
DesignField partField(const PartContext& part, T Block::*member, std::function<std::string(const T&)> text,
                      std::function<T(std::string_view)> parse) {
    // The three functions each keep their own copy of the part context, so the field stays usable
    // after the context it was built from is gone.
    return {.get = [part, member, text](const PromptDesign& design) { return text(part.partOf(design).*member); },
            .set =
                [part, member, parse](PromptDesign& design, std::string_view value, const settings::SettingsContext&) {
                    T parsed = parse(value);
                    part.change(design, [&](Block& block) { block.*member = std::move(parsed); });
                },
            .reset =
                [part, member](PromptDesign& design) {
                    // Goes to modifyBlock directly and drops its result, so resetting a part the
                    // prompt lacks does nothing, where setting it would throw.
                    design.modifyBlock(part.id, [&](Block& block) { block.*member = part.fresh.*member; });
                }};
}

DesignField partBool(const PartContext& part, bool Block::*member) {
    return partField<bool>(part, member, settings::formatBool, settings::parseBool);
}

DesignField partColor(const PartContext& part, std::optional<ThemeColor> Block::*member) {
    return partField<std::optional<ThemeColor>>(part, member, colorText, parseColor);
}

// checkShortText does the parsing, so its limit is the one named in the help that partSettings
// writes for words, prefix and suffix.
DesignField partShortText(const PartContext& part, std::string Block::*member) {
    return partField<std::string>(
        part, member, [](const std::string& text) { return text; }, settings::checkShortText);
}

std::string placeText(const PromptDesign& design, const Block& block) {
    if (block.isRight) {
        return "right";
    }
    return std::to_string(std::min({std::max(design.lines, 1), std::max(block.line, 1), PromptDesign::maxLines}));
}

DesignField placeField(const PartContext& part) {
    return {.get = [part](const PromptDesign& design) { return placeText(design, part.partOf(design)); },
            .set =
                [part](PromptDesign& design, std::string_view value, const settings::SettingsContext&) {
                    // Starts as the right end and is replaced by a line unless the text says so.
                    // The number is checked against maxLines and not against the design's current
                    // lines, so 3 is accepted for a two-line prompt too.
                    PromptDesign::Place place = PromptDesign::Place::rightEnd();
                    if (settings::lowerCased(value) != "right") {
                        place = PromptDesign::Place::onLine(
                            static_cast<int>(settings::parseInteger(value, 1, PromptDesign::maxLines)));
                    }
                    // setPlace returns nothing, so a missing part has to be found here or the
                    // change would be lost without a message. The place is parsed above, so a bad
                    // value is reported before a missing part.
                    if (!design.block(part.id)) {
                        throw settings::SettingsError(part.missing);
                    }
                    design.setPlace(place, part.id);
                },
            .reset =
                [part](PromptDesign& design) {
                    design.setPlace(PromptDesign::Place::onLine(part.fresh.line), part.id);
                }};
}

std::vector<std::string> languageNames() { return choiceValues(PromptDesign::allLanguages); }

// Follows the order of allLanguages and not the order typed: setting "go,node" reads back as
// "node,go". With all languages hidden it gives "none", which parseLanguages accepts again.
std::string languagesText(const Block& block) {
    std::vector<std::string> shown;
    for (auto language : PromptDesign::allLanguages) {
        if (block.shows(language)) {
            shown.emplace_back(PromptDesign::rawValue(language));
        }
    }
    return shown.empty() ? "none" : platform::joined(shown, ",");
}

// The languages listed, or none for "none"; throws ValueError.
std::vector<PromptDesign::Language> parseLanguages(std::string_view text) {
    std::vector<PromptDesign::Language> listed;
    if (settings::lowerCased(text) == "none") {
        return listed;
    }
    for (const auto& piece : settings::listPieces(text, settings::trimBlanks)) {
        listed.push_back(parseChoice(piece, PromptDesign::allLanguages));
    }
    // A text without a single piece is refused, so hiding all languages takes the word "none" and
    // can't happen through an empty value.
    if (listed.empty()) {
        throw ValueError("languages separated by commas (" + platform::joined(languageNames(), ",") + ") or none");
    }
    return listed;
}

// Goes through all languages and sets each one shown or hidden, so nothing of the earlier choice
// remains. Only membership counts, so a language listed twice does no harm.
void showOnly(Block& block, const std::vector<PromptDesign::Language>& listed) {
    for (auto language : PromptDesign::allLanguages) {
        block.setLanguage(language, std::find(listed.begin(), listed.end(), language) != listed.end());
    }
}

DesignField languagesField(const PartContext& part) {
    return {.get = [part](const PromptDesign& design) { return languagesText(part.partOf(design)); },
            .set =
                [part](PromptDesign& design, std::string_view value, const settings::SettingsContext&) {
                    auto listed = parseLanguages(value);
                    part.change(design, [&](Block& block) { showOnly(block, listed); });
                },
            .reset =
                [part](PromptDesign& design) {
                    // The block stores what is hidden, so an empty list means that all languages
                    // show.
                    design.modifyBlock(part.id, [](Block& block) { block.hiddenLanguages.clear(); });
                }};
}

// Unlike the other fields of a part it has no reset, as a text part has no standard text to return
// to; partSettings adds it without a default to match. Setting goes through change, so the part
// must already be in the design when this runs. Empty text is accepted, and compiling leaves such
// a part out.
DesignField textField(const PartContext& part) {
    return {.get = [part](const PromptDesign& design) { return part.partOf(design).text; },
            .set =
                [part](PromptDesign& design, std::string_view value, const settings::SettingsContext&) {
                    std::string text = settings::checkText(value, partTextMaxLength, settings::EmptyText::allowed);
                    part.change(design, [&](Block& block) { block.text = std::move(text); });
                },
            .reset = {}};
}

// MARK: the theme entries

ThemeStore storeFor(const settings::SettingsContext& context) { return ThemeStore(context.paths); }

// The two fixed choices come first, then what the store lists at this moment. An entry whose item
// is absent is still offered under its id, without name and description.
std::vector<SettingValueInfo> themeValues(const platform::UserPaths& paths) {
    std::vector<SettingValueInfo> values = {{"off", "Your shell setup draws the prompt"},
                                            {"custom", "The prompt made in Settings"}};
    ThemeStore store(paths);
    for (const auto& entry : store.entries()) {
        std::optional<std::string> name;
        std::optional<std::string> description;
        if (entry.item) {
            name = entry.item->name;
            description = entry.item->description;
        }
        values.push_back(settings::SettingsCatalog::themeValue(entry.id, name, description));
    }
    return values;
}

// A theme change: its one line, and the open shells must switch.
ActionResult changed(std::string line) {
    ActionResult result;
    result.lines.push_back(std::move(line));
    result.shells = true;
    return result;
}

using SelectionReader = std::function<std::optional<ThemeSelection>()>;

// Keeps a copy of the paths and opens a store at each call, so the reader sees the selection as it
// is then and doesn't depend on the context staying alive.
SelectionReader readerFor(const settings::SettingsContext& context) {
    return [paths = context.paths] { return ThemeStore(paths).readSelection(); };
}

// A choice of the selection in use: read with a fallback, changed by installing the
// selected theme again.
settings::Action
selectionAction(std::function<std::string(const ThemeSelection &)> text, std::string fallback,
                std::function<void(const ThemeStore &, const ThemeSelection &, std::string_view)> apply) {
    return {.get =
                [text, fallback](const settings::SettingsContext& context) {
                    return settings::selectionValue<ThemeSelection>(readerFor(context), text, fallback);
                },
            .set = [apply](const settings::SettingsContext& context, std::string_view value) {
                const ThemeStore store = storeFor(context);
                return settings::changeSelection<ThemeSelection, ActionResult>(
                    readerFor(context),
                    [&](const ThemeSelection& selection) {
                        // The change is applied first, so the summary describes the prompt the
                        // shells are about to switch to.
                        apply(store, selection, value);
                        return changed(themeSummary(store));
                    },
                    settings::SettingsCatalog::noThemeMessage);
            }};
}

constexpr std::string_view needsTheme = "Needs a theme in use (prompt.theme).";

} // namespace

// The phrases are lower case and fit inside a sentence, as in "Whether the prompt shows the time";
// partSettings capitalises them where they begin one. The text kind leaves the switch for the last
// return.
std::string partDescription(Block::Kind kind) {
    switch (kind) {
    case Block::Kind::user:
        return "the user name";
    case Block::Kind::host:
        return "the computer's name";
    case Block::Kind::folder:
        return "the current folder";
    case Block::Kind::gitBranch:
        return "the git branch";
    case Block::Kind::gitState:
        return "the git operation in progress (rebase, merge, \u2026)";
    case Block::Kind::gitStatus:
        return "the git status marks (changed, untracked, ahead, \u2026)";
    case Block::Kind::language:
        return "the project's language versions";
    case Block::Kind::venv:
        return "the Python virtual environment";
    case Block::Kind::duration:
        return "how long the last command took";
    case Block::Kind::time:
        return "the time";
    case Block::Kind::status:
        return "the last command's exit status, when it failed";
    case Block::Kind::jobs:
        return "the number of background jobs";
    case Block::Kind::text:
        break;
    }
    return "this text part";
}

// MARK: the order

std::string partOrderText(const PromptDesign& design) {
    // Ids are written in kebab case here, and setPartOrder converts the design's ids in the same
    // way before comparing, so the text this gives can be set again.
    std::vector<std::string> ids;
    for (const auto& block : design.blocks) {
        ids.push_back(settings::kebabCased(block.id));
    }
    return platform::joined(ids, ",");
}

void setPartOrder(std::string_view text, PromptDesign& design) {
    // Filled in the order of design.blocks, so the positions that partOrder returns can be used as
    // indexes into the blocks.
    std::vector<std::string> known;
    for (const auto& block : design.blocks) {
        known.push_back(settings::kebabCased(block.id));
    }
    const auto taken = settings::partOrder(settings::listPieces(text, settings::trimBlanks), known);
    std::vector<Block> reordered;
    for (auto index : taken) {
        reordered.push_back(design.blocks[index]);
    }
    // Parts that weren't listed follow in their old order, so none is lost: with parts a, b, c, d
    // the text "c,a" gives c, a, b, d. Blocks are copied and the design is assigned at the end, so
    // an error on the way leaves the old order whole.
    for (std::size_t i = 0; i < design.blocks.size(); ++i) {
        if (std::find(taken.begin(), taken.end(), i) == taken.end()) {
            reordered.push_back(design.blocks[i]);
        }
    }
    design.blocks = std::move(reordered);
}

// Sets the standard design's order as if it had been typed. Text parts the user added aren't in
// that list and so end up after the standard ones, in the order they had.
void resetPartOrder(PromptDesign& design) {
    try {
        setPartOrder(partOrderText(PromptDesign::defaultDesign()), design);
    } catch (const ValueError&) {
        // A design without one of the standard parts keeps its order.
    }
}

// MARK: the builders

std::vector<Setting> themeSettings(const platform::UserPaths& paths) {
    // The values of prompt.theme are read from the store while this runs, so they list the themes
    // present at that time. The other three entries depend on a theme in use and go through
    // selectionAction.
    std::vector<Setting> out;
    out.push_back(actionEntry(
        {.key = "prompt.theme",
         .summary = "The prompt Quillfen draws in your shells, or off for your shell's own",
         .details = "custom: the prompt made in Settings (the prompt.* keys below). A theme id (`quillfen theme "
                    "list`) or a theme file's path. off: the prompt engine you had (Starship, an oh-my-zsh theme, "
                    "\u2026) draws it again.",
         .valueSyntax = "off|custom|<theme id>|<file.json>",
         .values = themeValues(paths),
         .defaultValue = "off"},
        {.get =
             [](const settings::SettingsContext& context) {
                 // With no selection there is no theme of Quillfen's at work, so the value reads
                 // "off", the same word that setPromptTheme takes to turn it off.
                 return settings::selectionValue<ThemeSelection>(
                     readerFor(context), [](const ThemeSelection& s) { return s.theme; }, "off");
             },
         .set = [](const settings::SettingsContext& context, std::string_view value) {
             return setPromptTheme(value, context);
         }}));

    out.push_back(actionEntry(
        {.key = "prompt.glyphs",
         .summary = "What the prompt's symbols may use: what your terminal's font can show",
         .details = std::string(needsTheme),
         .valueSyntax = "auto|ascii|unicode|nerd",
         .values = {{"auto", "Icons in terminals that show them (see `quillfen icons`), standard symbols where the "
                             "terminal's font has them, letters elsewhere"},
                    {"ascii", "Letters, digits and punctuation only"},
                    {"unicode", "Symbols every modern font has (arrows, check marks)"},
                    {"nerd", "Icons of a Nerd Font (the terminal needs one)"}},
         .defaultValue = "auto"},
        selectionAction([](const ThemeSelection& s) { return std::string(glyphchoice::rawValue(s.glyphs)); }, "auto",
                        [](const ThemeStore& store, const ThemeSelection& selection, std::string_view value) {
                            // Pairs each choice with its raw value, the same form the getter
                            // writes, so what is read can be set again. The theme is installed
                            // again with the new choice.
                            std::vector<std::pair<std::string, GlyphChoice>> cases;
                            for (auto choice : glyphchoice::allCases) {
                                cases.emplace_back(glyphchoice::rawValue(choice), choice);
                            }
                            store.set(selection.theme, settings::parseChoice(value, cases));
                        })));

    out.push_back(actionEntry(
        {.key = "prompt.transient",
         .summary = "Entered command lines keep only the prompt's last line (or the theme's short form) in front",
         .details = std::string(needsTheme),
         .valueSyntax = "on|off",
         .values = settings::onOffValues(),
         .defaultValue = "off"},
        selectionAction([](const ThemeSelection& s) { return settings::formatBool(s.transient); }, "off",
                        [](const ThemeStore& store, const ThemeSelection& selection, std::string_view value) {
                            // The glyph choice in use is passed along, because set takes it before
                            // the transient flag; leaving the automatic choice here would undo
                            // what the user picked.
                            store.set(selection.theme, selection.glyphs, settings::parseBool(value));
                        })));

    out.push_back(actionEntry(
        {.key = "prompt.instant",
         .summary = "A new shell shows its first prompt at once, before the rest of ~/.zshrc runs",
         .details = "This adds a second line at the top of ~/.zshrc; what the file prints while loading appears "
                    "above the prompt. " +
                    std::string(needsTheme),
         .valueSyntax = "on|off",
         .values = settings::onOffValues(),
         .defaultValue = "off"},
        selectionAction([](const ThemeSelection& s) { return settings::formatBool(s.instant); }, "off",
                        [](const ThemeStore& store, const ThemeSelection& selection, std::string_view value) {
                            // The nullopt fills the place of the transient flag, so the call gives
                            // a value for instant alone.
                            store.set(selection.theme, selection.glyphs, std::nullopt, settings::parseBool(value));
                        })));
    return out;
}

ActionResult setPromptTheme(std::string_view value, const settings::SettingsContext& context) {
    const ThemeStore store = storeFor(context);
    // The lower-case copy serves only to recognise the two fixed words, so "Off" works too. A
    // theme id or path is taken from the original value, where case can matter.
    const std::string lower = settings::lowerCased(value);
    if (lower == "off") {
        store.turnOff();
        return changed("the prompt is drawn by your shell setup again");
    }
    if (lower == ThemeStore::customThemeID) {
        // Uses the design saved earlier, or the standard one when there is none, so "custom" works
        // before anything was made in Settings.
        store.saveDesign(store.loadDesign().value_or(PromptDesign::defaultDesign()), true);
    } else {
        // Ids and file paths both go through expandPath, so a path can be given in short form. The
        // glyph choice in use is kept when the theme changes; with no selection yet it starts as
        // automatic.
        const std::string reference = context.paths.expandPath(value);
        const auto selection = store.readSelection();
        store.set(reference, selection ? selection->glyphs : GlyphChoice::automatic);
    }
    return changed(themeSummary(store));
}

std::vector<Setting> designSettings() {
    std::vector<Setting> out;
    // Reading clamps while setting refuses: a stored 7 reads as "3" and a stored 0 as "1", but
    // typing 7 is an error. intField writes the stored number as it is, so this entry has
    // functions of its own.
    out.push_back(designEntry(
        "prompt.lines", "How many lines the prompt has; the command is typed on the last", std::nullopt,
        rangeText(1, PromptDesign::maxLines), {},
        {.get = [](const PromptDesign& d) { return std::to_string(std::clamp(d.lines, 1, PromptDesign::maxLines)); },
         .set = [](PromptDesign& d, std::string_view text,
                   const settings::SettingsContext&) {
             d.lines = static_cast<int>(settings::parseInteger(text, 1, PromptDesign::maxLines));
         },
         .reset = [](PromptDesign& d) { d.lines = PromptDesign::defaultDesign().lines; }}));
    out.push_back(designEntry("prompt.blank-line-before", "An empty line before each prompt", std::nullopt, "on|off",
                              settings::onOffValues(), boolField(&PromptDesign::blankLineBefore)));
    // The syntax is made from allLooks but the descriptions are written out, so a new look needs a
    // line here as well. The same holds for the edges below.
    out.push_back(designEntry("prompt.look", "Parts as colored text, or each on a background of its own", std::nullopt,
                              platform::joined(choiceValues(PromptDesign::allLooks), "|"),
                              {{"text", "Colored text on the terminal's background"},
                               {"blocks", "Every part on a background of its own"}},
                              choiceField(&PromptDesign::look, PromptDesign::allLooks)));
    out.push_back(designEntry("prompt.edge", "How a part's background ends in the blocks look",
                              "All but flat are icons of a Nerd Font: the terminal needs one.",
                              platform::joined(choiceValues(PromptDesign::allEdges), "|"),
                              {{"flat", "Straight"}, {"arrow", "An arrow"}, {"round", "A half circle"},
                               {"slant", "A slanted cut"}},
                              choiceField(&PromptDesign::edge, PromptDesign::allEdges)));
    // The bounds equal the ones the compiler clamps to, so a number accepted here reaches the
    // theme unchanged. They must be changed together, and so must those of prompt.duration-from.
    out.push_back(designEntry("prompt.folders",
                              "How many trailing folders the folder part shows; 0 shows the whole path", std::nullopt,
                              rangeText(0, 20), {}, intField(&PromptDesign::folders, 0, 20)));
    out.push_back(designEntry("prompt.from-repository",
                              "Inside a git repository, the folder starts at the repository's folder", std::nullopt,
                              "on|off", settings::onOffValues(), boolField(&PromptDesign::fromRepository)));
    out.push_back(designEntry(
        "prompt.duration-from",
        "Commands that ran at least this many seconds show how long they took (the duration part)", std::nullopt,
        rangeText(0, 86400), {}, intField(&PromptDesign::durationFrom, 0, 86400)));
    // Uses its own two words in place of choiceField's kebab-cased raw values. Reading, parsing,
    // the syntax and the error text each spell them out, so a change to one has to be made in all
    // four.
    out.push_back(designEntry(
        "prompt.clock", "Whether the time part shows a 24-hour or a 12-hour clock", std::nullopt, "24h|12h",
        {{"24h", "14:03"}, {"12h", "02:03 PM"}},
        memberField<PromptDesign::Clock>(
            &PromptDesign::clock,
            [](const PromptDesign::Clock& clock) { return clock == PromptDesign::Clock::h12 ? "12h" : "24h"; },
            [](std::string_view text) {
                const std::string lower = settings::lowerCased(text);
                if (lower == "24h") {
                    return PromptDesign::Clock::h24;
                }
                if (lower == "12h") {
                    return PromptDesign::Clock::h12;
                }
                throw ValueError("24h or 12h");
            })));
    out.push_back(designEntry("prompt.clock-seconds", "The time part shows seconds too", std::nullopt, "on|off",
                              settings::onOffValues(), boolField(&PromptDesign::clockSeconds)));

    // Made from allKinds, so a new kind shows up in the help by itself. The text kind is left out
    // because a prompt can have several text parts, with numbered ids; the pattern added after the
    // loop stands for them.
    std::vector<std::string> ids;
    for (auto kind : Block::allKinds) {
        if (kind != Block::Kind::text) {
            ids.push_back(settings::kebabCased(Block::rawValue(kind)));
        }
    }
    ids.emplace_back("text-<n>");
    // Reading, setting and resetting use the functions above as they are. The order is one list
    // for the whole prompt, and a part's place decides where it shows, so moving a part in the
    // list matters only against others at the same place.
    out.push_back(designEntry(
        "prompt.order", "The order of the prompt's parts (comma-separated part ids)",
        "Parts are shown in this order at each place (a line, or the right end). The parts listed come first, in the "
        "order given; the others keep their order after them. Part ids: " +
            platform::joined(ids, ", ") + ".",
        fmt::format("<part id>,<part id>,{}", ellipsis), {},
        {.get = partOrderText,
         .set = [](PromptDesign& d, std::string_view text, const settings::SettingsContext&) { setPartOrder(text, d); },
         .reset = resetPartOrder}));

    out.push_back(designEntry(
        "prompt.symbol", "What the command is typed after, at the end of the prompt's last line",
        "At most 12 characters; empty shows none. A new symbol takes the standard stand-in (prompt.symbol.stand-in).",
        "<text>", {},
        {.get = [](const PromptDesign& d) { return d.symbol.text; },
         .set =
             [](PromptDesign& d, std::string_view text, const settings::SettingsContext&) {
                 d.symbol.text = settings::checkText(text, symbolMaxLength, settings::EmptyText::allowed);
                 d.symbol.standIn.reset();
             },
         .reset =
             [](PromptDesign& d) {
                 d.symbol.text = PromptDesign::defaultDesign().symbol.text;
                 d.symbol.standIn.reset();
             }}));
    out.push_back(designEntry(
        "prompt.symbol.stand-in", "What terminals without Nerd Font icons show instead of a symbol with icons",
        "Used with prompt.glyphs auto, unicode or ascii; a symbol without icons shows as it is everywhere.", "<text>",
        {},
        {.get =
             [](const PromptDesign &d) {
                 return d.symbol.standIn.value_or(std::string(PromptDesign::Symbol::defaultText));
             },
         .set =
             [](PromptDesign &d, std::string_view text, const settings::SettingsContext &) {
                 std::string standIn = settings::checkText(text, symbolMaxLength, settings::EmptyText::allowed);
                 if (standIn.empty() || standIn == PromptDesign::Symbol::defaultText) {
                     d.symbol.standIn.reset();
                 } else {
                     d.symbol.standIn = std::move(standIn);
                 }
             },
         .reset = [](PromptDesign &d) { d.symbol.standIn.reset(); }}));

    using SymbolColor = std::optional<ThemeColor> PromptDesign::Symbol::*;
    // memberField takes members of PromptDesign itself, and these colours lie one level down in
    // Symbol, so the field is put together here. The codec is the one the parts' colours use, and
    // "none" clears the colour.
    auto symbolColor = [](SymbolColor member) -> DesignField {
        return {
            .get = [member](const PromptDesign &d) { return colorText(d.symbol.*member); },
            .set = [member](PromptDesign &d, std::string_view text,
                            const settings::SettingsContext &) { d.symbol.*member = parseColor(text); },
            .reset = [member](PromptDesign &d) { d.symbol.*member = PromptDesign::defaultDesign().symbol.*member; }};
    };
    // Shared by both colour entries, which differ in the member they point to and therefore in
    // their reset value.
    const auto colorValues = settings::ansiColorValues(std::string("The terminal's text color"));
    out.push_back(designEntry("prompt.symbol.color", "The symbol's color after a command that worked", std::nullopt,
                              colorSyntax(), colorValues, symbolColor(&PromptDesign::Symbol::color)));
    out.push_back(designEntry("prompt.symbol.error-color", "The symbol's color after a command that failed",
                              std::nullopt, colorSyntax(), colorValues,
                              symbolColor(&PromptDesign::Symbol::errorColor)));
    out.push_back(designEntry(
        "prompt.symbol.bold", "The symbol in bold", std::nullopt, "on|off", settings::onOffValues(),
        {.get = [](const PromptDesign& d) { return settings::formatBool(d.symbol.bold); },
         .set = [](PromptDesign& d, std::string_view text,
                   const settings::SettingsContext&) { d.symbol.bold = settings::parseBool(text); },
         .reset = [](PromptDesign& d) { d.symbol.bold = PromptDesign::defaultDesign().symbol.bold; }}));
    return out;
}

// Gives the entries of one part, whether or not the prompt has it. The id finds the block, while
// its kebab-cased form goes into keys and messages: an id gitBranch leads to keys like
// prompt.git-branch.color. The kind decides the wording, the new part's values and the extra
// entries at the end.
std::vector<Setting> partSettings(const std::string& id, Block::Kind kind) {
    const std::string keyID = settings::kebabCased(id);
    const std::string base = "prompt." + keyID;
    const std::string phrase = partDescription(kind);
    const std::string Phrase = capitalised(phrase);
    // Copied into each field below. Its block has the kind's defaults and the given id, and is
    // what reading returns while the prompt lacks the part.
    const PartContext part{id, "the prompt has no part " + keyID, Block(kind, id)};
    // Defaults are read from the standard part in the standard design; a part the
    // standard design lacks (a text part) is read as the new part added to it.
    PromptDesign withStandard = PromptDesign::defaultDesign();
    if (!withStandard.block(id)) {
        withStandard.blocks.push_back(part.fresh);
    }

    std::vector<Setting> out;
    auto add = [&](const std::string &attribute, std::string summary, std::optional<std::string> details,
                   std::string syntax, std::vector<SettingValueInfo> values, DesignField field,
                   bool hasDefault = true) {
        // The default is what the field itself reads from the standard design, so it has the same
        // form as a typed value: the place of the folder part gives "1". This must happen before
        // the field is moved into the entry on the next line.
        std::optional<std::string> standard = hasDefault ? std::optional(field.get(withStandard)) : std::nullopt;
        out.push_back(settings::fieldEntry(FieldKind::design, base + "." + attribute, std::move(summary),
                                           std::move(details), std::move(syntax), std::move(values),
                                           std::move(standard), std::move(field)));
    };
    const std::string shortTextDetails =
        fmt::format("At most {} characters; empty for none.", settings::shortTextMaxLength);

    // The fields from here to suffix exist for every kind of part; the switch below adds what a
    // single kind needs.
    add("on", "Whether the prompt shows " + phrase, std::nullopt, "on|off", settings::onOffValues(),
        partBool(part, &Block::isOn));
    add("place", "Where " + phrase + " shows: on the left of line 1, 2 or 3, or at the right end",
        "right: at the right end of the first line. A line past prompt.lines means the last line.", "1|2|3|right",
        {{"1", "The first line"}, {"2", "The second line"}, {"3", "The third line"}, {"right", "The right end"}},
        placeField(part));
    // One stored colour with two uses, so the help has to explain both. What it says of "none",
    // here and for text-color, repeats the fallbacks in the compiler's blockStyle, blue under
    // black text, and must change with them.
    add("color", Phrase + "'s color: its text in the text look, its background in the blocks look",
        "In the text look (prompt.look text) this colors the text of " + phrase + "; in the blocks look it is the " +
            "background of its block, and prompt." + keyID + ".text-color colors the text on it. " +
            "none: the terminal's own text color (text look) or blue (blocks look).",
        colorSyntax(), settings::ansiColorValues(std::string("The terminal's text color (blue in the blocks look)")),
        partColor(part, &Block::color));
    add("text-color", "The color of " + phrase + "'s text on its background, in the blocks look",
        "Only the blocks look (prompt.look blocks) uses it. none: black.", colorSyntax(),
        settings::ansiColorValues(std::string("Black")), partColor(part, &Block::textColor));
    add("bold", Phrase + " in bold", std::nullopt, "on|off", settings::onOffValues(), partBool(part, &Block::bold));
    add("italic", Phrase + " in italics", std::nullopt, "on|off", settings::onOffValues(),
        partBool(part, &Block::italic));
    add("underline", Phrase + " underlined", std::nullopt, "on|off", settings::onOffValues(),
        partBool(part, &Block::underline));
    // Both words are left out in the blocks look and get no style in the text look, unlike prefix
    // and suffix, which take the part's colour. The space between word and part is added when
    // compiling, so it needn't be typed.
    add("word-before",
        "A word before " + phrase + " in the terminal's own color, like \"on\" (text look only)", shortTextDetails,
        "<text>", {}, partShortText(part, &Block::wordBefore));
    add("word-after", "A word after " + phrase + " in the terminal's own color, like \"in\" (text look only)",
        shortTextDetails, "<text>", {}, partShortText(part, &Block::wordAfter));
    add("prefix", "Text right before " + phrase + " in its color: an icon, a bracket", shortTextDetails, "<text>", {},
        partShortText(part, &Block::prefix));
    add("suffix", "Text right after " + phrase + " in its color: an icon, a bracket", shortTextDetails, "<text>", {},
        partShortText(part, &Block::suffix));

    switch (kind) {
    case Block::Kind::user:
    case Block::Kind::host:
        // The wording follows the conditions the compiler sets: the user name shows over SSH or as
        // root, the computer's name over SSH alone.
        add("only-remote",
            "Shows " + phrase + " only in an SSH session" + (kind == Block::Kind::user ? " or as root" : ""),
            std::nullopt, "on|off", settings::onOffValues(), partBool(part, &Block::onlyRemote));
        break;
    case Block::Kind::language:
        // The codec is written out because choiceField works on members of the design and this one
        // belongs to a block. With "nerd", a terminal without such a font gets the emoji or the
        // bare version instead.
        add("icons", "What shows before each version: nothing, an emoji or a Nerd Font icon", std::nullopt,
            platform::joined(choiceValues(PromptDesign::allIcons), "|"),
            {{"off", "Nothing"},
             {"emoji", "An emoji: \u2B22 \U0001F40D \U0001F980"},
             {"nerd", "A Nerd Font icon (the terminal needs one)"}},
            partField<PromptDesign::Icons>(
                part, &Block::icons,
                [](const PromptDesign::Icons& icons) { return settings::kebabCased(PromptDesign::rawValue(icons)); },
                [](std::string_view text) { return parseChoice(text, PromptDesign::allIcons); }));
        add("languages", "The languages whose project version is shown",
            "Comma-separated, from " + platform::joined(languageNames(), ", ") + "; none shows no language.",
            fmt::format("<language>,<language>,{}|none", ellipsis), {}, languagesField(part));
        break;
    case Block::Kind::text:
        // Added with hasDefault false, so the entry has no default. The reset command in the help
        // names the part's key without an attribute, since it removes the part as a whole and not
        // just its text.
        add("text", "What this text part says",
            fmt::format("At most {} characters. Setting it the first time adds the part at the end of the prompt's "
                        "first line; `quillfen settings reset {}` removes it.",
                        partTextMaxLength, base),
            "<text>", {}, textField(part), false);
        break;
    default:
        break;
    }
    return out;
}

// Registers functions and not finished lists, so entries are built when the catalogue asks and the
// theme list is read at that time. The paths are copied into the closure because sources may
// outlive the caller's object.
void addTo(settings::CatalogSources& sources, const platform::UserPaths& paths) {
    sources.promptTheme = [paths] { return themeSettings(paths); };
    sources.promptDesign = designSettings;
    sources.promptPart = [](const std::string& id, std::string_view kind) {
        // A kind name that isn't known is treated as a text part, so the caller gets usable
        // entries and no error.
        return partSettings(id, Block::kindNamed(kind).value_or(Block::Kind::text));
    };
}

} // namespace quillfen::prompt::PromptSettings
