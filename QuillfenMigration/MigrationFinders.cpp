// Reading what other version managers left in their own folders. Only reads: whatever
// cannot be read counts as absent.
#include <algorithm>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <plist/plist.h>

#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"
#include "QuillfenMigration/VersionRules.hpp"
#include "QuillfenShellScripts/RuntimeTools.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

namespace {

// Follows links, so a link to a folder is a folder. With the error_code a missing or unreadable
// path gives false instead of an exception.
bool isDir(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Follows links as well, so a link whose target is gone counts as missing here while isLink still
// sees it.
bool existsFollowing(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(path, ec);
}

// The target as the link spells it: it may be relative and need not exist, so callers that use it
// as a path resolve it themselves.
std::optional<fs::path> linkTarget(const fs::path& path) {
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return target;
}

// Independent of the locale, and defined for a negative char, which the standard isspace is not.
bool isSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

using MigrationText::lowerAscii;
using MigrationText::trimBlanks;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The sort is stable, so names that isBefore does not tell apart keep the order they came in.
std::vector<std::string> sortedByVersion(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return VersionRules::isBefore(a, b); });
    return names;
}

// Property lists of Xcode apps, XML or binary.
struct PlistDeleter {
    // libplist allocates the tree, so its own function has to release it. unique_ptr does not call
    // this for a null node.
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

Plist readPlistDictionary(const fs::path& file) {
    auto text = shell::UserFile(file).read();
    // plist_from_memory takes a 32-bit length. A larger file is refused, since the cast below
    // would cut its size.
    if (!text.ok() || text.text.size() > UINT32_MAX) {
        return nullptr;
    }
    plist_t node = nullptr;
    plist_from_memory(text.text.data(), static_cast<uint32_t>(text.text.size()), &node);
    // Ownership starts before the checks, so a list whose root is not a dictionary is freed on the
    // early return.
    Plist plist(node);
    if (!node || plist_get_node_type(node) != PLIST_DICT) {
        return nullptr;
    }
    return plist;
}

std::optional<std::string> plistString(const Plist& dictionary, const char* key) {
    // The item still belongs to the dictionary and must not be freed. The string fetched from it
    // below is a copy that belongs to the caller, so it is freed once it is in out.
    plist_t item = plist_dict_get_item(static_cast<plist_t>(dictionary.get()), key);
    if (!item || plist_get_node_type(item) != PLIST_STRING) {
        return std::nullopt;
    }
    char* value = nullptr;
    plist_get_string_val(item, &value);
    if (!value) {
        return std::nullopt;
    }
    std::string out(value);
    free(value);
    return out;
}

} // namespace

namespace MigrationNames {

// Drops empty lines and trims nothing. Callers deal with blanks inside a line themselves.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : MigrationText::allLines(text)) {
        if (!line.empty()) {
            out.emplace_back(line);
        }
    }
    return out;
}

// An unreadable folder gives an empty list, and names with a leading dot, such as .DS_Store, are
// passed over. The order is the directory's own, so callers that need one sort.
std::vector<Entry> entries(const fs::path& folder) {
    std::vector<Entry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        std::string name = it->path().filename().string();
        if (name.starts_with(".")) {
            continue;
        }
        // isLink looks at the entry itself and isDir at what it leads to, so a link to a folder
        // has both set.
        out.push_back({name, isLink(it->path()), isDir(it->path())});
    }
    return out;
}

// Without links, names that merely point at another version stay out, such as rvm's
// rubies/default, which would otherwise be listed as a version of its own.
std::vector<std::string> folderNames(const fs::path& folder, bool includingLinks) {
    std::vector<std::string> out;
    for (const auto& e : entries(folder)) {
        if (e.isDirectory && (!e.isLink || includingLinks)) {
            out.push_back(e.name);
        }
    }
    return out;
}

std::optional<std::string> firstWord(const fs::path& file) {
    // The path is resolved and checked before reading, so a folder of that name gives nothing and
    // a pipe cannot block the read.
    fs::path real = shell::resolveLinks(file);
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    auto text = shell::UserFile(real).text();
    if (!text) {
        return std::nullopt;
    }
    auto all = lines(*text);
    if (all.empty()) {
        return std::nullopt;
    }
    // Later lines are ignored: a pyenv version file with 3.12.1 and then 3.11.7 gives 3.12.1.
    const std::string& line = all.front();
    size_t start = 0;
    while (start < line.size() && isSpaceChar(line[start])) {
        ++start;
    }
    size_t end = start;
    while (end < line.size() && !isSpaceChar(line[end])) {
        ++end;
    }
    if (end == start) {
        return std::nullopt;
    }
    return line.substr(start, end - start);
}

// nvm's aliases are files that may name other aliases. If alias/default holds lts/iron and
// alias/lts/iron holds v20.11.0, the result is v20.11.0, because no alias file has that name.
std::optional<std::string> nvmDefaultAlias(const fs::path& root) {
    auto value = firstWord(root / "alias/default");
    if (!value) {
        return std::nullopt;
    }
    // The step limit ends the walk when aliases name each other in a circle. The value reached by
    // then is returned.
    for (int step = 0; step < 10; ++step) {
        // Such a value would lead out of the alias folder when joined to it, so it is returned
        // without being followed.
        if (value->find("..") != std::string::npos) {
            return value;
        }
        auto next = firstWord(root / "alias" / *value);
        if (!next) {
            return value;
        }
        value = next;
    }
    return value;
}

// Takes digits, then groups of a dot with digits, then at most one + with digits: 21.0.1+12-LTS
// gives 21.0.1+12, 3.x gives 3, and a word such as system gives nothing.
std::optional<std::string> leadingVersion(std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && isDigit(rest[i])) {
        ++i;
    }
    if (i == 0) {
        return std::nullopt;
    }
    // A dot counts only with a digit behind it, so the result does not end in a dot.
    while (i + 1 < rest.size() && rest[i] == '.' && isDigit(rest[i + 1])) {
        ++i;
        while (i < rest.size() && isDigit(rest[i])) {
            ++i;
        }
    }
    if (i + 1 < rest.size() && rest[i] == '+' && isDigit(rest[i + 1])) {
        ++i;
        while (i < rest.size() && isDigit(rest[i])) {
            ++i;
        }
    }
    return std::string(rest.substr(0, i));
}

std::optional<std::string> javaVendorNote(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> vendors{
        {"zulu", "Zulu"},           {"amzn", "Corretto"},       {"corretto", "Corretto"},
        {"librca", "Liberica"},     {"liberica", "Liberica"},   {"nik", "Liberica NIK"},
        {"graal", "GraalVM"},       {"graalce", "GraalVM CE"},  {"graalvm", "GraalVM"},
        {"oracle", "Oracle"},       {"ms", "Microsoft"},        {"microsoft", "Microsoft"},
        {"sapmchn", "SapMachine"},  {"sapmachine", "SapMachine"}, {"sem", "Semeru"},
        {"semeru", "Semeru"},       {"kona", "Kona"},           {"dragonwell", "Dragonwell"},
        {"jbr", "JetBrains Runtime"}, {"open", "OpenJDK"},      {"mandrel", "Mandrel"},
        {"trava", "Trava"}};
    static const std::set<std::string, std::less<>> temurin{"tem", "temurin", "openjdk", "jdk", "adoptopenjdk", "adopt"};
    std::string copy = lowerAscii(code);
    // jEnv names carry the word size, as in temurin64, which is cut off before the lookup.
    if (copy.ends_with("64")) {
        copy.resize(copy.size() - 2);
    }
    // These codes mean the build that Quillfen installs anyway, or name no particular vendor, so
    // there is no difference to tell the user.
    if (temurin.contains(copy)) {
        return std::nullopt;
    }
    auto it = vendors.find(copy);
    // An unknown code is shown as the folder spelled it. A known one gets its label, so amzn gives
    // "Corretto build; Quillfen installs Temurin".
    std::string label = it != vendors.end() ? it->second : std::string(code);
    return label + " build; Quillfen installs Temurin";
}

// Expects versions sorted from oldest to newest. The searches run from the end, so the newest
// match wins, and they go from strict to loose: the fixed words, the exact folder name, the start
// of a folder name, then the request.
std::optional<size_t> defaultIndex(std::string_view alias, const std::vector<LegacyVersion>& versions) {
    if (versions.empty()) {
        return std::nullopt;
    }
    if (alias == "latest" || alias == "node" || alias == "stable") {
        return versions.size() - 1;
    }
    // The test comes before the decrement, so the unsigned index counts down to 0 and the loop
    // ends without using a wrapped value.
    for (size_t i = versions.size(); i-- > 0;) {
        if (versions[i].name == alias) {
            return i;
        }
    }
    for (size_t i = versions.size(); i-- > 0;) {
        const std::string& name = versions[i].name;
        // The character behind the alias has to end a number: 3.1 matches 3.1.4 but not 3.12.0.
        if (name.size() > alias.size() && name.starts_with(alias) &&
            (name[alias.size()] == '.' || name[alias.size()] == '+')) {
            return i;
        }
    }
    // Comparing with the request evens out prefixes on either side: the alias 20 finds the folder
    // v20.11.1 here, since its request is 20.11.1.
    std::string_view shortened = alias;
    if (shortened.starts_with("v")) {
        shortened.remove_prefix(1);
    } else if (shortened.starts_with("ruby-")) {
        shortened.remove_prefix(5);
    }
    for (size_t i = versions.size(); i-- > 0;) {
        const std::string& request = versions[i].request;
        if (request == shortened ||
            (request.size() > shortened.size() && request.starts_with(shortened) && request[shortened.size()] == '.')) {
            return i;
        }
    }
    return std::nullopt;
}

// Gives no entry or exactly one. pyenvFindings counts on that when it takes the front entry and
// replaces the list.
std::vector<ForeignTool> otherBuilds(std::string_view tool, std::vector<std::string> names) {
    if (names.empty()) {
        return {};
    }
    return {ForeignTool{std::string(tool) + " (other builds)", sortedByVersion(std::move(names))}};
}

// Combines two sources: the number comes from the app's property list, the beta or release
// candidate from its file name. Xcode-16.1-beta.3.app with 16.1 gives 16.1.0-beta.3.
std::optional<std::string> xcodeVersion(std::string_view appName, std::string_view shortVersion) {
    size_t s = 0;
    while (s < shortVersion.size() && shortVersion[s] == ' ') {
        ++s;
    }
    size_t e = shortVersion.find(' ', s);
    std::string_view base = shortVersion.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t dot = base.find('.', start);
        pieces.emplace_back(base.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    // One to three numeric parts are accepted and padded with zeros below, so 16 becomes 16.0.0.
    // Four parts, an empty part or a letter give nothing.
    if (pieces.size() > 3) {
        return std::nullopt;
    }
    for (const auto& p : pieces) {
        if (p.empty() || !std::all_of(p.begin(), p.end(), isDigit)) {
            return std::nullopt;
        }
    }
    while (pieces.size() < 3) {
        pieces.push_back("0");
    }
    std::string version = pieces[0] + "." + pieces[1] + "." + pieces[2];
    // Nine is the length of "Xcode" and ".app" together. A shorter name would make the subtraction
    // below wrap round.
    if (appName.size() < 9) {
        return std::nullopt;
    }
    std::string_view left = appName.substr(5, appName.size() - 9);
    if (left.starts_with("-")) {
        left.remove_prefix(1);
    }
    // Cuts the build number some names carry: 16.1.0+16B40 becomes 16.1.0.
    left = left.substr(0, left.find('+'));
    std::string_view suffix = left;
    bool carriesNumber = false;
    if (!left.empty() && isDigit(left[0])) {
        size_t dash = left.find('-');
        // A bare number, as in Xcode-16.1.app, is a finished release, so nothing is added to the
        // version.
        if (dash == std::string_view::npos) {
            return VersionRules::isValid(version) ? std::optional(version) : std::nullopt;
        }
        suffix = left.substr(dash + 1);
        carriesNumber = true;
    }
    // The rest is split at dots, spaces and dashes, in lower case: Beta.3 becomes beta and 3.
    // Empty pieces, as between two dashes, are dropped.
    std::vector<std::string> tokens;
    std::string token;
    for (char c : lowerAscii(suffix)) {
        if (c == '.' || c == ' ' || c == '-') {
            if (!token.empty()) {
                tokens.push_back(token);
            }
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    if (!tokens.empty()) {
        std::optional<std::string> build;
        // A number is taken as the build only behind another word, so a lone number is not one.
        if (tokens.size() >= 2 && std::all_of(tokens.back().begin(), tokens.back().end(), isDigit)) {
            build = tokens.back();
        }
        const std::string& first = tokens.front();
        if (first == "beta" || first == "b" || first == "dp") {
            // Xcode-16.1-beta.app names its version, so its bare beta is taken as the first and
            // gives 16.1.0-beta.1. Xcode-beta.app does not, so the beta stays without a number,
            // which xcodeApps mentions in its note.
            version += "-beta";
            if (build) {
                version += "." + *build;
            } else if (carriesNumber) {
                version += ".1";
            }
        } else if (first == "release" || first == "rc" || first == "gm") {
            // Xcode-16.1-Release.Candidate.app gives 16.1.0-rc.1, and with .2 behind Candidate it
            // gives 16.1.0-rc.2. A suffix that is neither beta nor candidate, such as copy, leaves
            // the plain version.
            version += "-rc." + build.value_or("1");
        }
    }
    return VersionRules::isValid(version) ? std::optional(version) : std::nullopt;
}

std::optional<LegacyVersion> versionOfFolder(std::string_view folder, std::string_view tool) {
    std::string_view rest = folder;
    std::optional<std::string_view> vendor;
    if (tool == "java") {
        // SDKMAN! puts the vendor last: 17.0.9-tem splits at its last dash into 17.0.9 and tem.
        if (!rest.empty() && isDigit(rest[0])) {
            size_t dash = rest.rfind('-');
            if (dash != std::string_view::npos) {
                vendor = rest.substr(dash + 1);
                rest = rest.substr(0, dash);
            }
        } else if (!rest.empty() && isLetter(rest[0])) {
            // jEnv puts the vendor first: temurin64-17.0.9 splits at its first dash.
            size_t dash = rest.find('-');
            if (dash != std::string_view::npos) {
                vendor = rest.substr(0, dash);
                rest = rest.substr(dash + 1);
            }
        }
    } else if (tool == "elixir") {
        // Elixir folders may name the Erlang release they were built for, so 1.16.0-otp-26 becomes
        // 1.16.0. Without that part npos keeps the whole name.
        rest = rest.substr(0, rest.find("-otp-"));
        if (rest.starts_with("v")) {
            rest.remove_prefix(1);
        }
    } else if (rest.starts_with("v")) {
        rest.remove_prefix(1);
    } else if (rest.starts_with("ruby-")) {
        rest.remove_prefix(5);
    }
    auto request = leadingVersion(rest);
    if (!request || !VersionRules::isValid(*request)) {
        return std::nullopt;
    }
    LegacyVersion version;
    version.tool = std::string(tool);
    version.name = std::string(folder);
    version.request = *request;
    if (vendor) {
        version.note = javaVendorNote(*vendor);
    }
    return version;
}

// The common last step of the finders of version folders. It reads the names, sorts them, finds
// the default and merges equal requests, in that order: defaultIndex needs the newest version
// last, and merging compares a version only with the one before it. Names that cannot be read
// become one foreign entry.
ManagerFindings collect(std::vector<fs::path> folders, std::string_view tool, const std::vector<std::string>& names,
                        const std::optional<std::string>& defaultName) {
    std::vector<LegacyVersion> read;
    std::vector<std::string> unreadable;
    for (const auto& name : names) {
        if (auto v = versionOfFolder(name, tool)) {
            read.push_back(std::move(*v));
        } else {
            unreadable.push_back(name);
        }
    }
    std::stable_sort(read.begin(), read.end(), [](const LegacyVersion& a, const LegacyVersion& b) {
        // Equal requests are ordered by name, so the merge below does not depend on directory
        // order.
        if (a.request == b.request) {
            return a.name < b.name;
        }
        return VersionRules::isBefore(a.request, b.request);
    });
    // An index into read, not into out, whose positions shift once versions are merged.
    std::optional<size_t> def = defaultName ? defaultIndex(*defaultName, read) : std::nullopt;
    std::vector<LegacyVersion> out;
    for (size_t i = 0; i < read.size(); ++i) {
        LegacyVersion walked = read[i];
        walked.tool = std::string(tool);
        walked.isDefault = def && *def == i;
        walked.app.reset();
        // 17.0.9-amzn and 17.0.9-tem both ask for 17.0.9 and become one version. amzn comes first
        // and has a vendor note, tem has none, so the merged entry takes the name tem.
        if (!out.empty() && out.back().request == walked.request) {
            LegacyVersion& last = out.back();
            // Worked out before the fields are replaced: the merged version is the default if
            // either of the two was.
            bool isDefault = last.isDefault || walked.isDefault;
            if (last.note && !walked.note) {
                last.name = walked.name;
                last.request = walked.request;
                last.note = walked.note;
            }
            last.isDefault = isDefault;
            continue;
        }
        out.push_back(std::move(walked));
    }
    return {std::move(folders), std::move(out), otherBuilds(tool, std::move(unreadable))};
}

} // namespace MigrationNames

using namespace MigrationNames;

namespace {

// The versions-folder managers: nodenv, rbenv and goenv.
ManagerFindings versionsFolderFindings(const fs::path& root, std::string_view tool) {
    // Empty findings have no folders, which is how legacyInstalls knows that the manager is not
    // there.
    if (!isDir(root)) {
        return {};
    }
    // The version file may hold a word such as system, which matches no folder and so leaves the
    // list without a default.
    return collect({root}, tool, folderNames(root / "versions", true), firstWord(root / "version"));
}

ManagerFindings installerFindings(const fs::path& root, std::string_view tool) {
    std::vector<fs::path> programs;
    if (tool == "bun") {
        programs = {root / "bin/bun", root / "bin/bunx"};
    } else {
        programs = {root / "bin/deno"};
    }
    // The main program alone shows that the runtime is installed. A leftover bunx does not count.
    if (!existsFollowing(programs.front())) {
        return {};
    }
    ManagerFindings out;
    for (const auto& p : programs) {
        // existsFollowing misses a link whose target is gone, so isLink is asked too and a broken
        // bunx is still listed for removal.
        if (existsFollowing(p) || isLink(p)) {
            out.folders.push_back(p);
        }
    }
    // The program is not run to ask for its version, so the request is the word latest and the
    // note says so.
    out.versions.push_back({.tool = std::string(tool),
                            .name = "latest",
                            .request = "latest",
                            .note = "version unknown; Quillfen installs the latest",
                            .isDefault = true,
                            .app = std::nullopt});
    return out;
}

std::optional<std::string> lastComponentOfLink(const fs::path& link) {
    auto target = linkTarget(link);
    if (!target) {
        return std::nullopt;
    }
    fs::path t = target->lexically_normal();
    // A target with a trailing slash has an empty file name. The part before it is used then, so
    // rubies/ruby-3.2.2/ still gives ruby-3.2.2.
    std::string name = t.filename().string();
    if (name.empty()) {
        name = t.parent_path().filename().string();
    }
    return name.empty() ? std::nullopt : std::optional(name);
}

// Reads asdf's list of tools: the line "nodejs 20.11.0 18.19.0 # work" gives nodejs the default
// 20.11.0. Further versions on the line are fallbacks and are ignored, and a missing file gives an
// empty map.
std::map<std::string, std::string> asdfDefaults(const fs::path& file) {
    std::map<std::string, std::string> out;
    auto text = shell::UserFile(file).text();
    for (const auto& line : lines(text.value_or(""))) {
        std::string_view code = std::string_view(line).substr(0, line.find('#'));
        std::vector<std::string> words;
        size_t i = 0;
        while (i < code.size()) {
            while (i < code.size() && isSpaceChar(code[i])) {
                ++i;
            }
            size_t s = i;
            while (i < code.size() && !isSpaceChar(code[i])) {
                ++i;
            }
            if (i > s) {
                words.emplace_back(code.substr(s, i - s));
            }
        }
        if (words.size() >= 2) {
            // Assignment lets a later line for the same tool replace an earlier one.
            out[words[0]] = words[1];
        }
    }
    return out;
}

// Reads just the part of mise's TOML that is needed: lines of the tools table whose value starts
// with a quote. node = "20" is taken, while an array or an inline table is skipped and leaves that
// tool without a default.
std::map<std::string, std::string> miseDefaults(const fs::path& file) {
    std::map<std::string, std::string> out;
    auto text = shell::UserFile(file).text();
    bool inside = false;
    for (const auto& raw : lines(text.value_or(""))) {
        std::string_view line = trimBlanks(raw);
        if (line.starts_with("[")) {
            // Any other table header ends the section, and a comment behind the header does not
            // matter.
            inside = trimBlanks(line.substr(0, line.find('#'))) == "[tools]";
            continue;
        }
        size_t eq = line.find('=');
        if (!inside || eq == std::string_view::npos) {
            continue;
        }
        // TOML allows quoted keys, so the quotes are dropped and "node" and node become the same
        // key.
        std::string key;
        for (char c : trimBlanks(line.substr(0, eq))) {
            if (c != '"' && c != '\'') {
                key += c;
            }
        }
        std::string_view value = trimBlanks(line.substr(eq + 1));
        if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
            continue;
        }
        // Looks for the same kind of quote that opened the value. What follows it, such as a
        // comment, is ignored, and a value that is not closed is skipped.
        size_t close = value.find(value[0], 1);
        if (close == std::string_view::npos) {
            continue;
        }
        out.emplace(key, std::string(value.substr(1, close - 1)));
    }
    return out;
}

// Shared by asdf and mise, which both keep installs/plugin/version. Plugins for runtimes the
// manager migrates go through collect, and the others are reported as foreign.
ManagerFindings pluginFindings(std::vector<fs::path> folders, const fs::path& installs, LegacyManager manager,
                               bool includeLinks, const std::map<std::string, std::string>& defaults) {
    std::vector<std::string> plugins;
    for (const auto& e : entries(installs)) {
        if (e.isDirectory) {
            plugins.push_back(e.name);
        }
    }
    // Two plugins can stand for one tool, such as node and nodejs. Sorting settles which of them
    // is seen first and so whose default is used.
    std::sort(plugins.begin(), plugins.end());
    const auto tools = Legacy::tools(manager);
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::string> toolDefaults;
    std::vector<ForeignTool> foreignPlugins;
    for (const auto& plugin : plugins) {
        auto versions = folderNames(installs / plugin, includeLinks);
        auto tool = shell::RuntimeTools::canonicalName(plugin);
        if (tool && std::find(tools.begin(), tools.end(), *tool) != tools.end()) {
            // Versions from different spellings of a plugin gather under the tool's one name, so
            // collect can merge those that are equal.
            auto& list = names[*tool];
            list.insert(list.end(), versions.begin(), versions.end());
            // The defaults are keyed by the plugin's own spelling, not by the tool's name, and the
            // first one found for a tool stays.
            if (auto d = defaults.find(plugin); d != defaults.end() && !toolDefaults.contains(*tool)) {
                toolDefaults[*tool] = d->second;
            }
        } else if (!versions.empty()) {
            foreignPlugins.push_back({plugin, sortedByVersion(versions)});
        }
    }
    ManagerFindings out{std::move(folders), {}, {}};
    // Walks the manager's tool list instead of the map, so versions come out in the order of that
    // list.
    for (const auto& tool : tools) {
        auto it = names.find(tool);
        if (it == names.end() || it->second.empty()) {
            continue;
        }
        std::optional<std::string> def;
        if (auto d = toolDefaults.find(tool); d != toolDefaults.end()) {
            def = d->second;
        }
        // The folders are already in out for the manager as a whole, so none are passed here,
        // where they would be lost.
        auto found = collect({}, tool, it->second, def);
        out.versions.insert(out.versions.end(), found.versions.begin(), found.versions.end());
        out.foreign.insert(out.foreign.end(), found.foreign.begin(), found.foreign.end());
    }
    out.foreign.insert(out.foreign.end(), foreignPlugins.begin(), foreignPlugins.end());
    return out;
}

} // namespace

ManagerFindings RuntimeMigration::nvmFindings() const {
    fs::path r = root("NVM_DIR", ".nvm");
    if (!isDir(r)) {
        return {};
    }
    std::vector<std::string> names;
    for (auto& name : folderNames(r / "versions/node", true)) {
        // nvm names its folders after the tag, as in v20.11.1. Others are not its versions.
        if (name.starts_with("v")) {
            names.push_back(name);
        }
    }
    return collect({r}, "node", names, nvmDefaultAlias(r));
}

std::vector<fs::path> RuntimeMigration::fnmRoots() const {
    std::vector<fs::path> candidates;
    // FNM_DIR replaces the usual places. Without it they are all tried, since fnm's folder differs
    // between systems and releases.
    if (auto dir = paths.environmentURL("FNM_DIR")) {
        candidates = {*dir};
    } else {
        candidates = {paths.home() / ".local/share/fnm", paths.applicationSupport("fnm"), paths.home() / ".fnm"};
    }
    std::vector<fs::path> out;
    for (const auto& c : candidates) {
        // Two candidates may be the same path, and a root listed twice would be reported twice for
        // removal.
        if (isDir(c) && std::find(out.begin(), out.end(), c) == out.end()) {
            out.push_back(c);
        }
    }
    return out;
}

ManagerFindings RuntimeMigration::fnmFindings() const {
    auto roots = fnmRoots();
    if (roots.empty()) {
        return {};
    }
    std::vector<std::string> names;
    for (const auto& r : roots) {
        for (auto& name : folderNames(r / "node-versions", true)) {
            // The same version may sit in more than one root and is listed once.
            if (name.starts_with("v") && std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
    }
    std::optional<std::string> def;
    for (const auto& r : roots) {
        auto target = linkTarget(r / "aliases/default");
        if (!target) {
            continue;
        }
        std::vector<std::string> parts;
        for (const auto& part : *target) {
            parts.push_back(part.string());
        }
        // The default link leads to something like node-versions/v20.11.1/installation. Its parts
        // are searched from the end for a known version name, which here skips installation and
        // finds v20.11.1.
        for (auto it = parts.rbegin(); it != parts.rend() && !def; ++it) {
            if (std::find(names.begin(), names.end(), *it) != names.end()) {
                def = *it;
            }
        }
        // The first root whose default names a known version decides. Later roots are not asked.
        if (def) {
            break;
        }
    }
    return collect(roots, "node", names, def);
}

ManagerFindings RuntimeMigration::voltaFindings() const {
    fs::path r = root("VOLTA_HOME", ".volta");
    if (!isDir(r)) {
        return {};
    }
    std::optional<std::string> def;
    if (auto text = shell::UserFile(r / "tools/user/platform.json").text()) {
        // Parsing without exceptions gives a discarded value for broken JSON. Together with the
        // type checks below, a damaged or unexpected file just means no default.
        auto json = nlohmann::json::parse(*text, nullptr, false);
        if (!json.is_discarded() && json.is_object()) {
            auto node = json.find("node");
            if (node != json.end() && node->is_object()) {
                auto runtime = node->find("runtime");
                if (runtime != node->end() && runtime->is_string()) {
                    def = runtime->get<std::string>();
                }
            }
        }
    }
    return collect({r}, "node", folderNames(r / "tools/image/node", true), def);
}

ManagerFindings RuntimeMigration::rvmFindings() const {
    fs::path r = root("rvm_path", ".rvm");
    if (!isDir(r)) {
        return {};
    }
    // The default is looked up in rvm's alias file first, and the link rubies/default is used when
    // that has no such line.
    std::optional<std::string> value;
    if (auto text = shell::UserFile(r / "config/alias").text()) {
        for (const auto& line : lines(*text)) {
            if (line.starts_with("default=")) {
                value = std::string(trimBlanks(std::string_view(line).substr(8)));
                break;
            }
        }
    }
    if (!value && isLink(r / "rubies/default")) {
        value = lastComponentOfLink(r / "rubies/default");
    }
    std::optional<std::string> def;
    // rvm may add a gemset to the ruby, as in ruby-3.2.2@web. The first piece that is not empty is
    // the ruby.
    if (value) {
        size_t start = 0;
        while (start <= value->size() && !def) {
            size_t at = value->find('@', start);
            std::string piece = value->substr(start, at == std::string::npos ? std::string::npos : at - start);
            if (!piece.empty()) {
                def = piece;
            }
            if (at == std::string::npos) {
                break;
            }
            start = at + 1;
        }
    }
    // Links are left out because rubies/default would otherwise appear as a ruby named default.
    return collect({r}, "ruby", folderNames(r / "rubies", false), def);
}

ManagerFindings RuntimeMigration::chrubyFindings() const {
    fs::path r = paths.home() / ".rubies";
    if (!isDir(r)) {
        return {};
    }
    // No default is read for chruby, so none of these versions is marked.
    return collect({r}, "ruby", folderNames(r, true), std::nullopt);
}

ManagerFindings RuntimeMigration::pyenvFindings() const {
    fs::path r = root("PYENV_ROOT", ".pyenv");
    if (!isDir(r)) {
        return {};
    }
    std::vector<std::string> names;
    std::vector<std::string> aside;
    for (const auto& e : entries(r / "versions")) {
        if (!e.isDirectory) {
            continue;
        }
        // Names such as pypy3.10 and links, which pyenv-virtualenv makes for its environments, are
        // not plain Python versions and are set aside.
        if (!e.isLink && !e.name.empty() && isDigit(e.name[0])) {
            names.push_back(e.name);
        } else {
            aside.push_back(e.name);
        }
    }
    auto out = collect({r}, "python", names, firstWord(r / "version"));
    // collect may already have made an entry for names it could not read. Its names and those set
    // aside are put into one new entry, so the report has a single line for other Python builds.
    std::vector<std::string> others = out.foreign.empty() ? std::vector<std::string>{} : out.foreign.front().versions;
    others.insert(others.end(), aside.begin(), aside.end());
    out.foreign = otherBuilds("python", others);
    return out;
}

ManagerFindings RuntimeMigration::jenvFindings() const {
    fs::path r = paths.home() / ".jenv";
    if (!isDir(r)) {
        return {};
    }
    const fs::path versions = r / "versions";
    // Several names may lead to one JDK. The key is the link's target, or the entry's own path
    // when it is no link, and the names that share it form one group.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& e : entries(versions)) {
        fs::path key = versions / e.name;
        if (e.isLink) {
            if (auto target = linkTarget(key)) {
                // Link targets may be relative to the versions folder, so they are joined to it
                // before paths are compared.
                key = target->is_absolute() ? *target : versions / *target;
            }
        }
        std::string k = key.lexically_normal().string();
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == k; });
        if (it == groups.end()) {
            groups.push_back({k, {e.name}});
        } else {
            it->second.push_back(e.name);
        }
    }
    auto word = firstWord(r / "version");
    std::vector<std::string> representatives;
    std::optional<std::string> def;
    for (auto& [key, names] : groups) {
        std::optional<std::string> best;
        size_t bestParts = 0;
        for (const auto& name : names) {
            auto v = versionOfFolder(name, "java");
            if (!v) {
                continue;
            }
            // Only the dotted parts are counted: 17.0.9+9 counts as three, the same as 17.0.9.
            std::string_view req = std::string_view(v->request).substr(0, v->request.find('+'));
            size_t count = 0;
            size_t start = 0;
            while (start <= req.size()) {
                size_t dot = req.find('.', start);
                if (req.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start).size() > 0) {
                    ++count;
                }
                if (dot == std::string_view::npos) {
                    break;
                }
                start = dot + 1;
            }
            // Prefers the most exact name and then the shortest, so of 21, 21.0 and 21.0.2 the
            // last stands for the JDK and its full number is requested.
            if (!best || count > bestParts || (count == bestParts && name.size() < best->size())) {
                best = name;
                bestParts = count;
            }
        }
        if (!best) {
            // Without a readable name the group is still passed on, so the JDK shows up among the
            // other builds instead of vanishing.
            best = *std::min_element(names.begin(), names.end());
        }
        representatives.push_back(*best);
        // The chosen default may be the name 21 while 21.0.2 represents the group, so membership
        // in the group is tested.
        if (word && std::find(names.begin(), names.end(), *word) != names.end()) {
            def = *best;
        }
    }
    return collect({r}, "java", representatives, def);
}

ManagerFindings RuntimeMigration::sdkmanFindings() const {
    fs::path r = root("SDKMAN_DIR", ".sdkman");
    if (!isDir(r)) {
        return {};
    }
    const fs::path candidates = r / "candidates";
    std::optional<std::string> def;
    // The link's target gives the default's folder name. When current is not a link, no default is
    // set.
    if (isLink(candidates / "java/current")) {
        def = lastComponentOfLink(candidates / "java/current");
    }
    std::vector<std::string> names;
    for (const auto& e : entries(candidates / "java")) {
        // current repeats a version that is listed under its own name.
        if (e.name != "current") {
            names.push_back(e.name);
        }
    }
    auto out = collect({r}, "java", names, def);
    std::vector<std::string> others;
    for (const auto& e : entries(candidates)) {
        if (e.isDirectory && e.name != "java") {
            others.push_back(e.name);
        }
    }
    std::sort(others.begin(), others.end());
    for (const auto& candidate : others) {
        std::vector<std::string> items;
        for (const auto& e : entries(candidates / candidate)) {
            if (e.name != "current") {
                items.push_back(e.name);
            }
        }
        // A candidate folder without versions has nothing to report.
        if (!items.empty()) {
            out.foreign.push_back({candidate, sortedByVersion(items)});
        }
    }
    return out;
}

std::vector<LegacyVersion> RuntimeMigration::xcodeApps() const {
    std::optional<std::string> selected;
    if (auto target = linkTarget(xcodeSelectLink)) {
        // Brought to the same form as the app paths below, without trailing slashes, so the two
        // can be compared as text.
        selected = target->lexically_normal().string();
        while (selected->size() > 1 && selected->back() == '/') {
            selected->pop_back();
        }
    }
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(applications, ec);
    if (ec) {
        return {};
    }
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        // Xcodes.app begins with the same letters but is the manager, which xcodesFindings reports
        // itself.
        if (name.starts_with("Xcode") && name.ends_with(".app") && name != "Xcodes.app") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<LegacyVersion> kept;
    for (const auto& name : names) {
        const fs::path app = applications / name;
        Plist info = readPlistDictionary(app / "Contents/Info.plist");
        // The file name proves nothing, so the bundle identifier decides. A missing identifier
        // also fails this comparison.
        if (!info || plistString(info, "CFBundleIdentifier") != "com.apple.dt.Xcode") {
            continue;
        }
        std::optional<std::string> shortVersion;
        // The app's version.plist is asked first, and Info.plist steps in when that file or its
        // entry is missing.
        if (Plist version = readPlistDictionary(app / "Contents/version.plist")) {
            shortVersion = plistString(version, "CFBundleShortVersionString");
        }
        if (!shortVersion) {
            shortVersion = plistString(info, "CFBundleShortVersionString");
        }
        if (!shortVersion) {
            continue;
        }
        auto request = xcodeVersion(name, *shortVersion);
        if (!request) {
            continue;
        }
        std::string appPath = app.lexically_normal().string();
        // The link may lead to the app or into it, as in Xcode.app/Contents/Developer. The added
        // slash keeps a longer folder name with the same beginning from matching.
        bool isDefault = selected && (*selected == appPath || selected->starts_with(appPath + "/"));
        // A request that ends in -beta comes from a name without a beta number, so the note tells
        // the user that it is not known which beta this is.
        LegacyVersion v{.tool = "xcode",
                        .name = name,
                        .request = *request,
                        .note = request->ends_with("-beta")
                                    ? "Kept where it is, its Apple signature is checked; a beta whose name does not say which"
                                    : "Kept where it is, its Apple signature is checked",
                        .isDefault = isDefault,
                        .app = app};
        // Two apps may hold the same version. The first by name is kept, unless a later one is the
        // selected Xcode, which then takes its place.
        auto held = std::find_if(kept.begin(), kept.end(), [&](const LegacyVersion& k) { return k.request == v.request; });
        if (held == kept.end()) {
            kept.push_back(std::move(v));
        } else if (v.isDefault && !held->isDefault) {
            *held = std::move(v);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const LegacyVersion& a, const LegacyVersion& b) { return VersionRules::isBefore(a.request, b.request); });
    return kept;
}

ManagerFindings RuntimeMigration::xcodesFindings() const {
    // The Xcodes app's bundle identifier names its own folders.
    constexpr std::string_view xcodesId = "com.robotsandpencils.XcodesApp";
    ManagerFindings out;
    for (const fs::path& candidate : {applications / "Xcodes.app", paths.applicationSupport(xcodesId),
                                      paths.home() / ".cache" / xcodesId}) {
        if (existsFollowing(candidate)) {
            out.folders.push_back(candidate);
        }
    }
    // Versions are reported even when no folder was found. legacyInstalls then drops the whole
    // entry, unless Homebrew has the manager.
    out.versions = xcodeApps();
    return out;
}

ManagerFindings RuntimeMigration::asdfFindings() const {
    fs::path data = root("ASDF_DATA_DIR", ".asdf");
    if (!isDir(data)) {
        return {};
    }
    // Links count here, so a version that was linked into installs is found as well.
    return pluginFindings({data}, data / "installs", LegacyManager::asdf, true, asdfDefaults(paths.home() / ".tool-versions"));
}

ManagerFindings RuntimeMigration::miseFindings() const {
    fs::path data = root("MISE_DATA_DIR", ".local/share/mise");
    std::vector<fs::path> folders;
    // mise is a single program with a data folder, and either of the two is enough to report it.
    for (const fs::path& p : {data, paths.home() / ".local/bin/mise"}) {
        if (existsFollowing(p)) {
            folders.push_back(p);
        }
    }
    if (folders.empty()) {
        return {};
    }
    // Links are left out: mise adds some, such as latest, beside the real version folders, and
    // they would repeat those versions.
    return pluginFindings(folders, data / "installs", LegacyManager::mise, false,
                          miseDefaults(paths.home() / ".config/mise/config.toml"));
}

namespace {

// What each manager keeps in its own folder. A folder that one of these variables names
// is taken for the manager's only when one of them is there: the variable may name any
// folder, /usr included.
struct FolderMarkers {
    std::string_view variable;
    std::vector<std::string_view> markers;
};

const std::vector<FolderMarkers>& folderMarkers() {
    // Bun's and Deno's variables have no row, because their finders report the program files and
    // not the folder the variable names.
    static const std::vector<FolderMarkers> table = {
        {"NVM_DIR", {"nvm.sh", "versions/node"}},
        {"FNM_DIR", {"node-versions"}},
        {"VOLTA_HOME", {"bin/volta", "tools/image"}},
        {"NODENV_ROOT", {"libexec/nodenv", "shims"}},
        {"rvm_path", {"scripts/rvm", "rubies"}},
        {"RBENV_ROOT", {"libexec/rbenv", "shims"}},
        {"PYENV_ROOT", {"libexec/pyenv", "shims"}},
        {"GOENV_ROOT", {"libexec/goenv", "shims"}},
        {"SDKMAN_DIR", {"bin/sdkman-init.sh", "candidates"}},
        {"ASDF_DATA_DIR", {"installs", "plugins"}},
        {"MISE_DATA_DIR", {"installs", "shims"}},
    };
    return table;
}

} // namespace

// With NVM_DIR set to /usr, and neither nvm.sh nor versions/node there, /usr is refused. A folder
// that none of the variables names is accepted, and one that two of them name has to pass for
// both.
bool RuntimeMigration::isManagerFolder(const fs::path& folder) const {
    for (const auto& [variable, markers] : folderMarkers()) {
        auto named = paths.environmentURL(variable);
        if (!named || *named != folder) {
            continue;
        }
        if (std::none_of(markers.begin(), markers.end(),
                         [&](std::string_view marker) { return existsFollowing(folder / marker); })) {
            return false;
        }
    }
    return true;
}

ManagerFindings RuntimeMigration::findings(LegacyManager manager) const {
    ManagerFindings out = foundFolders(manager);
    // Only the folders are filtered, while the versions stay. A manager left without folders is
    // dropped by legacyInstalls unless Homebrew has it.
    std::erase_if(out.folders, [&](const fs::path& folder) { return !isManagerFolder(folder); });
    return out;
}

ManagerFindings RuntimeMigration::foundFolders(LegacyManager manager) const {
    switch (manager) {
    case LegacyManager::nvm:
        return nvmFindings();
    case LegacyManager::fnm:
        return fnmFindings();
    case LegacyManager::volta:
        return voltaFindings();
    case LegacyManager::nodenv:
        return versionsFolderFindings(root("NODENV_ROOT", ".nodenv"), "node");
    case LegacyManager::rvm:
        return rvmFindings();
    case LegacyManager::rbenv:
        return versionsFolderFindings(root("RBENV_ROOT", ".rbenv"), "ruby");
    case LegacyManager::chruby:
        return chrubyFindings();
    case LegacyManager::pyenv:
        return pyenvFindings();
    case LegacyManager::goenv:
        return versionsFolderFindings(root("GOENV_ROOT", ".goenv"), "go");
    case LegacyManager::jenv:
        return jenvFindings();
    case LegacyManager::sdkman:
        return sdkmanFindings();
    case LegacyManager::asdf:
        return asdfFindings();
    case LegacyManager::mise:
        return miseFindings();
    case LegacyManager::bun:
        return installerFindings(root("BUN_INSTALL", ".bun"), "bun");
    case LegacyManager::deno:
        return installerFindings(root("DENO_INSTALL", ".deno"), "deno");
    case LegacyManager::xcodes:
        return xcodesFindings();
    }
    // Reached only by a value outside the enum. The switch has no default label, so compilers can
    // warn when a manager is added without a case.
    return {};
}

// Gives the places where a version may be, without checking that they exist. globals takes the
// first one that is a folder.
std::vector<fs::path> RuntimeMigration::installFolders(LegacyManager manager, const LegacyVersion& version) const {
    const std::string& name = version.name;
    switch (manager) {
    case LegacyManager::nvm:
        return {root("NVM_DIR", ".nvm") / "versions/node" / name};
    case LegacyManager::fnm: {
        std::vector<fs::path> out;
        for (const auto& r : fnmRoots()) {
            // The version's name does not tell which root it came from, so each root gives a
            // candidate. fnm keeps the runtime itself one level down, in installation.
            out.push_back(r / "node-versions" / name / "installation");
        }
        return out;
    }
    case LegacyManager::nodenv:
        return {root("NODENV_ROOT", ".nodenv") / "versions" / name};
    case LegacyManager::rbenv:
        return {root("RBENV_ROOT", ".rbenv") / "versions" / name};
    case LegacyManager::pyenv:
        return {root("PYENV_ROOT", ".pyenv") / "versions" / name};
    case LegacyManager::chruby:
        return {paths.home() / ".rubies" / name};
    case LegacyManager::asdf:
    case LegacyManager::mise: {
        fs::path data = manager == LegacyManager::asdf ? root("ASDF_DATA_DIR", ".asdf")
                                                        : root("MISE_DATA_DIR", ".local/share/mise");
        // version.tool is the tool's own name, but the folder may use one of its aliases, such as
        // nodejs for node. Every spelling becomes a candidate.
        std::vector<std::string> plugins;
        for (const auto& tool : shell::RuntimeTools::all()) {
            if (tool.name == version.tool) {
                plugins.push_back(tool.name);
                plugins.insert(plugins.end(), tool.aliases.begin(), tool.aliases.end());
            }
        }
        std::sort(plugins.begin(), plugins.end());
        std::vector<fs::path> out;
        for (const auto& plugin : plugins) {
            out.push_back(data / "installs" / plugin / name);
        }
        return out;
    }
    // No folders means that globals finds no packages this way. Volta and rvm are handled there
    // before this function is asked.
    default:
        return {};
    }
}

// Volta keeps its packages apart from the Node versions and notes for a package which version it
// uses. This deals them out to the versions.
std::vector<VersionGlobals> RuntimeMigration::voltaGlobals(const std::vector<LegacyVersion>& versions) const {
    std::optional<size_t> owner;
    for (size_t i = 0; i < versions.size() && !owner; ++i) {
        if (versions[i].isDefault) {
            owner = i;
        }
    }
    // Without a default the last version takes the packages that have no home, and as collect
    // sorts upwards that is the newest.
    if (!owner && !versions.empty()) {
        owner = versions.size() - 1;
    }
    // Has the same indexes as versions, so packages can be added before it is known which versions
    // receive any.
    std::vector<std::vector<GlobalPackage>> received(versions.size());
    for (auto& [node, package] : GlobalPackages::voltaPackages(root("VOLTA_HOME", ".volta"))) {
        std::optional<size_t> target;
        for (size_t i = 0; i < versions.size() && node && !target; ++i) {
            if (versions[i].name == *node) {
                target = i;
            }
        }
        // The package names no Node version, or one that is not in the list. With no versions at
        // all there is no owner either, and the package is left out.
        if (!target) {
            target = owner;
        }
        if (target) {
            received[*target].push_back(package);
        }
    }
    std::vector<VersionGlobals> out;
    for (size_t i = 0; i < versions.size(); ++i) {
        if (!received[i].empty()) {
            out.push_back({versions[i].tool, versions[i].name, versions[i].request, received[i], {}});
        }
    }
    return out;
}

std::vector<VersionGlobals> RuntimeMigration::globals(LegacyManager manager, const std::vector<LegacyVersion>& versions) const {
    if (manager == LegacyManager::volta) {
        return voltaGlobals(versions);
    }
    std::vector<VersionGlobals> out;
    for (const auto& v : versions) {
        VersionGlobals g{v.tool, v.name, v.request, {}, {}};
        if (manager == LegacyManager::rvm) {
            // rvm keeps gems outside the ruby's own folder, so they are found from its root and
            // the ruby's name.
            g.packages = GlobalPackages::gems(GlobalPackages::rvmSpecFolders(root("rvm_path", ".rvm"), v.name));
        } else {
            auto folders = installFolders(manager, v);
            // Several candidates may be given, and only the first that exists is read.
            auto it = std::find_if(folders.begin(), folders.end(), isDir);
            if (it != folders.end()) {
                if (v.tool == "node") {
                    auto npm = GlobalPackages::npmPackages(*it);
                    g.packages = std::move(npm.packages);
                    g.skipped = std::move(npm.skipped);
                } else if (v.tool == "ruby") {
                    g.packages = GlobalPackages::gems(GlobalPackages::gemSpecFolders(*it));
                } else if (v.tool == "python") {
                    g.packages = GlobalPackages::pipPackages(*it);
                }
            }
        }
        // Skipped entries alone are enough to keep the version, so the user learns what will not
        // move.
        if (!g.packages.empty() || !g.skipped.empty()) {
            out.push_back(std::move(g));
        }
    }
    return out;
}

// Puts together the report for each manager in turn: versions and foreign tools, what Homebrew
// holds of it, the folders by whether they can be removed, and the global packages. With a null
// homebrew the Homebrew part is left out.
std::vector<LegacyInstall> RuntimeMigration::legacyInstalls(const Homebrew* homebrew) const {
    std::vector<LegacyInstall> out;
    for (LegacyManager manager : Legacy::allCases()) {
        ManagerFindings found = findings(manager);
        LegacyInstall install;
        install.manager = manager;
        install.versions = std::move(found.versions);
        install.foreign = std::move(found.foreign);
        if (homebrew) {
            for (const auto& formula : Legacy::homebrewFormulae(manager)) {
                if (homebrew->hasFormula(formula)) {
                    install.homebrewFormulae.push_back(formula);
                }
            }
            if (manager == LegacyManager::xcodes && homebrew->hasCask("xcodes")) {
                install.homebrewCasks.push_back("xcodes");
            }
        }
        // Neither folders nor a Homebrew package means that the manager is not installed. This
        // comes before Xcodes.app is taken off the list, though a cask would keep the entry
        // anyway.
        if (found.folders.empty() && install.homebrewFormulae.empty() && install.homebrewCasks.empty()) {
            continue;
        }
        if (!install.homebrewCasks.empty()) {
            const fs::path app = (applications / "Xcodes.app").lexically_normal();
            // Homebrew owns the app when it came as a cask, and uninstalling the cask removes it.
            // It must not be listed as a folder to delete as well.
            std::erase_if(found.folders, [&](const fs::path& f) { return f.lexically_normal() == app; });
        }
        for (const auto& folder : found.folders) {
            fs::path parent = folder.lexically_normal().parent_path();
            // Removing an entry needs write permission on the folder that holds it, so the parent
            // is tested and not the folder itself.
            if (::access(parent.c_str(), W_OK) == 0) {
                install.folders.push_back(folder);
            } else {
                install.unremovable.push_back(folder);
            }
        }
        // Reads install.versions because found.versions was moved away above.
        install.globals = globals(manager, install.versions);
        out.push_back(std::move(install));
    }
    return out;
}

} // namespace quillfen::migration
