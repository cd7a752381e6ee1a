// The folders of the managers of many languages through plugins: asdf and mise.
#include "QuillfenMigration/FinderTable.hpp"

#include <algorithm>
#include <map>

#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenShellScripts/RuntimeTools.hpp"
#include "QuillfenShellScripts/UserFile.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration::Finders {

using namespace MigrationNames;

namespace {

using MigrationText::trimBlanks;

// Maps each plugin name to the first version on its line: "nodejs 20.11.1 18.19.0 # work" gives
// nodejs the value 20.11.1. A line with fewer than two words is ignored, and a later line for the
// same plugin replaces an earlier one. A missing file gives an empty map.
std::map<std::string, std::string> asdfDefaults(const fs::path& file) {
    std::map<std::string, std::string> out;
    auto text = shell::UserFile(file).text();
    for (const auto& line : lines(text.value_or(""))) {
        std::string_view code = std::string_view(line).substr(0, line.find('#'));
        auto words = MigrationText::splitWords(code);
        if (words.size() >= 2) {
            out[words[0]] = words[1];
        }
    }
    return out;
}

// Reads just the [tools] table, line by line, and takes only values that are one quoted string. A
// line such as node = "20" is recorded, while a value that opens with a bracket or brace is passed
// over. The first entry for a key wins, unlike in asdfDefaults.
std::map<std::string, std::string> miseDefaults(const fs::path& file) {
    std::map<std::string, std::string> out;
    auto text = shell::UserFile(file).text();
    bool inside = false;
    for (const auto& raw : lines(text.value_or(""))) {
        std::string_view line = trimBlanks(raw);
        if (line.starts_with("[")) {
            // The comment is cut off before the comparison, so "[tools] # mine" still opens the
            // table. Any other header, "[tools.node]" included, closes it.
            inside = trimBlanks(line.substr(0, line.find('#'))) == "[tools]";
            continue;
        }
        size_t eq = line.find('=');
        if (!inside || eq == std::string_view::npos) {
            continue;
        }
        std::string key;
        // Quotes are taken out of the key, so that "node" with or without them is looked up under
        // the same name.
        for (char c : trimBlanks(line.substr(0, eq))) {
            if (c != '"' && c != '\'') {
                key += c;
            }
        }
        std::string_view value = trimBlanks(line.substr(eq + 1));
        if (value.empty() || (value[0] != '"' && value[0] != '\'')) {
            continue;
        }
        // The value ends at the next quote of the same kind as the first. For "20" # lts the
        // closing quote is at position 3 and two characters are kept, so the comment needs no
        // handling of its own.
        size_t close = value.find(value[0], 1);
        if (close == std::string_view::npos) {
            continue;
        }
        out.emplace(key, std::string(value.substr(1, close - 1)));
    }
    return out;
}

// Reads installs as one folder for each plugin with version folders inside. Plugins whose
// canonical name is a tool of this manager are pooled under that tool, so two spellings of one
// tool end in a single list. The others are reported as foreign under their own names, provided
// they hold any versions.
ManagerFindings pluginFindings(std::vector<fs::path> folders, const fs::path& installs, LegacyManager manager,
                               bool includeLinks, const std::map<std::string, std::string>& defaults) {
    std::vector<std::string> plugins;
    for (const auto& e : entries(installs)) {
        if (e.isDirectory) {
            plugins.push_back(e.name);
        }
    }
    // The folder order is arbitrary, and the first plugin of a tool that has a default decides it
    // below, so sorting keeps that choice stable.
    std::sort(plugins.begin(), plugins.end());
    const auto tools = Legacy::tools(manager);
    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::string> toolDefaults;
    std::vector<ForeignTool> foreignPlugins;
    for (const auto& plugin : plugins) {
        auto versions = folderNames(installs / plugin, includeLinks);
        auto tool = shell::RuntimeTools::canonicalName(plugin);
        if (tool && std::find(tools.begin(), tools.end(), *tool) != tools.end()) {
            auto& list = names[*tool];
            list.insert(list.end(), versions.begin(), versions.end());
            // Defaults are looked up by the plugin's folder name, then stored under the tool's
            // canonical name.
            if (auto d = defaults.find(plugin); d != defaults.end() && !toolDefaults.contains(*tool)) {
                toolDefaults[*tool] = d->second;
            }
        } else if (!versions.empty()) {
            foreignPlugins.push_back({plugin, sortedByVersion(versions)});
        }
    }
    ManagerFindings out{std::move(folders), {}, {}};
    // Walking tools instead of the names map puts the findings in the manager's tool order. The
    // folders are already in out, so collect is given none.
    for (const auto& tool : tools) {
        auto it = names.find(tool);
        if (it == names.end() || it->second.empty()) {
            continue;
        }
        std::optional<std::string> def;
        if (auto d = toolDefaults.find(tool); d != toolDefaults.end()) {
            def = d->second;
        }
        auto found = collect({}, tool, it->second, def);
        out.versions.insert(out.versions.end(), found.versions.begin(), found.versions.end());
        out.foreign.insert(out.foreign.end(), found.foreign.begin(), found.foreign.end());
    }
    out.foreign.insert(out.foreign.end(), foreignPlugins.begin(), foreignPlugins.end());
    return out;
}

// A version carries the tool's canonical name but not the plugin folder it was found in, so a path
// is offered for the name and for each alias. Some of these paths may not exist.
std::vector<fs::path> pluginInstallFolders(const fs::path& data, const LegacyVersion& version) {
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
        out.push_back(data / "installs" / plugin / version.name);
    }
    return out;
}

} // namespace

ManagerFindings asdf(const RuntimeMigration& run) {
    fs::path data = run.root("ASDF_DATA_DIR", ".asdf");
    if (!isDirectory(data)) {
        return {};
    }
    // Links count as versions for asdf, while mise leaves them out.
    return pluginFindings({data}, data / "installs", LegacyManager::asdf, true,
                          asdfDefaults(run.paths.home() / ".tool-versions"));
}

// The program in .local/bin counts as a trace of mise on its own: if it is there and the data
// folder is gone, the findings still name it, with no versions.
ManagerFindings mise(const RuntimeMigration& run) {
    fs::path data = run.root("MISE_DATA_DIR", ".local/share/mise");
    std::vector<fs::path> folders;
    for (const fs::path& p : {data, run.paths.home() / ".local/bin/mise"}) {
        if (existsFollowing(p)) {
            folders.push_back(p);
        }
    }
    if (folders.empty()) {
        return {};
    }
    // Links are left out so that a short name such as "20" that points at the "20.11.1" folder
    // beside it is not read as a second version.
    return pluginFindings(folders, data / "installs", LegacyManager::mise, false,
                          miseDefaults(run.paths.home() / ".config/mise/config.toml"));
}

std::vector<fs::path> asdfInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return pluginInstallFolders(run.root("ASDF_DATA_DIR", ".asdf"), version);
}

std::vector<fs::path> miseInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return pluginInstallFolders(run.root("MISE_DATA_DIR", ".local/share/mise"), version);
}

} // namespace quillfen::migration::Finders
