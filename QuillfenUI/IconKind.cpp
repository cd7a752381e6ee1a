/*
 * Describes the icon kinds from one constant table, maps completion suggestions onto them, and
 * reads and writes a kind's override as JSON. The lookup functions index the table by enum value,
 * and the JSON code indexes its key list by variant alternative, so the order of both lists is
 * part of their meaning. Writing and reading mirror each other: a glyph is stored under the key at
 * its variant index, and that key's position picks the alternative again on reading. Input of the
 * wrong shape throws IconDecodingError rather than falling back to a default.
 */
#include "QuillfenUI/IconKind.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "QuillfenUI/RGBAJson.hpp"
#include "platform/Desktop/Text.hpp"

namespace quillfen::ui {
namespace {

struct KindInfo {
    IconKind kind;
    // The views in this struct point at string literals, so what rawValue, title and the others
    // return stays valid for the whole run.
    std::string_view raw;
    std::string_view title;
    std::string_view summary;
    std::string_view symbol;
    SystemColor color;
};

// Rows must stand in the order of the IconKind enumerators, because info() indexes with the enum
// value: script is 3 and picks the fourth row.
constexpr std::array<KindInfo, 7> kinds{{
    {IconKind::command, "command", "Command", "Commands and subcommands", "terminal", SystemColor::blue},
    {IconKind::option, "option", "Option", "Flags, like --help", "flag", SystemColor::orange},
    {IconKind::value, "value", "Value", "Values to fill in", "square.dashed", SystemColor::gray},
    {IconKind::script, "script", "Script", "package.json scripts and make targets", "play.fill", SystemColor::green},
    {IconKind::file, "file", "File", "Files", "doc", SystemColor::teal},
    {IconKind::folder, "folder", "Folder", "Folders", "folder", SystemColor::mint},
    {IconKind::other, "other", "Suggestion", "Everything else", "star", SystemColor::purple},
}};

const KindInfo& info(IconKind kind) { return kinds[static_cast<size_t>(kind)]; }

// The order matches the alternatives of KindIcon::Glyph: Symbol 0, Text 1, Image 2. The strings
// are also the JSON keys, so renaming one makes earlier JSON unreadable.
constexpr std::array<std::string_view, 3> glyphKeys{"symbol", "text", "image"};

} // namespace

const std::vector<IconKind>& allIconKinds() {
    // This list is kept apart from the table above; a kind left out here would get no entries from
    // popupSettings, which walks it.
    static const std::vector<IconKind> all = {IconKind::command, IconKind::option, IconKind::value, IconKind::script,
                                              IconKind::file,    IconKind::folder, IconKind::other};
    return all;
}

std::string_view rawValue(IconKind kind) { return info(kind).raw; }
std::string_view title(IconKind kind) { return info(kind).title; }
std::string_view summary(IconKind kind) { return info(kind).summary; }
std::string_view symbolName(IconKind kind) { return info(kind).symbol; }
SystemColor defaultColor(IconKind kind) { return info(kind).color; }

const std::vector<std::string_view>& drawnSymbolNames() {
    // The kinds' own symbols (terminal, flag, square.dashed, play.fill, doc, folder, star)
    // and the warning's are among these.
    static const std::vector<std::string_view> names = {
        "play.fill", "play.circle.fill", "forward.fill", "bolt.fill", "hammer.fill", "wrench.and.screwdriver.fill",
        "gearshape.fill", "terminal", "terminal.fill", "chevron.right", "chevron.right.2", "command", "option",
        "return", "flag", "flag.fill", "tag", "tag.fill", "number", "at", "textformat", "curlybraces",
        "chevron.left.forwardslash.chevron.right", "square.dashed", "pencil", "doc", "doc.fill", "doc.text",
        "folder", "folder.fill", "archivebox.fill", "shippingbox.fill", "cube.fill", "star", "star.fill", "sparkles",
        "wand.and.stars", "lightbulb.fill", "flame.fill", "leaf.fill", "heart.fill", "bookmark.fill",
        "paperplane.fill", "airplane", "ant.fill", "ladybug.fill", "testtube.2", "checkmark.seal.fill",
        "checkmark.circle.fill", "xmark.circle.fill", "exclamationmark.triangle.fill", "shield.fill", "lock.fill",
        "key.fill", "link", "globe", "cloud.fill", "server.rack", "cpu", "memorychip", "externaldrive.fill",
        "network", "puzzlepiece.fill", "gamecontroller.fill", "music.note", "photo", "circle.fill", "square.fill",
        "triangle.fill", "diamond.fill", "hexagon.fill", "arrow.right", "arrow.right.circle.fill",
        "arrow.triangle.branch", "arrow.triangle.2.circlepath", "list.bullet", "slider.horizontal.3", "eye",
        "person.fill", "house.fill", "trash.fill",
    };
    return names;
}

bool isDrawnSymbol(std::string_view name) {
    const auto& names = drawnSymbolNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<IconKind> iconKindFrom(std::string_view raw) {
    for (const auto& k : kinds) {
        if (k.raw == raw) {
            return k.kind;
        }
    }
    return std::nullopt;
}

IconKind iconKind(completion::SuggestionKind kind) {
    using completion::SuggestionKind;
    // Without a default label a compiler can warn when a SuggestionKind has no case; the return
    // after the switch covers a value that matches none.
    switch (kind) {
    case SuggestionKind::subcommand: return IconKind::command;
    case SuggestionKind::option: return IconKind::option;
    case SuggestionKind::arg:
    case SuggestionKind::auto_: return IconKind::value;
    case SuggestionKind::special:
    case SuggestionKind::shortcut:
    case SuggestionKind::mixin: return IconKind::other;
    case SuggestionKind::file: return IconKind::file;
    case SuggestionKind::folder: return IconKind::folder;
    case SuggestionKind::script: return IconKind::script;
    }
    return IconKind::other;
}

std::optional<KindIcon::Glyph> KindIcon::typedText(std::string_view typed) {
    // Trimming comes before the cut, so leading blanks don't use up the two characters: "  abc"
    // gives "ab".
    auto trimmed = platform::trimmedWhiteSpace(typed);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return Text{platform::graphemePrefix(trimmed, 2)};
}

nlohmann::json toJson(const KindIcon::Glyph& glyph) {
    auto key = glyphKeys[glyph.index()];
    auto text = std::visit(
        [](const auto& g) -> const std::string& {
            using G = std::decay_t<decltype(g)>;
            // Each alternative names its string differently; if constexpr drops the branches that
            // would not compile for the others.
            if constexpr (std::is_same_v<G, KindIcon::Symbol>) {
                return g.name;
            } else if constexpr (std::is_same_v<G, KindIcon::Text>) {
                return g.text;
            } else {
                return g.fileName;
            }
        },
        glyph);
    // The doubled braces matter: nlohmann builds an object only from a list of pairs that start
    // with a string. Text{"ab"} becomes {"text": {"_0": "ab"}}.
    return {{std::string(key), {{"_0", text}}}};
}

KindIcon::Glyph glyphFromJson(const nlohmann::json& value) {
    if (!value.is_object()) {
        throw IconDecodingError("Expected an object for a glyph.");
    }
    int found = 0;
    size_t which = 0;
    for (size_t i = 0; i < glyphKeys.size(); ++i) {
        if (value.contains(glyphKeys[i])) {
            ++found;
            which = i;
        }
    }
    // Two known keys give 2 and an empty object gives 0, and both are refused. Unknown extra keys
    // are not counted, so they do no harm to an otherwise valid glyph.
    if (found != 1) {
        throw IconDecodingError("Invalid number of keys found, expected one.");
    }
    const auto& inner = value.at(glyphKeys[which]);
    if (!inner.is_object() || !inner.contains("_0") || !inner.at("_0").is_string()) {
        throw IconDecodingError("Expected a text under \"_0\".");
    }
    auto text = inner.at("_0").get<std::string>();
    // Exactly one key was found, so which is a valid index into glyphKeys and the default case
    // stands for 2, the image.
    switch (which) {
    case 0: return KindIcon::Symbol{text};
    case 1: return KindIcon::Text{text};
    default: return KindIcon::Image{text};
    }
}

nlohmann::json toJson(const KindIcon& icon) {
    // Starting from an object makes an icon without overrides come out as {} rather than null,
    // which kindIconFromJson would refuse.
    auto out = nlohmann::json::object();
    if (icon.glyph) {
        out["glyph"] = toJson(*icon.glyph);
    }
    if (icon.color) {
        out["color"] = toJson(*icon.color);
    }
    return out;
}

KindIcon kindIconFromJson(const nlohmann::json& value) {
    if (!value.is_object()) {
        throw IconDecodingError("Expected an object for a kind icon.");
    }
    KindIcon icon;
    // A missing key and an explicit null both mean no override; a value that is present but
    // malformed throws.
    if (auto it = value.find("glyph"); it != value.end() && !it->is_null()) {
        icon.glyph = glyphFromJson(*it);
    }
    if (auto it = value.find("color"); it != value.end() && !it->is_null()) {
        icon.color = rgbaFromJson(*it);
        // An empty result means a colour was given but could not be read, which must not pass for
        // "no override".
        if (!icon.color) {
            throw IconDecodingError("Expected a colour with red, green, blue and alpha.");
        }
    }
    return icon;
}

} // namespace quillfen::ui
