/*
 * Turns a scheme document into a ColorScheme and back. Reading works by removal: each reader takes
 * its key out of the parsed object and checks it, so whatever is left at the end is an unknown
 * key. The first fault throws, which makes the order of the calls in fromData the order in which
 * faults are reported. Writing leaves out unset optional members, which reading accepts as absent.
 */
#include "QuillfenColors/ColorScheme.hpp"

#include "platform/Desktop/Appearance.hpp"
#include "platform/Json.hpp"
#include "platform/Desktop/Text.hpp"

#include <nlohmann/json.hpp>

namespace quillfen::colors {

namespace {

using nlohmann::json;

constexpr std::string_view notAnObject = "scheme: not a JSON object (or larger than 64 KB)";
constexpr std::string_view colorExample = ": expected a color like #1a2b3c";

// Marked as never returning, so readers such as readAppearance can end in it without a return
// value.
[[noreturn]] void fail(const std::string& message) { throw ColorError(message); }

std::string keyPath(std::string_view key) { return "scheme." + std::string(key); }

// Takes a member out of the object; none when absent or null.
std::optional<json> take(json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    // Moved out before the erase, which destroys the member and invalidates the iterator.
    json value = std::move(*it);
    object.erase(it);
    // A null member is erased as well, so "cursor": null counts as absent and is not reported
    // later as an unknown key.
    if (value.is_null()) {
        return std::nullopt;
    }
    return value;
}

bool isPlainText(const json& value) {
    return value.is_string() && !platform::containsControl(value.get_ref<const std::string&>());
}

// A present member must be text without control characters.
std::optional<std::string> takeText(json& object, const char* key) {
    auto value = take(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!isPlainText(*value)) {
        fail(keyPath(key) + ": expected text without control characters");
    }
    return value->get<std::string>();
}

std::optional<RGB> takeColor(json& object, const char* key) {
    auto text = takeText(object, key);
    if (!text) {
        return std::nullopt;
    }
    auto color = RGB::fromHex(*text);
    if (!color) {
        fail(keyPath(key) + std::string(colorExample));
    }
    return color;
}

RGB takeRequiredColor(json& object, const char* key) {
    // contains() has to come first: on a mutable object, operator[] would insert a null member for
    // an absent key.
    if (!object.contains(key) || object[key].is_null()) {
        fail(keyPath(key) + ": missing");
    }
    // The member is known to be present and not null, so takeColor either returns a colour or
    // throws, and the dereference has a value.
    return *takeColor(object, key);
}

void readFormat(json& object) {
    auto format = take(object, "format");
    // The type is tested before the value is read, so "1" as text and 1.0 are both refused, as is
    // a missing format.
    const bool isOne = format && format->is_number_integer() && format->get<long long>() == ColorScheme::formatVersion;
    if (!isOne) {
        fail("scheme.format: expected " + std::to_string(ColorScheme::formatVersion));
    }
}

std::string readName(json& object) {
    auto name = takeText(object, "name");
    // The length is counted in graphemes, not bytes, so accented letters do not use up the limit
    // faster. 64 pass, 65 fail.
    if (!name || name->empty() || platform::graphemeCount(*name) > 64) {
        fail("scheme.name: missing, empty or longer than 64 characters");
    }
    return *name;
}

ColorScheme::Appearance readAppearance(json& object) {
    auto text = takeText(object, "appearance");
    // An absent appearance compares unequal to both words and so reaches the same error as a wrong
    // one.
    if (text == "dark") {
        return ColorScheme::Appearance::dark;
    }
    if (text == "light") {
        return ColorScheme::Appearance::light;
    }
    fail("scheme.appearance: expected \"dark\" or \"light\"");
}

std::vector<RGB> readPalette(json& object) {
    auto value = take(object, "ansi");
    // The checks run from left to right, so size and elements are looked at only once the value is
    // known to be an array. The reference taken to each string below relies on this.
    const bool shaped = value && value->is_array() && value->size() == 16 &&
                        std::all_of(value->begin(), value->end(), [](const json& e) { return e.is_string(); });
    if (!shaped) {
        fail("scheme.ansi: expected 16 colors");
    }
    std::vector<RGB> palette;
    for (size_t i = 0; i < value->size(); ++i) {
        auto color = RGB::fromHex((*value)[i].get_ref<const std::string&>());
        if (!color) {
            // The index in the message counts from 0, so the last of the 16 colours is
            // scheme.ansi[15].
            fail("scheme.ansi[" + std::to_string(i) + "]" + std::string(colorExample));
        }
        palette.push_back(*color);
    }
    return palette;
}

SyntaxColors readSyntax(json& object) {
    auto value = take(object, "syntax");
    SyntaxColors syntax;
    // The whole member is optional; an empty map means the scheme sets no syntax colours of its
    // own.
    if (!value) {
        return syntax;
    }
    if (!value->is_object()) {
        fail("scheme.syntax: expected an object");
    }
    // Members come in byte order of their keys.
    for (const auto& [key, member] : value->items()) {
        auto role = syntaxrole::fromRawValue(key);
        if (!role) {
            // An unknown key can be nearly as long as the document, so the message shows at most
            // 40 graphemes of it.
            fail("scheme.syntax: unknown part \"" + platform::graphemePrefix(key, 40) + "\"");
        }
        std::optional<SyntaxColor> color;
        // A member that is not text leaves the colour unset and ends in the same message as text
        // that cannot be parsed.
        if (member.is_string()) {
            color = SyntaxColor::parse(member.get_ref<const std::string&>());
        }
        if (!color) {
            fail("scheme.syntax." + key + ": expected a color like #1a2b3c or an ANSI color name like bright-black");
        }
        syntax.emplace(*role, *color);
    }
    return syntax;
}

} // namespace

std::string_view appearanceName(ColorScheme::Appearance appearance) {
    return appearance == ColorScheme::Appearance::dark ? "dark" : "light";
}

ColorScheme ColorScheme::make(std::string name, Appearance appearance, RGB background, RGB foreground,
                              std::vector<RGB> ansi) {
    // Three given colours are followed by 13 black ones; of 20, the last four are dropped.
    ansi.resize(16, RGB{});
    ColorScheme scheme;
    scheme.name = std::move(name);
    scheme.appearance = appearance;
    scheme.background = background;
    scheme.foreground = foreground;
    scheme.ansi = std::move(ansi);
    return scheme;
}

ColorScheme ColorScheme::fromData(std::string_view data) {
    // Checked before parsing, so an oversized document costs no parsing work. Exactly 65,536 bytes
    // are still accepted.
    if (data.size() > maxDocumentBytes) {
        fail(std::string(notAnObject));
    }
    // The false turns parse exceptions off: malformed text comes back as a discarded value, which
    // the next line reports with the scheme's own message.
    json object = json::parse(data, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        fail(std::string(notAnObject));
    }
    readFormat(object);
    ColorScheme scheme;
    scheme.name = readName(object);
    scheme.appearance = readAppearance(object);
    scheme.credit = takeText(object, "credit").value_or("");
    scheme.background = takeRequiredColor(object, "background");
    scheme.foreground = takeRequiredColor(object, "foreground");
    scheme.cursor = takeColor(object, "cursor");
    scheme.cursorText = takeColor(object, "cursor_text");
    scheme.selectionBackground = takeColor(object, "selection_background");
    scheme.selectionForeground = takeColor(object, "selection_foreground");
    scheme.ansi = readPalette(object);
    scheme.syntax = readSyntax(object);
    // Must come after every reader, since a key not yet taken would look unknown. Only the first
    // leftover key is named.
    if (!object.empty()) {
        fail("scheme: unknown key \"" + platform::graphemePrefix(object.begin().key(), 40) + "\"");
    }
    return scheme;
}

std::string ColorScheme::jsonData() const {
    json object = {{"format", formatVersion},
                   {"name", name},
                   {"appearance", appearanceName(appearance)},
                   {"background", background.hex()},
                   {"foreground", foreground.hex()}};
    // Written at whatever length the palette has, while fromData takes back exactly 16 colours,
    // the length make() ensures.
    json palette = json::array();
    for (const auto& color : ansi) {
        palette.push_back(color.hex());
    }
    object["ansi"] = std::move(palette);
    if (!credit.empty()) {
        object["credit"] = credit;
    }
    // Pairs each document key with a pointer to its member, so the colours are not copied. The
    // keys must match those fromData takes, or a written document would be refused as having an
    // unknown key.
    const std::pair<const char*, const std::optional<RGB>*> optional[] = {
        {"cursor", &cursor},
        {"cursor_text", &cursorText},
        {"selection_background", &selectionBackground},
        {"selection_foreground", &selectionForeground}};
    for (const auto& [key, color] : optional) {
        if (*color) {
            object[key] = (*color)->hex();
        }
    }
    if (!syntax.empty()) {
        json roles = json::object();
        for (const auto& [role, color] : syntax) {
            // The role's raw name becomes the key, the same form readSyntax turns back into a
            // role.
            roles[std::string(syntaxrole::rawValue(role))] = color.text();
        }
        object["syntax"] = std::move(roles);
    }
    // nlohmann throws when it serialises text that is not valid UTF-8. Callers then get an empty
    // string instead of an exception, so emptiness is the sign of failure.
    try {
        return platform::prettyJson(object);
    } catch (const std::exception&) {
        return {};
    }
}

ColorScheme::Appearance ColorScheme::currentAppearance() {
    return platform::desktopPrefersDark() ? Appearance::dark : Appearance::light;
}

} // namespace quillfen::colors
