/*
 * Finds which other version managers are installed and gathers what each one holds. A static table
 * ties each manager to its variable, its marker files and its reader functions. legacyInstalls
 * walks the managers, gets folders and versions through findings, adds Homebrew's formulae and
 * casks, splits the folders by whether they can be removed, and asks globals for the packages of
 * each version. The path helpers are shared with the readers and report failure as false or an
 * empty optional instead of throwing.
 */
#include "QuillfenMigration/FinderTable.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "QuillfenMigration/GlobalPackages.hpp"
#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenMigration/VersionRules.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

namespace Finders {

const std::vector<ManagerFinder>& table() {
    // Built once on first use, so references handed out by of stay valid. A row that leaves out
    // the last entry has a null installFolders.
    static const std::vector<ManagerFinder> rows = {
        {LegacyManager::nvm, "NVM_DIR", {"nvm.sh", "versions/node"}, nvm, nvmInstallFolders},
        {LegacyManager::fnm, "FNM_DIR", {"node-versions"}, fnm, fnmInstallFolders},
        {LegacyManager::volta, "VOLTA_HOME", {"bin/volta", "tools/image"}, volta},
        {LegacyManager::nodenv, "NODENV_ROOT", {"libexec/nodenv", "shims"}, nodenv, nodenvInstallFolders},
        {LegacyManager::rvm, "rvm_path", {"scripts/rvm", "rubies"}, rvm},
        {LegacyManager::rbenv, "RBENV_ROOT", {"libexec/rbenv", "shims"}, rbenv, rbenvInstallFolders},
        {LegacyManager::chruby, "", {}, chruby, chrubyInstallFolders},
        {LegacyManager::pyenv, "PYENV_ROOT", {"libexec/pyenv", "shims"}, pyenv, pyenvInstallFolders},
        {LegacyManager::goenv, "GOENV_ROOT", {"libexec/goenv", "shims"}, goenv},
        {LegacyManager::jenv, "", {}, jenv},
        {LegacyManager::sdkman, "SDKMAN_DIR", {"bin/sdkman-init.sh", "candidates"}, sdkman},
        {LegacyManager::asdf, "ASDF_DATA_DIR", {"installs", "plugins"}, asdf, asdfInstallFolders},
        {LegacyManager::mise, "MISE_DATA_DIR", {"installs", "shims"}, mise, miseInstallFolders},
        {LegacyManager::bun, "", {}, bun},
        {LegacyManager::deno, "", {}, deno},
        {LegacyManager::xcodes, "", {}, xcodes},
    };
    return rows;
}

const ManagerFinder& of(LegacyManager manager) {
    const auto& rows = table();
    // The result is dereferenced without a check for the end, so each manager passed in needs a
    // row in the table.
    return *std::find_if(rows.begin(), rows.end(), [&](const ManagerFinder& row) { return row.manager == manager; });
}

// Follows links, so a link to a folder counts as a folder. The error code overload turns a missing
// or unreadable path into false instead of an exception.
bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Because stat follows links, a link whose target is gone counts as absent.
bool existsFollowing(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Looks at the link itself, so a link whose target is gone still counts.
bool isLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(path, ec);
}

// Returns the target as it is stored in the link, which may be relative to the link's own folder.
std::optional<fs::path> linkTarget(const fs::path& path) {
    std::error_code ec;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return target;
}

std::optional<std::string> lastComponentOfLink(const fs::path& link) {
    auto target = linkTarget(link);
    if (!target) {
        return std::nullopt;
    }
    // A target with a trailing slash has an empty filename even after normalizing. For
    // "versions/v20/" the filename is "", so the parent "versions/v20" is asked instead and gives
    // "v20". A target of "/" has no name at all and gives nothing.
    fs::path t = target->lexically_normal();
    std::string name = t.filename().string();
    if (name.empty()) {
        name = t.parent_path().filename().string();
    }
    return name.empty() ? std::nullopt : std::optional(name);
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string> sortedByVersion(std::vector<std::string> names) {
    // A stable sort keeps names that the version rules rank as equal in the order they came in.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return VersionRules::isBefore(a, b); });
    return names;
}

ManagerFindings versionsFolder(const fs::path& root, std::string_view tool) {
    // A missing root gives findings with no folders, which legacyInstalls treats as not installed
    // unless Homebrew has the manager.
    if (!isDirectory(root)) {
        return {};
    }
    return MigrationNames::collect({root}, tool, MigrationNames::folderNames(root / "versions", true),
                                   MigrationNames::firstWord(root / "version"));
}

} // namespace Finders

namespace {

// False for a folder a manager's variable names that holds none of the manager's own files.
bool isManagerFolder(const RuntimeMigration& run, const fs::path& folder) {
    // A folder that no variable names passes untested. One that a variable does name needs at
    // least one of that row's markers: with NVM_DIR set to /usr, /usr is refused unless
    // /usr/nvm.sh or /usr/versions/node exists.
    for (const auto& finder : Finders::table()) {
        if (finder.variable.empty()) {
            continue;
        }
        auto named = run.paths.environmentURL(finder.variable);
        if (!named || *named != folder) {
            continue;
        }
        if (std::none_of(finder.markers.begin(), finder.markers.end(),
                         [&](std::string_view marker) { return Finders::existsFollowing(folder / marker); })) {
            return false;
        }
    }
    return true;
}

} // namespace

ManagerFindings RuntimeMigration::findings(LegacyManager manager) const {
    ManagerFindings out = Finders::of(manager).find(*this);
    // Only the folders are filtered here; versions and foreign entries stay as the reader returned
    // them.
    std::erase_if(out.folders, [&](const fs::path& folder) { return !isManagerFolder(*this, folder); });
    return out;
}

std::vector<fs::path> RuntimeMigration::installFolders(LegacyManager manager, const LegacyVersion& version) const {
    const auto& finder = Finders::of(manager);
    return finder.installFolders ? finder.installFolders(*this, version) : std::vector<fs::path>{};
}

std::vector<VersionGlobals> RuntimeMigration::globals(LegacyManager manager, const std::vector<LegacyVersion>& versions) const {
    if (manager == LegacyManager::volta) {
        return Finders::voltaGlobals(*this, versions);
    }
    std::vector<VersionGlobals> out;
    for (const auto& v : versions) {
        VersionGlobals g{v.tool, v.name, v.request, {}, {}};
        if (manager == LegacyManager::rvm) {
            // RVM has no installFolders function in the table, so its gems are looked up from the
            // RVM root by the version's name.
            g.packages = GlobalPackages::gems(GlobalPackages::rvmSpecFolders(root("rvm_path", ".rvm"), v.name));
        } else {
            auto folders = installFolders(manager, v);
            // The candidates are tried in order and the first that exists is used. If none exists,
            // the version has no packages to report.
            auto it = std::find_if(folders.begin(), folders.end(), Finders::isDirectory);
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
        // Versions with nothing to report are left out, so the result can be shorter than the
        // input and must be matched by tool and name, not by position.
        if (!g.packages.empty() || !g.skipped.empty()) {
            out.push_back(std::move(g));
        }
    }
    return out;
}

std::vector<LegacyInstall> RuntimeMigration::legacyInstalls(const Homebrew* homebrew) const {
    std::vector<LegacyInstall> out;
    for (LegacyManager manager : Legacy::allCases()) {
        ManagerFindings found = findings(manager);
        LegacyInstall install;
        install.manager = manager;
        // Only versions and foreign are moved out of found. Its folders are still read below, and
        // globals must be given install.versions because found.versions has been emptied.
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
        // A manager counts as installed when it has a folder or a Homebrew package; versions alone
        // are not enough.
        if (found.folders.empty() && install.homebrewFormulae.empty() && install.homebrewCasks.empty()) {
            continue;
        }
        if (!install.homebrewCasks.empty()) {
            // The recorded cask already stands for the app, so the app's folder is not listed a
            // second time. This comes after the check above, so an install known only by its cask
            // is still reported.
            const fs::path app = (applications / "Xcodes.app").lexically_normal();
            std::erase_if(found.folders, [&](const fs::path& f) { return f.lexically_normal() == app; });
        }
        for (const auto& folder : found.folders) {
            fs::path parent = folder.lexically_normal().parent_path();
            // Removing a folder changes its parent's entries, so write permission is tested on the
            // parent and not on the folder itself.
            if (::access(parent.c_str(), W_OK) == 0) {
                install.folders.push_back(folder);
            } else {
                install.unremovable.push_back(folder);
            }
        }
        install.globals = globals(manager, install.versions);
        out.push_back(std::move(install));
    }
    return out;
}

} // namespace quillfen::migration
