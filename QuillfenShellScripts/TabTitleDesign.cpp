/*
 * Holds the design of a terminal tab title as an ordered list of parts, and turns it into stored
 * JSON and into a compact text form. Input from JSON is type-checked, merged over the standard
 * design and passed to the constructor, which normalises it: one part for each fixed kind, unique
 * ids, cleaned texts and a clamped folder count. The editing methods find parts by id and rely on
 * that uniqueness. Hidden parts stay in the list, so their place and content survive until they
 * are shown again.
 */
#include "QuillfenShellScripts/TabTitleDesign.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "platform/Desktop/Text.hpp"

namespace quillfen::shell {

namespace {

using Kind = TabTitleDesign::Kind;

// Text is left out because a design may hold several text parts or none. The order here is the
// order in which normalise appends missing parts.
constexpr std::array<Kind, 5> fixedKinds{Kind::folder, Kind::gitBranch, Kind::command, Kind::user, Kind::host};

// n of a canonical "text-<n>" id: decimal, n >= 1, no sign, no leading zero.
std::optional<uint64_t> textNumber(std::string_view id) {
    constexpr std::string_view prefix = "text-";
    if (!id.starts_with(prefix)) {
        return std::nullopt;
    }
    std::string_view digits = id.substr(prefix.size());
    // Refusing a leading zero gives each number a single spelling: "text-7" is accepted and
    // "text-07" is not, so two ids cannot share a number.
    if (digits.empty() || digits.front() == '0') {
        return std::nullopt;
    }
    uint64_t n = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops quietly at the first non-digit, so the end must be compared too, or
    // "text-7a" would pass as 7. A number too large for 64 bits sets the error.
    if (error != std::errc() || end != digits.data() + digits.size() || n == 0) {
        return std::nullopt;
    }
    return n;
}

// Decodes one UTF-8 scalar at i (input already repaired); returns its length.
size_t scalarAt(std::string_view text, size_t i, char32_t& scalar) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    length = std::min(length, text.size() - i);
    // The mask keeps the payload bits of the lead byte, and each following byte adds six. For C3
    // A9 the length is 2, C3 & 1F is 3, and 3 << 6 | 29 gives E9 (all in hex).
    scalar = length == 1 ? c : c & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) {
        scalar = (scalar << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return length;
}

// An absent key and a null value look the same to the caller, which then keeps its fallback. The
// pointer refers into the object and is valid only while that lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// A part with a missing or wrongly typed field, or an unknown kind, yields nothing, so the caller
// can skip it and keep the rest. Whether the id suits the kind is left to normalise.
std::optional<TabTitleDesign::Part> decodePart(const nlohmann::json& element) {
    if (!element.is_object()) {
        return std::nullopt;
    }
    auto id = element.find("id");
    auto kind = element.find("kind");
    auto isOn = element.find("isOn");
    auto icon = element.find("icon");
    auto text = element.find("text");
    if (id == element.end() || !id->is_string() || kind == element.end() || !kind->is_string() ||
        isOn == element.end() || !isOn->is_boolean() || icon == element.end() || !icon->is_string() ||
        text == element.end() || !text->is_string()) {
        return std::nullopt;
    }
    auto decodedKind = TabTitleDesign::kindFromRawValue(kind->get<std::string>());
    if (!decodedKind) {
        return std::nullopt;
    }
    return TabTitleDesign::Part(id->get<std::string>(), *decodedKind, isOn->get<bool>(), icon->get<std::string>(),
                                text->get<std::string>());
}

int64_t decodeFolders(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // Beyond this limit the conversion to int64_t would come out negative, and normalise would
        // then clamp a huge count to 0 instead of reporting it.
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            throw std::invalid_argument("folders out of range");
        }
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // A whole number written with a fraction still reads as that integer.
        if (d == static_cast<double>(static_cast<int64_t>(d)) && d >= -9.2e18 && d <= 9.2e18) {
            return static_cast<int64_t>(d);
        }
    }
    throw std::invalid_argument("folders is not an integer");
}

} // namespace

// Without an id the part takes its kind's raw value, which is the id normalise demands of the
// fixed kinds. A text part needs an explicit "text-<n>" id, since plain "text" would be dropped
// there.
TabTitleDesign::Part::Part(std::optional<std::string> id, Kind kind, bool isOn, std::string icon, std::string text)
    : id(id ? std::move(*id) : std::string(TabTitleDesign::rawValue(kind))), kind(kind), isOn(isOn),
      icon(std::move(icon)), text(std::move(text)) {}

TabTitleDesign::TabTitleDesign(bool isOn, std::string separator, int64_t folders, std::vector<Part> parts)
    : isOn(isOn), separator(std::move(separator)), folders(folders), parts(std::move(parts)) {
    normalise();
}

// Built once, on the first call, and shared from then on; fromJson takes its fallbacks from here.
// The title as a whole is off, with folder and command ready to show once it is turned on.
const TabTitleDesign& TabTitleDesign::standard() {
    static const TabTitleDesign design(false, " \u2014 ", 0,
                                       {Part(std::nullopt, Kind::folder, true), Part(std::nullopt, Kind::command, true),
                                        Part(std::nullopt, Kind::gitBranch, false), Part(std::nullopt, Kind::user, false),
                                        Part(std::nullopt, Kind::host, false)});
    return design;
}

// These words are written to the JSON and double as the ids of the fixed parts, so changing one
// makes stored parts of that kind unreadable.
std::string_view TabTitleDesign::rawValue(Kind kind) {
    switch (kind) {
    case Kind::folder: return "folder";
    case Kind::gitBranch: return "gitBranch";
    case Kind::command: return "command";
    case Kind::user: return "user";
    case Kind::host: return "host";
    case Kind::text: return "text";
    }
    return "text";
}

std::optional<TabTitleDesign::Kind> TabTitleDesign::kindFromRawValue(std::string_view raw) {
    for (Kind kind : allKinds) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

// The names used in the compiled text are separate from the stored ones: folder becomes "dir" and
// gitBranch becomes "git_branch".
std::string_view TabTitleDesign::compiledName(Kind kind) {
    switch (kind) {
    case Kind::folder: return "dir";
    case Kind::gitBranch: return "git_branch";
    case Kind::command: return "command";
    case Kind::user: return "user";
    case Kind::host: return "host";
    case Kind::text: return "text";
    }
    return "text";
}

// Repair comes first because scalarAt expects valid UTF-8. Control characters go before the cut,
// so they do not use up the limit, and the cut counts graphemes, so it does not split a visible
// character.
std::string TabTitleDesign::cleanText(std::string_view text) {
    std::string valid = platform::repairUtf8(text);
    std::string kept;
    kept.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        char32_t scalar = 0;
        size_t length = scalarAt(valid, i, scalar);
        if (!platform::isControl(scalar)) {
            kept.append(valid, i, length);
        }
        i += length;
    }
    return platform::graphemePrefix(kept, textLimit);
}

// Keeps the first part for each valid id and drops the others, then appends absent fixed kinds
// switched off. The ids folder, text-1, folder become folder, text-1, gitBranch, command, user,
// host. The surviving parts keep their order.
void TabTitleDesign::normalise() {
    std::set<std::string> seen;
    std::vector<Part> kept;
    for (Part& part : parts) {
        std::optional<std::string> required;
        if (part.kind == Kind::text) {
            if (auto n = textNumber(part.id)) {
                required = "text-" + std::to_string(*n);
            }
        } else {
            required = std::string(rawValue(part.kind));
        }
        if (!required || part.id != *required || seen.contains(*required)) {
            continue;
        }
        seen.insert(*required);
        kept.push_back(std::move(part));
    }
    for (Kind kind : fixedKinds) {
        if (!seen.contains(std::string(rawValue(kind)))) {
            kept.emplace_back(std::nullopt, kind, false);
        }
    }
    parts = std::move(kept);
    folders = std::clamp<int64_t>(folders, 0, folderLimit);
    separator = cleanText(separator);
    for (Part& part : parts) {
        part.icon = cleanText(part.icon);
        part.text = cleanText(part.text);
    }
}

std::vector<TabTitleDesign::Part> TabTitleDesign::shownParts() const {
    std::vector<Part> result;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(result), [](const Part& p) { return p.isOn; });
    return result;
}

std::vector<TabTitleDesign::Part> TabTitleDesign::hiddenParts() const {
    std::vector<Part> result;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(result), [](const Part& p) { return !p.isOn; });
    return result;
}

// Takes the lowest free number, so with text-1 and text-3 present the new part is text-2, and a
// removed part's id can come back. The text is cleaned here because normalise does not run again.
std::string TabTitleDesign::addTextPart(std::string_view text) {
    std::set<uint64_t> taken;
    for (const Part& part : parts) {
        if (auto n = textNumber(part.id)) {
            taken.insert(*n);
        }
    }
    uint64_t n = 1;
    while (taken.contains(n)) {
        ++n;
    }
    std::string id = "text-" + std::to_string(n);
    parts.emplace_back(id, Kind::text, true, std::string(), cleanText(text));
    return id;
}

// The kind is tested as well, so passing the id of a fixed part removes nothing.
void TabTitleDesign::removeTextPart(std::string_view id) {
    std::erase_if(parts, [&](const Part& p) { return p.id == id && p.kind == Kind::text; });
}

// Looks only among shown parts, so hidden ones in between are passed over. A hidden or unknown id
// has no neighbour, nor has the part at the end of the chosen side.
std::optional<std::string> TabTitleDesign::neighbour(std::string_view id, Side side) const {
    auto shown = shownParts();
    auto it = std::find_if(shown.begin(), shown.end(), [&](const Part& p) { return p.id == id; });
    if (it == shown.end()) {
        return std::nullopt;
    }
    size_t index = static_cast<size_t>(it - shown.begin());
    if (side == Side::before) {
        return index == 0 ? std::nullopt : std::optional<std::string>(shown[index - 1].id);
    }
    return index + 1 >= shown.size() ? std::nullopt : std::optional<std::string>(shown[index + 1].id);
}

void TabTitleDesign::move(std::string_view id, Side side) {
    auto other = neighbour(id, side);
    if (!other) {
        return;
    }
    // The neighbour came from a copied list, so both parts are looked up again in the real one.
    // The swap leaves hidden parts where they are: folder, user (hidden), command becomes command,
    // user, folder.
    auto first = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.id == id; });
    auto second = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.id == *other; });
    if (first != parts.end() && second != parts.end()) {
        std::iter_swap(first, second);
    }
}

// Puts the listed ids first and the unlisted parts after them in their earlier order, so no part
// is lost. For folder, command, user, the ids user, folder give user, folder, command. Unknown ids
// are ignored and a repeated id counts once.
void TabTitleDesign::reorder(const std::vector<std::string>& ids) {
    std::vector<Part> result;
    std::vector<bool> taken(parts.size(), false);
    for (const std::string& id : ids) {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].id == id) {
                if (!taken[i]) {
                    taken[i] = true;
                    result.push_back(parts[i]);
                }
                break;
            }
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!taken[i]) {
            result.push_back(parts[i]);
        }
    }
    parts = std::move(result);
}

// Writes a header line, the separator's line, and one line per shown part holding name, icon and
// value with U+001F between them. Nothing is returned when the title is off or no part is shown.
std::optional<std::string> TabTitleDesign::compiledText() const {
    auto shown = shownParts();
    if (!isOn || shown.empty()) {
        return std::nullopt;
    }
    std::string text = "quillfen-tab-title 1\n" + cleanText(separator) + "\n";
    for (const Part& part : shown) {
        // Stays empty for kinds other than folder and text, but its field is still written, so a
        // part's line has three fields in each case.
        std::string value;
        if (part.kind == Kind::folder) {
            value = std::to_string(std::clamp<int64_t>(folders, 0, folderLimit));
        } else if (part.kind == Kind::text) {
            value = cleanText(part.text);
        }
        text += std::string(compiledName(part.kind)) + '\x1f' + cleanText(part.icon) + '\x1f' + value + '\n';
    }
    return text;
}

// Hidden parts are written too, and list order carries the order of the parts, so fromJson can
// restore both.
nlohmann::json TabTitleDesign::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const Part& part : parts) {
        list.push_back({{"id", part.id},
                        {"kind", std::string(rawValue(part.kind))},
                        {"isOn", part.isOn},
                        {"icon", part.icon},
                        {"text", part.text}});
    }
    return {{"isOn", isOn}, {"separator", separator}, {"folders", folders}, {"parts", list}};
}

// An absent or null key keeps the standard value, while a present value of the wrong type throws.
// The list of parts is more lenient: unusable elements are skipped.
TabTitleDesign TabTitleDesign::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw std::invalid_argument("a tab title design is an object");
    }
    const TabTitleDesign& fallback = standard();
    bool on = fallback.isOn;
    std::string sep = fallback.separator;
    int64_t count = fallback.folders;
    std::vector<Part> list = fallback.parts;
    if (auto* value = member(json, "isOn")) {
        if (!value->is_boolean()) {
            throw std::invalid_argument("isOn is not a Boolean");
        }
        on = value->get<bool>();
    }
    if (auto* value = member(json, "separator")) {
        if (!value->is_string()) {
            throw std::invalid_argument("separator is not a text");
        }
        sep = value->get<std::string>();
    }
    if (auto* value = member(json, "folders")) {
        count = decodeFolders(*value);
    }
    if (auto* value = member(json, "parts")) {
        if (!value->is_array()) {
            throw std::invalid_argument("parts is not a list");
        }
        // A present list replaces the standard parts rather than adding to them. An empty one
        // therefore leaves the fixed parts that normalise adds, all switched off.
        list.clear();
        for (const auto& element : *value) {
            if (auto part = decodePart(element)) {
                list.push_back(std::move(*part));
            }
        }
    }
    return TabTitleDesign(on, std::move(sep), count, std::move(list));
}

// Parse errors are rethrown as std::invalid_argument, the type fromJson uses, so a caller can
// handle malformed text and wrong types alike.
TabTitleDesign TabTitleDesign::decode(std::string_view bytes) {
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(error.what());
    }
    return fromJson(json);
}

} // namespace quillfen::shell
