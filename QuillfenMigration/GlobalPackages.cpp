/*
 * Reads the packages that npm, Volta, gem and pip left in other managers' folders and builds the
 * commands that install them again. The readers work from files alone, without running the package
 * tools, and pass over records they cannot read or parse. What they find goes to reinstall, which
 * checks names and versions, tries one command for the whole list, falls back to one command per
 * package if that fails, and returns a result for each package. RemovalDecision then weighs those
 * results to choose whether the old manager is removed or kept.
 */
#include "QuillfenMigration/GlobalPackages.hpp"

#include <map>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "QuillfenMigration/FinderTable.hpp"
#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/Desktop/Text.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

namespace {

using Finders::isDirectory;
using MigrationNames::entries;
using MigrationText::allLines;
using MigrationText::trimBlanks;

std::optional<std::string> readText(const fs::path& path) { return shell::UserFile(path).text(); }

std::optional<nlohmann::json> readJsonObject(const fs::path& path) {
    auto text = readText(path);
    if (!text) {
        return std::nullopt;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value. Arrays and plain
    // values are refused too, so callers can look up keys without checking the type.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    return json;
}

std::optional<std::string> nonEmptyString(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // A missing key, a value of another type and an empty string all count as absent. The type
    // test must come first, since get_ref throws on a value that is not a string.
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Empty text fails, which is what lets callers read the first or last character right after this
// check.
bool allIn(std::string_view text, std::string_view set) {
    return !text.empty() && text.find_first_not_of(set) == std::string_view::npos;
}

// Holds the digits as well as the letters. isValid uses it for the first and last characters of a
// Python package name.
constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view npmNameSet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._~-";
// Leaves out '^', '~', ':', '/' and blanks, so a range such as ^1.2.0 or a URL is not accepted as
// a version.
constexpr std::string_view npmVersionSet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.+-";
constexpr std::string_view gemNameSet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
constexpr std::string_view gemVersionSet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
constexpr std::string_view pipVersionSet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.!+_-";

bool npmNamePiece(std::string_view piece) {
    return allIn(piece, npmNameSet) && piece[0] != '.' && piece[0] != '_' && piece[0] != '-';
}

} // namespace

namespace GlobalPackages {

// Works out the commands from the bin value of a package.json: an object's keys are the commands,
// while a plain string means one command named after the package. A null pointer or any other type
// gives no commands.
std::vector<std::string> npmCommands(const nlohmann::json* bin, std::string_view name) {
    if (bin == nullptr) {
        return {};
    }
    if (bin->is_string()) {
        // Keeps the last non-empty piece between slashes. For "@scope/tool" the pieces are
        // "@scope" and "tool", so the command is "tool".
        std::string_view last;
        size_t start = 0;
        while (start <= name.size()) {
            size_t slash = name.find('/', start);
            std::string_view piece = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            if (!piece.empty()) {
                last = piece;
            }
            if (slash == std::string_view::npos) {
                break;
            }
            start = slash + 1;
        }
        return {std::string(last.empty() ? name : last)};
    }
    if (bin->is_object()) {
        std::vector<std::string> out;
        for (const auto& [key, value] : bin->items()) {
            // A key holding a slash or backslash is a path rather than a plain command name, so it
            // is dropped.
            if (key.find('/') == std::string::npos && key.find('\\') == std::string::npos) {
                out.push_back(key);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    return {};
}

// Lists what is in lib/node_modules under the prefix, sorted by folder name. Linked packages go to
// skipped, and the others are described from their own package.json.
NpmResult npmPackages(const fs::path& prefix) {
    const fs::path modules = prefix / "lib/node_modules";
    struct Item {
        std::string name;
        bool isLink;
        fs::path folder;
    };
    std::vector<Item> items;
    for (const auto& entry : entries(modules)) {
        if (!entry.isDirectory && !entry.isLink) {
            continue;
        }
        if (entry.name.starts_with("@")) {
            // Scoped packages sit one level deeper, so the scope folder is opened and its name
            // becomes part of the item's, as in "@scope/tool".
            for (const auto& inner : entries(modules / entry.name)) {
                if (inner.isDirectory || inner.isLink) {
                    items.push_back({entry.name + "/" + inner.name, inner.isLink, modules / entry.name / inner.name});
                }
            }
        } else if (entry.name != "npm" && entry.name != "corepack") {
            // npm and corepack have shipped with Node itself, so they are not taken for packages
            // the user added.
            items.push_back({entry.name, entry.isLink, modules / entry.name});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    NpmResult result;
    for (const Item& item : items) {
        if (item.isLink) {
            // A linked package points at a folder elsewhere on the disk, so installing by name and
            // version would not bring the same thing back. It is reported instead of being dropped
            // silently.
            result.skipped.push_back(item.name + " (linked with npm link)");
            continue;
        }
        auto json = readJsonObject(item.folder / "package.json");
        if (!json) {
            continue;
        }
        auto name = nonEmptyString(*json, "name");
        auto version = nonEmptyString(*json, "version");
        if (!name || !version) {
            continue;
        }
        auto bin = json->find("bin");
        // The name comes from package.json, not from the folder. The pointer to bin refers into
        // json, which outlives the call.
        result.packages.push_back({*name, *version, npmCommands(bin == json->end() ? nullptr : &*bin, *name)});
    }
    return result;
}

// Joins two sets of Volta records. The files in bins say which package owns a command, and those
// in packages give the version and the Node version it belongs to. The first of each pair is empty
// when the record names no Node version.
std::vector<std::pair<std::optional<std::string>, GlobalPackage>> voltaPackages(const fs::path& home) {
    const fs::path user = home / "tools/user";
    std::map<std::string, std::set<std::string>> commandMap;
    for (const auto& entry : entries(user / "bins")) {
        if (!entry.name.ends_with(".json")) {
            continue;
        }
        auto json = readJsonObject(user / "bins" / entry.name);
        if (!json) {
            continue;
        }
        auto package = json->find("package");
        if (package == json->end() || !package->is_string()) {
            continue;
        }
        auto name = json->find("name");
        // Without a name in the record, the file name minus its five-character ".json" ending is
        // used, so "tsc.json" gives "tsc".
        std::string command = name != json->end() && name->is_string() ? name->get<std::string>()
                                                                        : entry.name.substr(0, entry.name.size() - 5);
        commandMap[package->get<std::string>()].insert(command);
    }
    std::vector<fs::path> records;
    for (const auto& entry : entries(user / "packages")) {
        // Scoped packages have their records in a folder named after the scope.
        if (entry.isDirectory && entry.name.starts_with("@")) {
            for (const auto& inner : entries(user / "packages" / entry.name)) {
                if (inner.name.ends_with(".json")) {
                    records.push_back(user / "packages" / entry.name / inner.name);
                }
            }
        } else if (entry.name.ends_with(".json")) {
            records.push_back(user / "packages" / entry.name);
        }
    }
    std::vector<std::pair<std::optional<std::string>, GlobalPackage>> out;
    for (const fs::path& record : records) {
        auto json = readJsonObject(record);
        if (!json) {
            continue;
        }
        auto name = nonEmptyString(*json, "name");
        auto version = nonEmptyString(*json, "version");
        if (!name || !version) {
            continue;
        }
        std::optional<std::string> node;
        // The Node version may be a string or an object with a runtime string; both forms are
        // accepted, and anything else leaves it empty.
        if (auto platform = json->find("platform"); platform != json->end() && platform->is_object()) {
            if (auto n = platform->find("node"); n != platform->end()) {
                if (n->is_string()) {
                    node = n->get<std::string>();
                } else if (n->is_object()) {
                    if (auto runtime = n->find("runtime"); runtime != n->end() && runtime->is_string()) {
                        node = runtime->get<std::string>();
                    }
                }
            }
        }
        // A package with no record in bins gets an empty set here and is still reported.
        std::set<std::string> commands = commandMap[*name];
        // The package's own list is added only when every element is a string, because get would
        // throw on another type. The set removes commands that both sources name and keeps them
        // sorted.
        if (auto bins = json->find("bins"); bins != json->end() && bins->is_array() &&
                                            std::all_of(bins->begin(), bins->end(), [](const auto& b) { return b.is_string(); })) {
            for (const auto& b : *bins) {
                commands.insert(b.template get<std::string>());
            }
        }
        out.push_back({node, {*name, *version, std::vector<std::string>(commands.begin(), commands.end())}});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second.name < b.second.name; });
    return out;
}

// Finds lib/ruby/gems/<name>/specifications under the prefix for each folder there. The names are
// sorted so that the result does not depend on the order in which the disk lists them.
std::vector<fs::path> gemSpecFolders(const fs::path& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : entries(prefix / "lib/ruby/gems")) {
        if (entry.isDirectory) {
            names.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<fs::path> out;
    for (const auto& name : names) {
        fs::path specs = prefix / "lib/ruby/gems" / name / "specifications";
        if (isDirectory(specs)) {
            out.push_back(specs);
        }
    }
    return out;
}

std::vector<fs::path> rvmSpecFolders(const fs::path& root, std::string_view ruby) {
    std::vector<fs::path> out;
    // For "ruby-3.2.2" this looks in gems/ruby-3.2.2 and gems/ruby-3.2.2@global. Gemsets with
    // other names are not read.
    for (const std::string& name : {std::string(ruby), std::string(ruby) + "@global"}) {
        fs::path specs = root / "gems" / name / "specifications";
        if (isDirectory(specs)) {
            out.push_back(specs);
        }
    }
    return out;
}

// Collects the text between matching quotes, so ["a", 'b'] gives a and b. A backslash has no
// special meaning here, and an unclosed quote ends the search.
std::vector<std::string> quotedStrings(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (true) {
        size_t open = text.find_first_of("\"'", i);
        if (open == std::string_view::npos) {
            break;
        }
        // Searches for the same kind of quote that opened the string, so "it's" stays whole.
        size_t close = text.find(text[open], open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        out.emplace_back(text.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

// Picks the name, version and executables out of a gemspec's assignments without running any Ruby.
// A line such as s.executables = ["rake".freeze] splits into the key "executables" and the value
// "rake". Without both a name and a version there is no package.
std::optional<GlobalPackage> parseGemspec(std::string_view text) {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::vector<std::string> executables;
    for (std::string_view line : allLines(text)) {
        if (trimBlanks(line).empty()) {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        std::string_view left = trimBlanks(line.substr(0, eq));
        size_t dot = left.find('.');
        if (dot == std::string_view::npos) {
            continue;
        }
        std::string_view receiver = left.substr(0, dot);
        // A blank before the first dot means the line is more than a plain assignment, such as one
        // starting with "if s.", so it is passed over.
        if (receiver.find_first_of(" \t\r\n\v\f") != std::string_view::npos) {
            continue;
        }
        std::string_view key = left.substr(dot + 1);
        auto values = quotedStrings(line.substr(eq + 1));
        // The first name and version found are kept, whereas a later executables line replaces an
        // earlier one.
        if (key == "name" && !name && !values.empty()) {
            name = values[0];
        } else if (key == "version" && !version && !values.empty()) {
            version = values[0];
        } else if (key == "executables") {
            executables = values;
        }
    }
    if (!name || name->empty() || !version || version->empty()) {
        return std::nullopt;
    }
    return GlobalPackage{*name, *version, executables};
}

// Gathers the gems of several specification folders. Files are read in sorted order within each
// folder, and the folders in the order given, so for a repeated gem the earlier folder's entry is
// used.
std::vector<GlobalPackage> gems(const std::vector<fs::path>& specFolders) {
    std::vector<GlobalPackage> out;
    std::set<std::string> seen;
    for (const fs::path& folder : specFolders) {
        std::vector<std::string> files;
        for (const auto& entry : entries(folder)) {
            if (!entry.isDirectory && entry.name.ends_with(".gemspec")) {
                files.push_back(entry.name);
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            auto text = readText(folder / file);
            if (!text) {
                continue;
            }
            auto package = parseGemspec(*text);
            // Only gems that provide commands are kept; a gem without executables is passed over
            // as a library.
            if (!package || package->commands.empty()) {
                continue;
            }
            // The zero character keeps name and version apart. Without it, "ab" with "1" and "a"
            // with "b1" would look the same. Two versions of one gem are both kept.
            if (!seen.insert(package->name + '\0' + package->version).second) {
                continue;
            }
            out.push_back(std::move(*package));
        }
    }
    // Versions are compared as text here, so 10.0 comes before 9.0. This affects only the order of
    // the list.
    std::stable_sort(out.begin(), out.end(), [](const GlobalPackage& a, const GlobalPackage& b) {
        return a.name != b.name ? a.name < b.name : a.version < b.version;
    });
    return out;
}

// Returns the names to the left of '=' in the [console_scripts] section, so "black = black:main"
// gives "black".
std::vector<std::string> consoleScripts(std::string_view text) {
    std::vector<std::string> out;
    bool inside = false;
    for (std::string_view raw : allLines(text)) {
        std::string_view line = trimBlanks(raw);
        if (line.empty()) {
            continue;
        }
        if (line.starts_with("[")) {
            // Any other section header switches collecting off again, and lines before the first
            // header are ignored.
            inside = line == "[console_scripts]";
            continue;
        }
        if (!inside || line.starts_with("#") || line.starts_with(";")) {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        std::string_view name = trimBlanks(line.substr(0, eq));
        if (!name.empty()) {
            out.emplace_back(name);
        }
    }
    return out;
}

std::pair<std::optional<std::string>, std::optional<std::string>> metadataNameAndVersion(std::string_view text) {
    std::optional<std::string> name;
    std::optional<std::string> version;
    for (std::string_view line : allLines(text)) {
        if (trimBlanks(line).empty()) {
            // The headers end at the first blank line. Reading on could take a "Name:" line in the
            // long description for the real one.
            break;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view value = trimBlanks(line.substr(colon + 1));
        if (value.empty()) {
            continue;
        }
        // The key is not trimmed, so an indented continuation line cannot match Name or Version.
        std::string_view key = line.substr(0, colon);
        if (key == "Name" && !name) {
            name = std::string(value);
        } else if (key == "Version" && !version) {
            version = std::string(value);
        }
    }
    return {name, version};
}

// Gives the form in which Python package names are compared: ASCII letters in lower case, and each
// run of '-', '_' and '.' turned into one '-'. "Foo._Bar" becomes "foo-bar".
std::string normalizedName(std::string_view name) {
    std::string out;
    bool inRun = false;
    for (char c : name) {
        if (c == '-' || c == '_' || c == '.') {
            if (!inRun) {
                out += '-';
            }
            inRun = true;
            continue;
        }
        inRun = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::vector<GlobalPackage> pipPackages(const fs::path& prefix) {
    std::vector<std::string> pythons;
    for (const auto& entry : entries(prefix / "lib")) {
        if (entry.isDirectory && entry.name.starts_with("python3")) {
            pythons.push_back(entry.name);
        }
    }
    std::sort(pythons.begin(), pythons.end());
    std::vector<GlobalPackage> out;
    std::set<std::string> seen;
    for (const auto& python : pythons) {
        fs::path site = prefix / "lib" / python / "site-packages";
        std::vector<std::string> infos;
        for (const auto& entry : entries(site)) {
            if (entry.isDirectory && entry.name.ends_with(".dist-info")) {
                infos.push_back(entry.name);
            }
        }
        std::sort(infos.begin(), infos.end());
        for (const auto& info : infos) {
            auto installer = readText(site / info / "INSTALLER");
            if (!installer) {
                continue;
            }
            // The installer's name is usually followed by a line break, so it is trimmed before
            // the comparison.
            std::string_view who = platform::trimmedWhiteSpace(*installer);
            if (who != "pip" && who != "uv") {
                continue;
            }
            auto entryPoints = readText(site / info / "entry_points.txt");
            if (!entryPoints) {
                continue;
            }
            auto scripts = consoleScripts(*entryPoints);
            // A package without console scripts is treated as a library and not listed.
            if (scripts.empty()) {
                continue;
            }
            auto metadata = readText(site / info / "METADATA");
            if (!metadata) {
                continue;
            }
            auto [name, version] = metadataNameAndVersion(*metadata);
            if (!name || !version) {
                continue;
            }
            std::string normal = normalizedName(*name);
            // The packaging tools themselves are left out. The insert comes last, so a name is
            // marked as seen only when its package is really added. If several Python folders hold
            // the package, the first in text order counts, and there python3.10 comes before
            // python3.9.
            if (normal == "pip" || normal == "setuptools" || normal == "wheel" || !seen.insert(normal).second) {
                continue;
            }
            out.push_back({*name, *version, scripts});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const GlobalPackage& a, const GlobalPackage& b) {
        return MigrationText::lowerAscii(a.name) < MigrationText::lowerAscii(b.name);
    });
    return out;
}

// Checks that a name and version are plain enough to be put into an install command for the tool.
// Each version or name is tested with allIn before its first character is read, since that rules
// out empty text. Any other tool gives false.
bool isValid(std::string_view name, std::string_view version, std::string_view tool) {
    if (tool == "node") {
        // npm limits package names to 214 characters, scope included.
        if (name.size() > 214 || !allIn(version, npmVersionSet) || version[0] == '-') {
            return false;
        }
        size_t slash = name.find('/');
        if (slash == std::string_view::npos) {
            return npmNamePiece(name);
        }
        // "@types/node" splits into "@types" and "node", and the '@' is removed before the scope
        // is checked. A second slash, or a scope without '@', is refused.
        std::string_view scope = name.substr(0, slash);
        std::string_view inner = name.substr(slash + 1);
        if (inner.find('/') != std::string_view::npos || !scope.starts_with("@")) {
            return false;
        }
        return npmNamePiece(scope.substr(1)) && npmNamePiece(inner);
    }
    if (tool == "ruby") {
        // The gem command built by installCommand has no "--" before the packages, so a name
        // starting with '-' would be read as an option.
        return allIn(name, gemNameSet) && name[0] != '-' && allIn(version, gemVersionSet) && version[0] != '-';
    }
    if (tool == "python") {
        // The first and last characters must be a letter or a digit, so names like "-x" and "x."
        // fail.
        return allIn(name, gemNameSet) && letters.find(name.front()) != std::string_view::npos &&
               letters.find(name.back()) != std::string_view::npos && allIn(version, pipVersionSet) && version[0] != '-';
    }
    return false;
}

std::optional<std::vector<std::string>> installCommand(std::string_view tool, const std::vector<GlobalPackage>& packages) {
    std::vector<std::string> command;
    std::string separator;
    if (tool == "node") {
        command = {"npm", "install", "-g", "--"};
        separator = "@";
    } else if (tool == "ruby") {
        command = {"gem", "install", "--conservative", "--no-document"};
        separator = ":";
    } else if (tool == "python") {
        command = {"python3", "-m", "pip", "install", "--"};
        separator = "==";
    } else {
        return std::nullopt;
    }
    const size_t head = command.size();
    for (const GlobalPackage& package : packages) {
        if (isValid(package.name, package.version, tool)) {
            command.push_back(package.name + separator + package.version);
        }
    }
    // Nothing was added after the fixed words, so there is no command to run. This matters for
    // npm, where a global install without a package name acts on the current folder.
    if (command.size() == head) {
        return std::nullopt;
    }
    return command;
}

std::vector<std::string> execArguments(std::string_view tool, std::string_view version, const std::vector<std::string>& command) {
    std::vector<std::string> out{"exec", std::string(tool) + "@" + std::string(version), "--"};
    out.insert(out.end(), command.begin(), command.end());
    return out;
}

// Copies the environment without the variables that would send an installer to another prefix,
// library path or virtual environment than that of the runtime it runs under.
platform::Environment installEnvironment(const platform::Environment& environment) {
    static const std::set<std::string> removed{"GEM_HOME",     "GEM_PATH",   "GEM_ROOT",       "RUBYOPT",
                                               "RUBYLIB",      "RUBY_ROOT",  "MY_RUBY_HOME",   "NODE_PATH",
                                               "PYTHONHOME",   "PYTHONPATH", "PYTHONUSERBASE", "VIRTUAL_ENV",
                                               "PIP_TARGET",   "PIP_PREFIX", "PIP_USER",       "PIP_REQUIRE_VIRTUALENV"};
    platform::Environment out;
    for (const auto& [name, value] : environment) {
        // npm accepts its npm_config_ variables in any letter case, so this one is compared in
        // lower case; the others must match exactly.
        if (removed.contains(name) || MigrationText::lowerAscii(name) == "npm_config_prefix") {
            continue;
        }
        out.emplace(name, value);
    }
    return out;
}

// Gives every package of the version the same failure, for when none of them can be installed.
std::vector<GlobalMove> failedMoves(const VersionGlobals& globals, const std::string& reason) {
    std::vector<GlobalMove> out;
    for (const GlobalPackage& package : globals.packages) {
        out.push_back({globals.tool, globals.name, globals.request, package, reason});
    }
    return out;
}

// Installs one version's packages again through the given runner, which returns nothing on success
// and a reason on failure. The result has one entry for each package, in the original order.
std::vector<GlobalMove> reinstall(const VersionGlobals& globals, const Runner& run) {
    const std::string& tool = globals.tool;
    if (tool != "node" && tool != "ruby" && tool != "python") {
        return failedMoves(globals, "Quillfen can't reinstall " + tool + " packages");
    }
    std::vector<GlobalPackage> valid;
    for (const GlobalPackage& package : globals.packages) {
        if (isValid(package.name, package.version, tool)) {
            valid.push_back(package);
        }
    }
    // One slot for each entry of valid, at the same index. An empty slot means the package was
    // installed, so nothing more is written when the joint command succeeds.
    std::vector<std::optional<std::string>> slots(valid.size());
    if (auto command = installCommand(tool, valid)) {
        if (auto failure = run(*command)) {
            if (valid.size() == 1) {
                // The joint command was already this package's own, so running it again would only
                // repeat the failure.
                slots[0] = failure;
            } else {
                // One bad package can fail the whole command, so each is tried alone. With three
                // packages of which one is bad, four commands run in all and only one slot ends up
                // with a failure.
                for (size_t i = 0; i < valid.size(); ++i) {
                    // The dereference holds because everything in valid has passed isValid, so a
                    // command always comes back.
                    slots[i] = run(*installCommand(tool, {valid[i]}));
                }
            }
        }
    }
    std::vector<GlobalMove> out;
    size_t next = 0;
    for (const GlobalPackage& package : globals.packages) {
        std::optional<std::string> failure;
        if (isValid(package.name, package.version, tool)) {
            // The index moves on only for valid packages, so this test must be the same as the one
            // that filled valid. For a, an invalid b and c, a takes slot 0 and c takes slot 1,
            // while b gets the message below.
            failure = slots[next++];
        } else {
            failure = "not a valid " + tool + " package name or version";
        }
        out.push_back({tool, globals.name, globals.request, package, failure});
    }
    return out;
}

} // namespace GlobalPackages

// Chooses between leaving the question aside, removing the old manager and keeping it. Not having
// been asked comes first, even when force is set.
RemovalDecision::RemovalDecision(bool requested, bool force, bool versionsComplete, const std::vector<GlobalMove>& moves) {
    std::vector<GlobalMove> failed;
    for (const GlobalMove& move : moves) {
        if (move.failure) {
            failed.push_back(move);
        }
    }
    if (!requested) {
        value = NotRequested{};
    } else if (force || (versionsComplete && failed.empty())) {
        value = Remove{};
    } else {
        // Carries both possible reasons for keeping the manager, since failed moves and an
        // incomplete list can occur together.
        value = Keep{std::move(failed), !versionsComplete};
    }
}

} // namespace quillfen::migration
