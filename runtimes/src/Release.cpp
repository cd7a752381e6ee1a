/*
 * Turns JSON text into release records and back, refusing malformed input with decode errors. Text
 * first goes through json_read::parse, which builds the value while watching nesting and repeated
 * keys; the list and record readers then walk that value. Records share json_read::record, which
 * maps object keys or array positions to a field number, and each type's switch stores that field.
 * The order of a field table is therefore part of the format. Writers append to the caller's
 * string, so a document can be built up in pieces.
 */
#include "runtimes/src/Release.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "platform/Json.hpp"
#include "runtimes/src/Error.hpp"

namespace quillfen::runtimes {

namespace {

using json = nlohmann::json;

[[noreturn]] void fail(std::string text) { throw Error::decode(std::move(text)); }

// Words the found value for an error message: the number 5 gives "integer `5`", and a string is
// dumped so that its quotes and escapes show.
std::string describe(const json& value) {
    switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::string: return fmt::format("string {}", value.dump());
    case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
    }
}

// Being noreturn, this lets readers such as readUnsigned end with it and no return statement.
[[noreturn]] void wrongType(const json& value, std::string_view expected) {
    fail(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

std::string readString(const json& value) {
    if (!value.is_string()) {
        wrongType(value, "a string");
    }
    return value.get<std::string>();
}

// Null reads as none, but any other type than a string is still an error.
std::optional<std::string> readOptionalString(const json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    return readString(value);
}

bool readBool(const json& value) {
    if (!value.is_boolean()) {
        wrongType(value, "a boolean");
    }
    return value.get<bool>();
}

// The parser stores non-negative integers as unsigned and negative ones as signed, which decides
// the message. With max UINT32_MAX and name "u32", -1 gives "invalid value: integer `-1`, expected
// u32", while 1.5 or "1" is reported as a wrong type.
uint64_t readUnsigned(const json& value, uint64_t max, std::string_view name) {
    if (value.is_number_unsigned()) {
        uint64_t n = value.get<uint64_t>();
        if (n > max) {
            fail(fmt::format("invalid value: integer `{}`, expected {}", n, name));
        }
        return n;
    }
    if (value.is_number_integer()) {
        fail(fmt::format("invalid value: integer `{}`, expected {}", value.get<int64_t>(), name));
    }
    wrongType(value, name);
}

std::vector<std::string> readStrings(const json& value) {
    if (!value.is_array()) {
        wrongType(value, "a sequence");
    }
    std::vector<std::string> out;
    for (const auto& item : value) {
        out.push_back(readString(item));
    }
    return out;
}

// Uses one minimum for both forms, so the first fields of the table are the ones required in an
// object and in an array alike.
template <class Read>
void readRecord(const json& value, std::span<const std::string_view> fields, size_t required, std::string_view name,
                Read&& read) {
    json_read::record(value, fields, required, required, name, read);
}

// A position here is the case number in readRelease and the element's place in the array form.
// Reordering changes what an array means, and required fields have to come first.
constexpr std::string_view kReleaseFields[] = {"version", "prerelease", "aliases", "date", "extra"};

// Only the version is required; fields not given keep their defaults. The array ["1.2.0", true]
// sets version and prerelease and leaves the aliases empty and the date and extra unset.
Release readRelease(const json& value) {
    Release r;
    readRecord(value, kReleaseFields, 1, "Release", [&](size_t i, const json& item) {
        switch (i) {
        case 0: r.version = readString(item); break;
        case 1: r.prerelease = readBool(item); break;
        case 2: r.aliases = readStrings(item); break;
        case 3: r.date = readOptionalString(item); break;
        case 4: r.extra = readOptionalString(item); break;
        }
    });
    return r;
}

constexpr std::string_view kAssetFields[] = {"name", "browser_download_url", "size", "digest"};

// Only the name is required, so an asset without a size reads as 0 and one without a digest as
// none.
GhAsset readAsset(const json& value) {
    GhAsset a;
    readRecord(value, kAssetFields, 1, "GhAsset", [&](size_t i, const json& item) {
        switch (i) {
        case 0: a.name = readString(item); break;
        case 1: a.browserDownloadUrl = readString(item); break;
        case 2: a.size = readUnsigned(item, UINT64_MAX, "u64"); break;
        case 3: a.digest = readOptionalString(item); break;
        }
    });
    return a;
}

// Shared by GhRelease::deserialize and field_index, whose case numbers and literal 5 depend on
// this order and length.
constexpr std::string_view kGhReleaseFields[] = {"tag_name", "draft", "prerelease", "published_at", "assets"};

} // namespace

namespace json_read {

// Dispatches each field to read by its index in fields. objectRequired must not exceed the number
// of fields, since it indexes both fields and seen.
void record(const json& value, std::span<const std::string_view> fields, size_t objectRequired, size_t arrayRequired,
            std::string_view name, const std::function<void(size_t, const json&)>& read) {
    if (value.is_array()) {
        // An array has no keys to skip, so surplus elements are refused as well: six elements for
        // a Release give "invalid length 6, expected struct Release with 5 elements".
        if (value.size() < arrayRequired || value.size() > fields.size()) {
            fail(fmt::format("invalid length {}, expected struct {} with {} element{}", value.size(), name,
                             fields.size(), fields.size() == 1 ? "" : "s"));
        }
        for (size_t i = 0; i < value.size(); ++i) {
            read(i, value[i]);
        }
        return;
    }
    if (!value.is_object()) {
        wrongType(value, fmt::format("struct {}", name));
    }
    // Required fields are checked after the loop because members come in the container's key
    // order, not in declared order. As a result, a field of the wrong type is reported before a
    // missing one.
    std::vector<bool> seen(fields.size());
    for (const auto& [key, item] : value.items()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] == key) {
                seen[i] = true;
                read(i, item);
            }
        }
    }
    for (size_t i = 0; i < objectRequired; ++i) {
        if (!seen[i]) {
            fail(fmt::format("missing field `{}`", fields[i]));
        }
    }
}

namespace {

// Builds the value as the plain parser does, noting on the way what the strict rules
// refuse: nesting past the limit and a key given twice in one object. Each event costs
// the same whatever the size of the document around it.
class StrictBuilder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<json>;

    // The builder writes into result, which must outlive it. An initializer_list does not own its
    // elements, so the caller's list must also stay alive until parsing ends.
    StrictBuilder(json& result, std::initializer_list<int> mapDepths) : dom_(result), mapDepths_(mapDepths) {}

    bool tooDeep() const { return tooDeep_; }
    const std::optional<std::string>& duplicate() const { return duplicate_; }

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) { return dom_.number_float(value, text); }
    bool string(json::string_t& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }

    // The depth is tested before the new entry is pushed, and each start is matched by a pop at
    // its end, so keys_.size() is the number of containers open around the current event.
    bool start_object(std::size_t length) {
        enter();
        keys_.emplace_back(std::set<std::string>());
        return dom_.start_object(length);
    }
    bool end_object() {
        keys_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t length) {
        enter();
        // Arrays push an entry too, so they count towards both the nesting limit and the depths in
        // mapDepths.
        keys_.emplace_back(std::nullopt);
        return dom_.start_array(length);
    }
    bool end_array() {
        keys_.pop_back();
        return dom_.end_array();
    }
    bool key(json::string_t& key) {
        // The depth of a key counts the object that holds it.
        const int depth = static_cast<int>(keys_.size());
        const bool isMap = std::find(mapDepths_.begin(), mapDepths_.end(), depth) != mapDepths_.end();
        // The insert must run even at a map depth, and only the first repeated key is kept for the
        // message. The event still goes on to the plain builder, where the later value replaces
        // the earlier one: {"a":1,"a":2} builds a as 2 and notes "a".
        if (!keys_.back()->insert(key).second && !isMap && !duplicate_) {
            duplicate_ = key;
        }
        return dom_.key(key);
    }

    // The plain builder throws here by default, so a syntax error leaves sax_parse as an
    // exception; parse relies on this and ignores the returned bool.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    // With 128 containers open, the next one sets the flag. Parsing carries on, and parse turns
    // the flag into an error afterwards.
    void enter() {
        if (keys_.size() >= 128) {
            tooDeep_ = true;
        }
    }

    Dom dom_;
    std::initializer_list<int> mapDepths_;
    // One entry per open container: the keys seen so far for an object, none for an array.
    std::vector<std::optional<std::set<std::string>>> keys_;
    bool tooDeep_ = false;
    std::optional<std::string> duplicate_;
};

} // namespace

// The result is handed out only after both flags have been checked. Excess depth is reported ahead
// of a syntax error, and a repeated key only when the whole text is otherwise valid.
json parse(std::string_view text, std::initializer_list<int> mapDepths) {
    json value;
    StrictBuilder builder(value, mapDepths);
    try {
        json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const json::exception& e) {
        if (builder.tooDeep()) {
            fail("recursion limit exceeded");
        }
        fail(e.what());
    }
    if (builder.tooDeep()) {
        fail("recursion limit exceeded");
    }
    if (builder.duplicate()) {
        fail(fmt::format("duplicate field `{}`", *builder.duplicate()));
    }
    return value;
}

} // namespace json_read

// Appends without clearing out, which lets callers write a prefix first. Left-out members read
// back as their defaults, so a release survives a round trip; a date that is set but empty is
// still written as "".
void Release::serialize(const Release& release, std::string& out) {
    out += "{\"version\":";
    out += platform::jsonString(release.version);
    out += release.prerelease ? ",\"prerelease\":true" : ",\"prerelease\":false";
    if (!release.aliases.empty()) {
        out += ",\"aliases\":[";
        for (size_t i = 0; i < release.aliases.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += platform::jsonString(release.aliases[i]);
        }
        out += ']';
    }
    if (release.date) {
        out += ",\"date\":";
        out += platform::jsonString(*release.date);
    }
    if (release.extra) {
        out += ",\"extra\":";
        out += platform::jsonString(*release.extra);
    }
    out += '}';
}

// An empty span gives "[]", which deserializeListValue reads back as an empty list.
void Release::serializeSeq(std::span<const Release> releases, std::string& out) {
    out += '[';
    for (size_t i = 0; i < releases.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        serialize(releases[i], out);
    }
    out += ']';
}

std::string Release::listToJson(std::span<const Release> releases) {
    std::string out;
    serializeSeq(releases, out);
    return out;
}

// One bad element throws and the whole list is lost; no partial result is returned.
std::vector<Release> Release::deserializeListValue(const json& value) {
    if (!value.is_array()) {
        wrongType(value, "a sequence");
    }
    std::vector<Release> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        out.push_back(readRelease(item));
    }
    return out;
}

// No map depths are passed, so a key repeated inside any release is an error.
std::vector<Release> Release::deserializeList(std::string_view text) {
    return deserializeListValue(json_read::parse(text));
}

std::vector<GhAsset> GhAsset::deserializeList(const json& value) {
    if (!value.is_array()) {
        wrongType(value, "a sequence");
    }
    std::vector<GhAsset> out;
    for (const auto& item : value) {
        out.push_back(readAsset(item));
    }
    return out;
}

// The loop bound and the result for an unknown key are both the length of kGhReleaseFields and
// must change with it.
int GhRelease::field_index(std::string_view key) {
    for (int i = 0; i < 5; ++i) {
        if (kGhReleaseFields[i] == key) {
            return i;
        }
    }
    return 5;
}

// Only tag_name is required: a release that does not mention draft or prerelease counts as
// neither, and one without assets has an empty list.
GhRelease GhRelease::deserialize(const json& value) {
    GhRelease r;
    readRecord(value, kGhReleaseFields, 1, "GhRelease", [&](size_t i, const json& item) {
        switch (i) {
        case 0: r.tagName = readString(item); break;
        case 1: r.draft = readBool(item); break;
        case 2: r.prerelease = readBool(item); break;
        case 3: r.publishedAt = readOptionalString(item); break;
        case 4: r.assets = GhAsset::deserializeList(item); break;
        }
    });
    return r;
}

// The array check comes before reserve and the loop because iterating over an object would
// silently read its member values as releases.
std::vector<GhRelease> GhRelease::deserializePage(std::string_view text) {
    json value = json_read::parse(text);
    if (!value.is_array()) {
        wrongType(value, "a sequence");
    }
    std::vector<GhRelease> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        out.push_back(deserialize(item));
    }
    return out;
}

// Both the name and the full URL must match exactly. For tag "v1.2" and name "tool.zip" the URL
// must be the base followed by "/v1.2/tool.zip". An asset with the right name but another URL does
// not end the search, as a later one may still match.
bool GhRelease::hasAsset(std::string_view downloadBase, std::string_view name) const {
    for (const auto& asset : assets) {
        if (asset.name != name) {
            continue;
        }
        std::string expected = fmt::format("{}/{}/{}", downloadBase, tagName, name);
        if (asset.browserDownloadUrl == expected) {
            return true;
        }
    }
    return false;
}

namespace index {

// Doubled braces are fmt's escape for a single one. Since both maps are ordered, equal manifests
// always give the same text.
void Manifest::serialize(const Manifest& manifest, std::string& out) {
    out += fmt::format("{{\"schema\":{},\"generated_at\":{},\"tools\":{{", manifest.schema, manifest.generatedAt);
    bool firstTool = true;
    for (const auto& [tool, targets] : manifest.tools) {
        if (!firstTool) {
            out += ',';
        }
        firstTool = false;
        out += platform::jsonString(tool);
        out += ":{";
        bool firstTarget = true;
        for (const auto& [target, releases] : targets) {
            if (!firstTarget) {
                out += ',';
            }
            firstTarget = false;
            out += platform::jsonString(target);
            out += ':';
            Release::serializeSeq(releases, out);
        }
        out += '}';
    }
    out += "}}";
}

Manifest Manifest::deserialize(std::string_view text) {
    // "tools" (depth 2) and each tool's targets (depth 3) are maps: a later key wins.
    json value = json_read::parse(text, {2, 3});
    constexpr std::string_view fields[] = {"schema", "generated_at", "tools"};
    Manifest m;
    // All three fields are required, so the array form must have exactly three elements.
    readRecord(value, fields, 3, "Manifest", [&](size_t i, const json& item) {
        switch (i) {
        // The bound is enforced before the cast, so the narrowing cannot drop bits.
        case 0: m.schema = static_cast<uint32_t>(readUnsigned(item, UINT32_MAX, "u32")); break;
        case 1: m.generatedAt = readUnsigned(item, UINT64_MAX, "u64"); break;
        case 2:
            if (!item.is_object()) {
                wrongType(item, "a map");
            }
            for (const auto& [tool, targets] : item.items()) {
                if (!targets.is_object()) {
                    wrongType(targets, "a map");
                }
                // Taking the slot before the inner loop keeps a tool that has no targets as an
                // empty entry.
                auto& slot = m.tools[tool];
                for (const auto& [target, releases] : targets.items()) {
                    slot[target] = Release::deserializeListValue(releases);
                }
            }
            break;
        }
    });
    return m;
}

} // namespace index

namespace json_read {

// The returned reference points into object and is valid only as long as that value is. A value
// that is not an object finds nothing and gives the same missing-field error.
const json& required(const json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) {
        fail(fmt::format("missing field `{}`", key));
    }
    return *it;
}

std::string string_value(const json& value) { return readString(value); }

bool bool_value(const json& value) { return readBool(value); }

// A member that is present with a type other than string or null throws instead of reading as
// none.
std::optional<std::string> optionalString(const json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? std::nullopt : readOptionalString(*it);
}

std::vector<std::string> stringsValue(const json& value) { return readStrings(value); }

uint64_t unsignedValue(const json& value, uint64_t max, std::string_view name) {
    return readUnsigned(value, max, name);
}

// Returns its argument so that the check can be used inside an expression; the reference lives no
// longer than the value passed in.
const json& arrayValue(const json& value) {
    if (!value.is_array()) {
        wrongType(value, "a sequence");
    }
    return value;
}

// As with arrayValue, the result borrows from value; what is the expected type named in the
// message.
const json& objectValue(const json& value, std::string_view what) {
    if (!value.is_object()) {
        wrongType(value, what);
    }
    return value;
}

} // namespace json_read

} // namespace quillfen::runtimes
