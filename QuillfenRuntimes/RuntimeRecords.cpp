/*
 * Turns the JSON text the installer prints into typed records and derives a few display values
 * from them. A whole-answer decoder parses the text into one JSON value, checks the outer list or
 * object and hands its elements to a record decoder, which reads members through small typed
 * accessors. The checking helpers return references or pointers into the parsed value, so that
 * value has to outlive their use, while finished records own copies. A mismatch ends in
 * DecodingError, so a caller never gets a partly filled answer.
 */
#include "QuillfenRuntimes/RuntimeRecords.hpp"

#include <nlohmann/json.hpp>


namespace quillfen::runtimesclient {

namespace {

using json = nlohmann::json;

// Marked as never returning, so a caller may use the checked value right after the test without an
// else branch.
[[noreturn]] void fail(const std::string& what) { throw DecodingError("The installer's answer could not be read: " + what); }

const json& objectOf(const json& value, const char* record) {
    if (!value.is_object()) {
        fail(std::string("a ") + record + " is not a JSON object");
    }
    return value;
}

// A null pointer means the key is absent. A key that holds JSON null still gives a pointer, so
// readers of optional keys test for null themselves.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A required member of the given kind.
const json& required(const json& object, const char* key, bool (json::*isKind)() const noexcept, const char* kind) {
    const json* v = member(object, key);
    if (!v) {
        fail(std::string("\"") + key + "\" is missing");
    }
    // The type is tested before any get, because the library would otherwise throw its own type
    // error, which callers expecting DecodingError would not catch.
    if (!(v->*isKind)()) {
        fail(std::string("\"") + key + "\" is not " + kind);
    }
    return *v;
}

std::string text(const json& object, const char* key) {
    return required(object, key, &json::is_string, "a string").get<std::string>();
}

bool flag(const json& object, const char* key) { return required(object, key, &json::is_boolean, "a boolean").get<bool>(); }

// One element of another type fails the whole list; an empty list is valid and gives an empty
// vector.
std::vector<std::string> texts(const json& object, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : required(object, key, &json::is_array, "a list")) {
        if (!item.is_string()) {
            fail(std::string("\"") + key + "\" holds something other than strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Optional keys: absent (or null, as the platform decoder reads a missing optional) is
// the default; any other type fails like a required key would.
std::optional<std::string> maybeText(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    return text(object, key);
}

// The order of the tests matters: flag throws on null, so absence and null are ruled out first and
// give false. A value such as "yes" does reach flag and fails.
bool maybeFlag(const json& object, const char* key) {
    const json* v = member(object, key);
    return v && !v->is_null() && flag(object, key);
}

std::vector<std::string> maybeTexts(const json& object, const char* key) {
    const json* v = member(object, key);
    return v && !v->is_null() ? texts(object, key) : std::vector<std::string>{};
}

json parse(const std::string& answer) {
    // The last argument turns the parser's exceptions off: bad text, empty text included, gives a
    // discarded value, which is then reported like other mismatches.
    json value = json::parse(answer, nullptr, false);
    if (value.is_discarded()) {
        fail("it is not JSON");
    }
    return value;
}

const json& listOf(const json& value) {
    if (!value.is_array()) {
        fail("it is not a JSON list");
    }
    return value;
}

// Only ASCII letters change, and only a blank starts a new word: "jOD iron" gives "Jod Iron",
// while "foo-bar" gives "Foo-bar".
std::string capitalizedWords(std::string_view text) {
    std::string out(text);
    bool first = true;
    for (char& c : out) {
        if (c == ' ') {
            first = true;
            continue;
        }
        if (first && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!first && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        first = false;
    }
    return out;
}

} // namespace

// Two passes let a named alias win wherever it stands: {"lts", "lts-jod"} gives "LTS Jod", not
// "LTS". Among several named aliases the first one counts.
std::optional<std::string> ltsLabel(const std::vector<std::string>& aliases) {
    for (const auto& alias : aliases) {
        if (alias.starts_with("lts-")) {
            return "LTS " + capitalizedWords(std::string_view(alias).substr(4));
        }
    }
    for (const auto& alias : aliases) {
        if (alias == "lts") {
            return "LTS";
        }
    }
    return std::nullopt;
}

// The namespace is needed: a plain ltsLabel would find this member, which takes no argument, and
// hide the free function.
std::optional<std::string> InstalledRuntime::ltsLabel() const { return runtimesclient::ltsLabel(aliases); }
std::optional<std::string> RemoteRelease::ltsLabel() const { return runtimesclient::ltsLabel(aliases); }

std::string XcodePlatforms::Runtime::id() const { return name + " " + version + " " + build.value_or(""); }

// An absent state compares unequal to "Deleting", so it does not prevent removal. The identifier
// is tested because decoding stores a missing "id" as an empty string.
bool XcodePlatforms::Runtime::isRemovable() const { return deletable && !runtimeID.empty() && state != "Deleting"; }

InstalledRuntime decodeInstalledRuntime(const json& value) {
    const json& o = objectOf(value, "installed version");
    // Braced initialisers run in the order written, so if both "version" and "path" are missing,
    // the error names "version".
    return InstalledRuntime{.version = text(o, "version"),
                            .path = text(o, "path"),
                            .isDefault = flag(o, "default"),
                            .aliases = texts(o, "aliases"),
                            .verified = texts(o, "verified")};
}

// Only the version is required: {"version": "22.1.0"} decodes to a release that is no prerelease
// and has no aliases or date.
RemoteRelease decodeRemoteRelease(const json& value) {
    const json& o = objectOf(value, "release");
    return RemoteRelease{.version = text(o, "version"),
                         .prerelease = maybeFlag(o, "prerelease"),
                         .aliases = maybeTexts(o, "aliases"),
                         .date = maybeText(o, "date")};
}

CurrentPin decodeCurrentPin(const json& value) {
    const json& o = objectOf(value, "pin");
    return CurrentPin{.tool = text(o, "tool"),
                      .request = text(o, "request"),
                      .source = text(o, "source"),
                      .path = maybeText(o, "path")};
}

XcodePlatforms decodeXcodePlatforms(const json& value) {
    const json& o = objectOf(value, "platforms answer");
    XcodePlatforms out;
    if (const json* installed = member(o, "installed"); installed && !installed->is_null()) {
        for (const auto& item : listOf(*installed)) {
            const json& r = objectOf(item, "simulator runtime");
            std::optional<std::int64_t> size;
            if (const json* s = member(r, "sizeBytes"); s && !s->is_null()) {
                // The test accepts signed and unsigned integers but not 1.0, which the library
                // holds as floating point.
                if (!s->is_number_integer()) {
                    fail("\"sizeBytes\" is not a whole number");
                }
                size = s->get<std::int64_t>();
            }
            out.installed.push_back(XcodePlatforms::Runtime{.runtimeID = maybeText(r, "id").value_or(""),
                                                            .name = text(r, "name"),
                                                            .version = text(r, "version"),
                                                            .build = maybeText(r, "build"),
                                                            .state = maybeText(r, "state"),
                                                            .deletable = maybeFlag(r, "deletable"),
                                                            .sizeBytes = size,
                                                            .forXcode = maybeFlag(r, "forXcode")});
        }
    }
    out.downloadable = maybeTexts(o, "downloadable");
    return out;
}

std::map<RuntimeTool, std::vector<InstalledRuntime>> decodeListAnswer(const std::string& answer) {
    json value = parse(answer);
    const json& o = objectOf(value, "list answer");
    std::map<RuntimeTool, std::vector<InstalledRuntime>> out;
    // Every entry is decoded, known tool or not: a malformed one fails the whole answer.
    for (const auto& [id, versions] : o.items()) {
        std::vector<InstalledRuntime> list;
        for (const auto& item : listOf(versions)) {
            list.push_back(decodeInstalledRuntime(item));
        }
        // A known tool with an empty list still gets an entry, so the map tells a tool with no
        // versions from one the answer does not name.
        if (auto tool = runtimeToolFromRaw(id)) {
            out[*tool] = std::move(list);
        }
    }
    return out;
}

std::vector<RemoteRelease> decodeReleasesAnswer(const std::string& answer) {
    // The parsed value needs a name of its own: listOf returns a reference to it, which has to
    // stay valid for the whole loop.
    json value = parse(answer);
    std::vector<RemoteRelease> out;
    for (const auto& item : listOf(value)) {
        out.push_back(decodeRemoteRelease(item));
    }
    return out;
}

std::vector<CurrentPin> decodePinsAnswer(const std::string& answer) {
    json value = parse(answer);
    std::vector<CurrentPin> out;
    for (const auto& item : listOf(value)) {
        out.push_back(decodeCurrentPin(item));
    }
    return out;
}

// The parsed temporary lives to the end of this expression, which is long enough because the
// result holds copies.
XcodePlatforms decodePlatformsAnswer(const std::string& answer) { return decodeXcodePlatforms(parse(answer)); }

} // namespace quillfen::runtimesclient
