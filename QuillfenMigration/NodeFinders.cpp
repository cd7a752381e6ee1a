// The Node managers' folders: nvm, fnm, Volta and nodenv.
#include "QuillfenMigration/FinderTable.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "QuillfenMigration/GlobalPackages.hpp"
#include "QuillfenShellScripts/UserFile.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

namespace MigrationNames {

// Follows aliases from file to file until a word has no alias file of its own. If alias/default
// holds "work" and alias/work holds "20.11.1", the answer is "20.11.1". Nothing is returned only
// when alias/default itself gives no word.
std::optional<std::string> nvmDefaultAlias(const fs::path& root) {
    auto value = firstWord(root / "alias/default");
    if (!value) {
        return std::nullopt;
    }
    // The limit ends the walk when aliases point at each other in a circle; the word reached by
    // then is returned.
    for (int step = 0; step < 10; ++step) {
        // A word with ".." in it would lead out of the alias folder when joined as a path, so it
        // is returned without a lookup.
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

} // namespace MigrationNames

namespace Finders {

using namespace MigrationNames;

namespace {

// FNM_DIR replaces the usual places instead of being added to them. Only folders that exist are
// kept, each path once. Their order matters to fnm, which takes the default from the first root
// that yields one.
std::vector<fs::path> fnmRoots(const RuntimeMigration& run) {
    std::vector<fs::path> candidates;
    if (auto dir = run.paths.environmentURL("FNM_DIR")) {
        candidates = {*dir};
    } else {
        candidates = {run.paths.home() / ".local/share/fnm", run.paths.applicationSupport("fnm"),
                      run.paths.home() / ".fnm"};
    }
    std::vector<fs::path> out;
    for (const auto& c : candidates) {
        if (isDirectory(c) && std::find(out.begin(), out.end(), c) == out.end()) {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Folders whose name does not start with "v" are dropped here, so they do not reach collect and
// are not listed as other builds. Links to folders are accepted as versions.
ManagerFindings nvm(const RuntimeMigration& run) {
    fs::path r = run.root("NVM_DIR", ".nvm");
    if (!isDirectory(r)) {
        return {};
    }
    std::vector<std::string> names;
    for (auto& name : folderNames(r / "versions/node", true)) {
        if (name.starts_with("v")) {
            names.push_back(name);
        }
    }
    return collect({r}, "node", names, nvmDefaultAlias(r));
}

// Merges the versions of all roots into one list. A version found in two roots is listed once,
// which is why fnmInstallFolders later names a path in every root.
ManagerFindings fnm(const RuntimeMigration& run) {
    auto roots = fnmRoots(run);
    if (roots.empty()) {
        return {};
    }
    std::vector<std::string> names;
    for (const auto& r : roots) {
        for (auto& name : folderNames(r / "node-versions", true)) {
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
        // The default alias is a link into a version's folder, so the version is one part of the
        // target path. The parts are tried from the end: for
        // "node-versions/v20.11.1/installation", "installation" is no known name and "v20.11.1"
        // is. A target that names no known version leaves the search to the next root.
        for (auto it = parts.rbegin(); it != parts.rend() && !def; ++it) {
            if (std::find(names.begin(), names.end(), *it) != names.end()) {
                def = *it;
            }
        }
        if (def) {
            break;
        }
    }
    return collect(roots, "node", names, def);
}

// The default comes from node.runtime in platform.json. The file is optional: if it is missing,
// malformed or shaped differently, the versions are still listed, only without a default.
ManagerFindings volta(const RuntimeMigration& run) {
    fs::path r = run.root("VOLTA_HOME", ".volta");
    if (!isDirectory(r)) {
        return {};
    }
    std::optional<std::string> def;
    if (auto text = shell::UserFile(r / "tools/user/platform.json").text()) {
        // With exceptions turned off, bad JSON comes back as a discarded value, which the next
        // line tests for.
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

ManagerFindings nodenv(const RuntimeMigration& run) {
    return versionsFolder(run.root("NODENV_ROOT", ".nodenv"), "node");
}

std::vector<fs::path> nvmInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return {run.root("NVM_DIR", ".nvm") / "versions/node" / version.name};
}

// Gives one candidate path for each root without checking that the version is there, since the
// version does not record which root it came from.
std::vector<fs::path> fnmInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    std::vector<fs::path> out;
    for (const auto& r : fnmRoots(run)) {
        out.push_back(r / "node-versions" / version.name / "installation");
    }
    return out;
}

std::vector<fs::path> nodenvInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return {run.root("NODENV_ROOT", ".nodenv") / "versions" / version.name};
}

// Shares Volta's global packages out among the versions. A package goes to the version whose name
// equals the Node version recorded for it, and otherwise to one owner version, so that it is not
// lost when that Node is no longer installed.
std::vector<VersionGlobals> voltaGlobals(const RuntimeMigration& run, const std::vector<LegacyVersion>& versions) {
    std::optional<size_t> owner;
    for (size_t i = 0; i < versions.size() && !owner; ++i) {
        if (versions[i].isDefault) {
            owner = i;
        }
    }
    // Without a default the last version is the owner, which is the highest one in the order that
    // collect produces.
    if (!owner && !versions.empty()) {
        owner = versions.size() - 1;
    }
    std::vector<std::vector<GlobalPackage>> received(versions.size());
    for (auto& [node, package] : GlobalPackages::voltaPackages(run.root("VOLTA_HOME", ".volta"))) {
        std::optional<size_t> target;
        // A package with no recorded Node version skips this search and falls to the owner.
        for (size_t i = 0; i < versions.size() && node && !target; ++i) {
            if (versions[i].name == *node) {
                target = i;
            }
        }
        if (!target) {
            target = owner;
        }
        // There is no target only when there are no versions at all; received is then empty too,
        // and indexing it would be out of range.
        if (target) {
            received[*target].push_back(package);
        }
    }
    std::vector<VersionGlobals> out;
    for (size_t i = 0; i < versions.size(); ++i) {
        // Versions that received no package get no entry, so the result can be shorter than
        // versions.
        if (!received[i].empty()) {
            out.push_back({versions[i].tool, versions[i].name, versions[i].request, received[i], {}});
        }
    }
    return out;
}

} // namespace Finders

} // namespace quillfen::migration
