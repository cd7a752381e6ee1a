/*
 * Builds the catalogue entries through which the tab title's settings are read, changed and reset.
 * Each entry pairs its texts with closures that work on whatever TabTitleDesign they are handed,
 * so nothing here keeps a design. tabTitleSettings puts the whole-design entries first and then
 * asks partSettings for those of each part, whose closures come from partField. Keys and order
 * lists use kebab-cased ids, while lookups in a design use the ids as the parts hold them. A new
 * value is parsed before the design is touched.
 */
#include "QuillfenLook/TabTitleSettings.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/Desktop/Text.hpp"

namespace quillfen::look::TabTitleSettings {

using settings::CatalogSources;
using settings::Field;
using settings::FieldKind;
using settings::Setting;
using settings::SettingStorage;
using settings::SettingValueInfo;
using settings::SettingsContext;
using settings::SettingsError;
using settings::checkShortText;
using settings::formatBool;
using settings::kebabCased;
using settings::listPieces;
using settings::onOffValues;
using settings::parseBool;
using settings::parseInteger;
using settings::partOrder;
using settings::shortTextMaxLength;

using shell::TabTitleDesign;
using Kind = TabTitleDesign::Kind;
using Part = TabTitleDesign::Part;
using TitleField = Field<TabTitleDesign>;

namespace {

// Feeds both the range shown to the user and the range the parser enforces, so the two cannot
// drift apart.
constexpr std::int64_t folderLimit = TabTitleDesign::folderLimit;

std::string keyID(std::string_view id) { return kebabCased(id); }

Setting entry(std::string key, std::string summary, std::optional<std::string> details, std::string syntax,
              std::vector<SettingValueInfo> values, std::optional<std::string> defaultValue, TitleField field) {
    return settings::fieldEntry(FieldKind::tabTitle, std::move(key), std::move(summary), std::move(details),
                                std::move(syntax), std::move(values), std::move(defaultValue), std::move(field));
}

std::string noun(Kind kind) {
    switch (kind) {
    case Kind::folder:
        return "the current folder";
    case Kind::gitBranch:
        return "the git branch";
    case Kind::command:
        return "the command that runs";
    case Kind::user:
        return "the user name";
    case Kind::host:
        return "the computer's name";
    case Kind::text:
        break;
    }
    // Text parts end up here, as does a value outside the enumeration, so the function returns a
    // string in every case.
    return "this text part";
}

// The part of that id in the standard design; a text part, which it lacks, is on and
// says "text".
Part defaultPart(const std::string& id, Kind kind) {
    for (const auto& part : TabTitleDesign::standard().parts) {
        if (part.id == id) {
            return part;
        }
    }
    // The third argument is the on state: true for a text part, false for a fixed kind the
    // standard design happens not to hold.
    return Part(id, kind, kind == Kind::text, "", "text");
}

// The pointer leads into design.parts, so it is good only until that vector changes. Null means
// the design has no such part.
const Part* partIn(const TabTitleDesign& design, const std::string& id) {
    auto found = std::find_if(design.parts.begin(), design.parts.end(), [&](const Part& p) { return p.id == id; });
    return found == design.parts.end() ? nullptr : &*found;
}

Part* partIn(TabTitleDesign& design, const std::string& id) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is allowed because the caller's design was not const to begin with.
    return const_cast<Part*>(partIn(std::as_const(design), id));
}

// One field of a part: read from the part or the default part, parsed before the part
// must exist, reset to the default part's value.
template <class T>
TitleField partField(const std::string& id, const Part& fallback, T Part::*member,
                     std::function<std::string(const T&)> text, std::function<T(std::string_view)> parse,
                     bool resettable) {
    // Built once here and copied into the set closure, which may run long after this function's
    // arguments are gone. For the same reason the closures capture id and fallback by value.
    const std::string missing = "the tab title has no part " + keyID(id);
    TitleField field{
        .get =
            [id, fallback, member, text](const TabTitleDesign& design) {
                // Reading never fails on a missing part: it reports the fallback. A text id found
                // in neither this design nor the standard one therefore reads as "text" and as on.
                const Part* part = partIn(design, id);
                return text((part ? *part : fallback).*member);
            },
        .set =
            [id, missing, member, parse](TabTitleDesign& design, std::string_view value, const SettingsContext&) {
                // Parsing comes first, so a bad value is reported as such even when the part is
                // missing, and the part keeps its old value if parse throws.
                T parsed = parse(value);
                Part* part = partIn(design, id);
                if (!part) {
                    throw SettingsError(missing);
                }
                part->*member = std::move(parsed);
            },
        .reset = {}};
    // When the field is not resettable, reset stays empty rather than becoming a closure that does
    // nothing.
    if (resettable) {
        field.reset = [id, fallback, member](TabTitleDesign& design) {
            // Resetting a part the design lacks does nothing, whereas setting it throws.
            if (Part* part = partIn(design, id)) {
                part->*member = fallback.*member;
            }
        };
    }
    return field;
}

// Stands in as the formatter for string members, since partField needs one for every type.
std::string sameText(const std::string& text) { return text; }

// These ids are not kebab-cased, because reorder is given ids as the parts hold them.
std::vector<std::string> standardIDs() {
    std::vector<std::string> ids;
    for (const auto& part : TabTitleDesign::standard().parts) {
        ids.push_back(part.id);
    }
    return ids;
}

} // namespace

// Parts with the ids a and b give "a,b"; an empty list gives an empty string. The order entry uses
// this for its default as well as its current value, so both are written alike.
std::string orderText(const std::vector<Part>& parts) {
    std::vector<std::string> ids;
    for (const auto& part : parts) {
        ids.push_back(keyID(part.id));
    }
    return fmt::format("{}", fmt::join(ids, ","));
}

void setOrder(TabTitleDesign& design, std::string_view text) {
    // Filled in the order of design.parts, so an index into known is also an index into the parts.
    std::vector<std::string> known;
    for (const auto& part : design.parts) {
        known.push_back(keyID(part.id));
    }
    std::vector<std::string> ids;
    // Matching is done on kebab-cased ids, and the index leads back to the id the part really has.
    // With parts a, b, c the text "c" matches index 2, and the title ends up as c, a, b.
    for (auto index : partOrder(listPieces(text, platform::trimmedWhiteSpace), known)) {
        ids.push_back(design.parts[index].id);
    }
    // The only change to the design, and the last step: an error thrown while splitting or
    // matching the text leaves the order alone.
    design.reorder(ids);
}

std::vector<Setting> baseSettings() {
    // Used for the default texts only. The reset closures ask for standard() again when they run,
    // so they hold no reference to this local.
    const TabTitleDesign& standard = TabTitleDesign::standard();
    std::vector<Setting> out;
    out.push_back(entry(
        "terminals.tab-title",
        "Quillfen sets the terminal's tab and window title from the parts below; off: the terminal's own",
        "Set by zsh and bash before each prompt (OSC 0); not inside tmux or screen. off gives open tabs the "
        "terminal's own title back. Saved in ~/.config/quillfen/tab-title.json, so it stays when the integration is "
        "removed.",
        "on|off", onOffValues(), formatBool(standard.isOn),
        {.get = [](const TabTitleDesign& d) { return formatBool(d.isOn); },
         .set = [](TabTitleDesign& d, std::string_view text, const SettingsContext&) { d.isOn = parseBool(text); },
         .reset = [](TabTitleDesign& d) { d.isOn = TabTitleDesign::standard().isOn; }}));
    out.push_back(entry(
        "terminals.tab-title.separator", "What shows between two parts of the tab title",
        fmt::format("At most {} characters; empty puts the parts right next to each other.", shortTextMaxLength),
        "<text>", {}, standard.separator,
        {.get = [](const TabTitleDesign& d) { return d.separator; },
         .set = [](TabTitleDesign& d, std::string_view text,
                   const SettingsContext&) { d.separator = checkShortText(text); },
         .reset = [](TabTitleDesign& d) { d.separator = TabTitleDesign::standard().separator; }}));
    out.push_back(entry(
        "terminals.tab-title.folders",
        "How many trailing folders the folder part shows; 0 shows the whole path (~/\u2026 under the home folder)",
        std::nullopt, fmt::format("0\u2013{}", folderLimit), {}, std::to_string(standard.folders),
        {.get = [](const TabTitleDesign& d) { return std::to_string(d.folders); },
         .set = [](TabTitleDesign& d, std::string_view text,
                   const SettingsContext&) { d.folders = parseInteger(text, 0, folderLimit); },
         .reset = [](TabTitleDesign& d) { d.folders = TabTitleDesign::standard().folders; }}));
    // Text parts are left out because they have numbered ids; the details below cover them with
    // "text-<n>".
    std::vector<std::string> kindIDs;
    for (Kind kind : TabTitleDesign::allKinds) {
        if (kind != Kind::text) {
            kindIDs.push_back(keyID(TabTitleDesign::rawValue(kind)));
        }
    }
    // Reset passes the standard ids to reorder instead of assigning the standard parts, which
    // would also overwrite each part's icon and on state.
    out.push_back(entry(
        "terminals.tab-title.order", "The order of the tab title's parts (comma-separated part ids)",
        "The parts listed come first, in the order given; the others keep their order after them. Part ids: " +
            fmt::format("{}", fmt::join(kindIDs, ", ")) + ", text-<n>.",
        "<part id>,<part id>,\u2026", {}, orderText(standard.parts),
        {.get = [](const TabTitleDesign& d) { return orderText(d.parts); },
         .set = [](TabTitleDesign& d, std::string_view text, const SettingsContext&) { setOrder(d, text); },
         .reset = [](TabTitleDesign& d) { d.reorder(standardIDs()); }}));
    return out;
}

std::vector<Setting> partSettings(const std::string& id, Kind kind) {
    // The key carries the kebab-cased id, but the closures made below search the design with the
    // plain id.
    const std::string base = "terminals.tab-title." + keyID(id);
    const Part fallback = defaultPart(id, kind);
    const std::string what = noun(kind);
    std::vector<Setting> out;
    // The details are spelled out as an optional because a string literal and nullopt have no
    // common type for the conditional.
    out.push_back(entry(base + ".on", "Whether the tab title shows " + what,
                        kind == Kind::command
                            ? std::optional<std::string>(
                                  "It shows only while a command runs, and only in zsh (bash shows no command).")
                            : std::nullopt,
                        "on|off", onOffValues(), formatBool(fallback.isOn),
                        partField<bool>(id, fallback, &Part::isOn, formatBool, parseBool, true)));
    out.push_back(entry(
        base + ".icon", "What shows before " + what + ", with a space between",
        fmt::format("At most {} characters; empty for none. Title bars use the system font: emoji and symbols show, "
                    "and Nerd Font Material Design icons (U+F0000 and up) when a Nerd Font is installed; other Nerd "
                    "Font icons show as a box.",
                    shortTextMaxLength),
        "<text>", {}, fallback.icon,
        partField<std::string>(id, fallback, &Part::icon, sameText, checkShortText, true)));
    // Only this entry has neither a default nor a reset closure. Its set closure throws when the
    // part is missing, so a new text part must be in the design before the closure runs.
    if (kind == Kind::text) {
        out.push_back(entry(
            base + ".text", "What this text part says",
            fmt::format("At most {} characters. Setting it the first time adds the part at the end of the tab "
                        "title; `quillfen settings reset {}` removes it.",
                        shortTextMaxLength, base),
            "<text>", {}, std::nullopt,
            partField<std::string>(id, fallback, &Part::text, sameText, checkShortText, false)));
    }
    return out;
}

// Entries follow a fixed order: the base ones, two for each fixed kind, then three for each text
// id, so two text ids add six. An id given twice gets its entries twice, as nothing here removes
// duplicates.
std::vector<Setting> tabTitleSettings(const std::vector<std::string>& textIDs) {
    auto out = baseSettings();
    for (Kind kind : TabTitleDesign::allKinds) {
        if (kind != Kind::text) {
            // The kind's raw value doubles as the part id, so it has to match the id in the
            // standard design; otherwise defaultPart makes up a part that is off.
            for (auto& s : partSettings(std::string(TabTitleDesign::rawValue(kind)), kind)) {
                out.push_back(std::move(s));
            }
        }
    }
    for (const auto& id : textIDs) {
        for (auto& s : partSettings(id, Kind::text)) {
            out.push_back(std::move(s));
        }
    }
    return out;
}

void addTo(CatalogSources& sources) {
    sources.tabTitle = tabTitleSettings;
    sources.tabTitlePart = [](const std::string& id, std::string_view kind) {
        // A kind string that names no known kind is treated as text, so the part also gets a .text
        // entry.
        return partSettings(id, TabTitleDesign::kindFromRawValue(kind).value_or(Kind::text));
    };
}

} // namespace quillfen::look::TabTitleSettings
