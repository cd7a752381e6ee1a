/*
 * Walks up from a folder to the nearest package.json and turns its "scripts" entries into
 * suggestions, which an optional "fig" object can refine. The JSON library sorts object keys, so
 * the raw bytes are scanned a second time to recover the written order. Results are cached by path
 * and hold while size and modification time match. lock_ covers only the cache, not the reading or
 * parsing, so two threads may parse the same manifest at once and the later store stays.
 */
#include "QuillfenCompletion/PackageScripts.hpp"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "platform/RegularFile.hpp"
#include "QuillfenCompletion/TextUtil.hpp"

namespace quillfen::completion {

using nlohmann::json;

namespace {

constexpr std::int64_t kManifestLimit = 1048576;
constexpr std::size_t kMaxManifests = 64;

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The name must be a key of scripts, since at() throws otherwise. A script whose value is not a
// string gives no suggestion, and a "fig" field of the wrong type is passed over, leaving the
// default in place.
std::optional<SuggestionInfo> suggestion(const std::string& name, const json& scripts, const json& fig) {
    const json& value = scripts.at(name);
    if (!value.is_string()) {
        return std::nullopt;
    }
    SuggestionInfo info;
    info.names.push_back(name);
    info.description = value.get<std::string>();
    info.priority = 51;
    info.type = SuggestionKind::script;
    auto entry = fig.find(name);
    if (entry != fig.end() && entry->is_object()) {
        if (auto d = entry->find("description"); d != entry->end() && d->is_string()) {
            info.description = d->get<std::string>();
        }
        if (auto d = entry->find("displayName"); d != entry->end() && d->is_string()) {
            info.displayName = d->get<std::string>();
        }
        // The file comes from the project, so its priority is held to the spec range.
        if (auto p = entry->find("priority"); p != entry->end() && p->is_number()) {
            info.priority = std::clamp(p->get<double>(), 0.0, 100.0);
        }
        if (auto d = entry->find("isDangerous"); d != entry->end() && d->is_boolean()) {
            info.isDangerous = d->get<bool>();
        }
    }
    return info;
}

} // namespace

// The climb ends at "/", so a path that does not start there is turned away first.
std::optional<std::string> PackageScripts::findManifest(const std::string& workingDirectory) {
    if (!workingDirectory.starts_with('/')) {
        return std::nullopt;
    }
    std::string dir = detail::standardizePath(workingDirectory);
    while (true) {
        std::string candidate = detail::joinPath(dir, "package.json");
        struct stat st {};
        // stat follows symbolic links, so a link to a file counts. A folder named package.json is
        // passed over and the climb goes on.
        if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            return candidate;
        }
        if (dir == "/") {
            return std::nullopt;
        }
        dir = detail::parentPath(dir);
    }
}

// Tracks bracket depth without building a tree. In {"scripts":{"b":"x","a":"y"}} the key "scripts"
// is seen at depth 1 and sets pending, the next brace makes depth 2 the target, and "b" and "a"
// are collected there until the closing brace returns them. A key written twice is returned twice.
std::vector<std::string> PackageScripts::keyOrder(std::string_view key, std::string_view bytes) {
    std::vector<std::string> keys;
    std::vector<char> brackets;
    std::optional<std::size_t> target;
    bool pending = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        char c = bytes[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < bytes.size() && bytes[j] != '"') {
                // An escaped character is skipped together with its backslash, so \" does not end
                // the string. The step of 2 can pass the end of the bytes, hence the >= test
                // below.
                j += bytes[j] == '\\' ? 2 : 1;
            }
            if (j >= bytes.size()) {
                return keys;
            }
            std::size_t after = j + 1;
            std::size_t look = after;
            while (look < bytes.size() && isJsonSpace(bytes[look])) {
                ++look;
            }
            // Only a string followed by a colon is a key; string values are stepped over.
            if (look < bytes.size() && bytes[look] == ':') {
                // The quoted token is decoded by the JSON parser so that a key written with
                // escapes equals the key in the parsed object.
                json decoded = json::parse(bytes.substr(i, after - i), nullptr, false);
                if (decoded.is_string()) {
                    const std::string& k = decoded.get_ref<const std::string&>();
                    if (brackets.size() == 1 && k == key) {
                        pending = true;
                    } else if (target && brackets.size() == *target) {
                        keys.push_back(k);
                    }
                }
            }
            i = after;
            continue;
        }
        if (c == '{' || c == '[') {
            brackets.push_back(c);
            // An array after the key clears pending without setting a target, so its contents are
            // not taken for scripts.
            if (pending && c == '{') {
                target = brackets.size();
            }
            pending = false;
        } else if (c == '}' || c == ']') {
            if (target && brackets.size() == *target) {
                return keys;
            }
            if (!brackets.empty()) {
                brackets.pop_back();
            }
        } else if (!isJsonSpace(c) && c != ':') {
            // A comma or a bare value such as null ends the wait for the object, so a later
            // sibling object is not mistaken for it.
            pending = false;
        }
        ++i;
    }
    return keys;
}

namespace {

// nullopt when the bytes are not JSON at all; that result is not cached.
std::optional<std::vector<SuggestionInfo>> parseDocument(std::string_view bytes) {
    // With exceptions turned off, malformed input comes back as a discarded value instead of a
    // throw.
    json root = json::parse(bytes, nullptr, false);
    // Like the platform reader: only an object or an array at the top level reads.
    if (root.is_discarded() || !(root.is_object() || root.is_array())) {
        return std::nullopt;
    }
    if (!root.is_object()) {
        return std::vector<SuggestionInfo>{};
    }
    auto scripts = root.find("scripts");
    if (scripts == root.end() || !scripts->is_object()) {
        return std::vector<SuggestionInfo>{};
    }
    json fig = json::object();
    if (auto f = root.find("fig"); f != root.end() && f->is_object()) {
        fig = *f;
    }
    std::vector<std::string> order;
    std::set<std::string> placed;
    for (std::string& k : PackageScripts::keyOrder("scripts", bytes)) {
        // Keys the parsed object lacks are dropped and repeated ones placed once, so every name
        // passed to suggestion exists in scripts.
        if (scripts->contains(k) && placed.insert(k).second) {
            order.push_back(std::move(k));
        }
    }
    for (auto it = scripts->begin(); it != scripts->end(); ++it) {
        if (!placed.count(it.key())) {
            order.push_back(it.key()); // the object's own order is sorted by scalar value
        }
    }
    std::vector<SuggestionInfo> out;
    for (const std::string& name : order) {
        if (std::optional<SuggestionInfo> s = suggestion(name, *scripts, fig)) {
            out.push_back(std::move(*s));
        }
    }
    return out;
}

} // namespace

// Malformed input and a manifest without scripts both give an empty list here; scripts() calls
// parseDocument itself to tell them apart.
std::vector<SuggestionInfo> PackageScripts::parse(std::string_view bytes) {
    return parseDocument(bytes).value_or(std::vector<SuggestionInfo>{});
}

std::vector<SuggestionInfo> PackageScripts::scripts(const std::string& workingDirectory) {
    std::optional<std::string> manifest = findManifest(workingDirectory);
    if (!manifest) {
        return {};
    }
    auto attributes = platform::RegularFile::attributes(*manifest);
    if (!attributes || attributes->size > kManifestLimit) {
        return {};
    }
    {
        std::lock_guard guard(lock_);
        auto it = cache_.find(*manifest);
        if (it != cache_.end() && it->second.modified == attributes->modified && it->second.size == attributes->size) {
            return it->second.scripts;
        }
    }
    auto contents = platform::RegularFile::read(*manifest, kManifestLimit);
    if (!contents) {
        return {};
    }
    std::optional<std::vector<SuggestionInfo>> document = parseDocument(contents->data);
    // Nothing is stored, so a manifest caught half-written is read again on the next call.
    if (!document) {
        return {};
    }
    std::vector<SuggestionInfo> parsed = std::move(*document);
    std::lock_guard guard(lock_);
    // At 64 entries the whole cache is dropped instead of choosing one to evict; the others are
    // parsed again when next asked for.
    if (cache_.size() >= kMaxManifests) {
        cache_.clear();
    }
    // Size and time come from the read itself, not from the earlier attributes call, so the stamp
    // belongs to the bytes that were parsed.
    cache_[*manifest] = Entry{contents->modified, static_cast<std::int64_t>(contents->data.size()), parsed};
    return parsed;
}

} // namespace quillfen::completion
