/*
 * Opens a folder of specs, maps typed command words to spec names and loads the specs on demand.
 * The constructor checks the whole index and fills the command and description tables, which
 * resolve then reads without a lock. A name from resolve can be passed to spec, which parses the
 * file and caches the result. That cache is the only state that changes after construction, and
 * its mutex guards it.
 */
#include "QuillfenCompletion/SpecStore.hpp"

#include "QuillfenCompletion/MemoryOnly.hpp"


#include "platform/RegularFile.hpp"
#include "platform/Strings.hpp"

#include <nlohmann/json.hpp>

namespace quillfen::completion {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using platform::isDigit;
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only a regular file is read (a FIFO or device would block the engine), and only up
// to the cap: anything bigger is unreadable.
std::optional<std::string> readSpecsFile(const fs::path& path) {
    auto contents = platform::RegularFile::read(path, static_cast<std::int64_t>(SpecStore::maxFileBytes));
    if (!contents) {
        return std::nullopt;
    }
    return std::move(contents->data);
}

// "-1", "-1.2.3" at the end.
bool endsWithDashVersion(std::string_view s) {
    // Walks back over groups of digits joined by dots until a dash stands before a group. For
    // "tool-1.2" it passes 2, the dot and 1 and then meets the dash; "tool1.2" fails, because a
    // letter stands before the 1.
    std::size_t i = s.size();
    while (true) {
        std::size_t digitsEnd = i;
        while (i > 0 && isDigit(s[i - 1])) {
            --i;
        }
        if (i == digitsEnd || i == 0) {
            return false;
        }
        if (s[i - 1] == '-') {
            return true;
        }
        if (s[i - 1] != '.') {
            return false;
        }
        --i;
    }
}

// "3.12" at the end: a digit, a dot and digits.
bool endsWithDigitDotDigits(std::string_view s) {
    std::size_t i = s.size();
    while (i > 0 && isDigit(s[i - 1])) {
        --i;
    }
    // For "python3.12" i stops at 8, with the dot at 7 and the 3 at 6. The test i >= 2 keeps both
    // look-backs inside the text.
    return i < s.size() && i >= 2 && s[i - 1] == '.' && isDigit(s[i - 2]);
}

} // namespace

// Shortens the name in two passes: first whole groups of a separator and digits, then single
// digits at the end. "tool-1.2" gives "tool-1" and "tool". A name with plain digits only, such as
// "node18", passes neither test and gives no candidates.
std::vector<std::string> versionCandidates(std::string_view name) {
    std::vector<std::string> out;
    if (!endsWithDashVersion(name) && !endsWithDigitDotDigits(name)) {
        return out;
    }
    std::string rest(name);
    while (true) {
        std::size_t i = rest.size();
        while (i > 0 && isDigit(rest[i - 1])) {
            --i;
        }
        if (i == rest.size() || i == 0 || (rest[i - 1] != '.' && rest[i - 1] != '-')) {
            break;
        }
        std::size_t start = i - 1;
        // A cut at 0 would leave an empty name, as for "-5".
        if (start == 0) {
            break;
        }
        rest.resize(start);
        out.push_back(rest);
    }
    // Digits joined directly to the name come off one at a time, so "tool12.3" gives "tool12" in
    // the first pass and "tool1" and "tool" here. The pass stops once the remaining text no longer
    // ends in a letter or digit.
    while (!rest.empty() && isDigit(rest.back())) {
        rest.pop_back();
        if (rest.empty() || !isAlnum(rest.back())) {
            break;
        }
        out.push_back(rest);
    }
    return out;
}

bool isSafeSpecName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t slash = name.find('/', start);
        std::string_view piece = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A doubled or trailing slash leaves an empty piece, so "a//b" and "aws/" are refused too.
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

const std::map<std::string, std::string>& SpecStore::aliases() {
    static const std::map<std::string, std::string> table = {
        {"bundler", "bundle"}, {"kubectl.docker", "kubectl"}, {"pn", "pnpm"},
        {"pnx", "pnpx"},       {"yarnpkg", "yarn"},           {"zstdmt", "zstd"},
    };
    return table;
}

// The cache sits behind a pointer, which lets the store be moved although a mutex cannot be, and
// lets the const method spec fill it.
SpecStore::SpecStore(fs::path directory) : directory_(std::move(directory)), cache_(std::make_unique<Cache>()) {
    fs::path index = directory_ / "index.json";
    std::optional<std::string> text = readSpecsFile(index);
    if (!text) {
        throw StoreError(StoreError::Kind::missingIndex, index, "missing spec index: " + index.string());
    }
    auto invalid = [&](const std::string& why) {
        return StoreError(StoreError::Kind::invalidIndex, index, "invalid spec index " + index.string() + ": " + why);
    };
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test turns into a StoreError.
    json root = json::parse(*text, nullptr, false);
    if (root.is_discarded()) {
        throw invalid("not JSON");
    }
    if (!root.is_object()) {
        throw invalid("not an object");
    }
    auto completions = root.find("completions");
    if (completions == root.end() || !completions->is_array()) {
        throw invalid("\"completions\" is not a list of names");
    }
    std::set<std::string> commands;
    for (const json& name : *completions) {
        if (!name.is_string()) {
            throw invalid("\"completions\" holds a value that is not a name");
        }
        commands.insert(name.get<std::string>());
    }
    std::map<std::string, std::string> descriptions;
    // The descriptions may be missing altogether, but when present they have to be an object of
    // texts.
    if (auto d = root.find("descriptions"); d != root.end()) {
        if (!d->is_object()) {
            throw invalid("\"descriptions\" is not an object");
        }
        for (auto it = d->begin(); it != d->end(); ++it) {
            if (!it.value().is_string()) {
                throw invalid("a description is not text");
            }
            descriptions.emplace(it.key(), it.value().get<std::string>());
        }
    }
    commands_ = std::move(commands);
    descriptions_ = std::move(descriptions);
}

std::optional<fs::path> SpecStore::defaultDirectory(const platform::UserPaths& paths,
                                                    const std::optional<fs::path>& bundleResources) {
    if (auto specs = paths.environmentURL("QUILLFEN_SPECS")) {
        return specs;
    }
    if (!bundleResources) {
        return std::nullopt;
    }
    return *bundleResources / "specs";
}

// Tries the word as typed, then its last path piece, then an alias of that piece, then its version
// candidates, and accepts a result only if the index lists it. "/usr/bin/python3.12" is looked up
// as python3.12, python3 and python, and the first one listed wins.
std::optional<std::string> SpecStore::resolve(std::string_view typed) const {
    std::string word(typed);
    if (commands_.count(word)) {
        return word;
    }
    std::string base = word;
    {
        // Trailing slashes are left out first, so "/opt/tool/" gives "tool". A word of slashes
        // alone brings end to 0 and stays as typed.
        std::size_t end = word.size();
        while (end > 0 && word[end - 1] == '/') {
            --end;
        }
        if (end > 0) {
            std::size_t slash = word.rfind('/', end - 1);
            base = word.substr(slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1));
        }
    }
    if (commands_.count(base)) {
        return base;
    }
    // An alias whose target is not in the index does not end the search; the version candidates
    // still get their turn.
    if (auto alias = aliases().find(base); alias != aliases().end() && commands_.count(alias->second)) {
        return alias->second;
    }
    for (const std::string& candidate : versionCandidates(base)) {
        if (commands_.count(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const Subcommand> SpecStore::spec(const std::string& name) const {
    if (!isSafeSpecName(name)) {
        return nullptr;
    }
    fs::path file = directory_ / (name + ".json");
    // Held across reading and parsing so that each file is read at most once.
    std::unique_lock guard(cache_->lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        // When refuse says yes, the call gives null rather than wait for the lock. That null is
        // not cached, so a later call can still get the spec.
        if (MemoryOnly::refuse()) {
            return nullptr; // another thread is reading a file
        }
        guard.lock();
    }
    // Looked up before the second refuse test, so a cached spec is handed out even where reading a
    // file is refused.
    if (auto it = cache_->entries.find(name); it != cache_->entries.end()) {
        return it->second;
    }
    if (MemoryOnly::refuse()) {
        return nullptr;
    }
    std::shared_ptr<const Subcommand> loaded;
    if (std::optional<std::string> text = readSpecsFile(file)) {
        if (std::optional<Subcommand> parsed = parseSpec(*text)) {
            loaded = std::make_shared<const Subcommand>(std::move(*parsed));
        }
    }
    // A failed read or parse is stored as null, so a file that appears or is mended later goes
    // unnoticed by this store.
    cache_->entries.emplace(name, loaded);
    return loaded;
}

} // namespace quillfen::completion
