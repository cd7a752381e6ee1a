#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenMigration/RuntimeMigration.hpp"
#include "platform/Strings.hpp"

// The readers of other managers' own folders, one file per family of managers, and the
// table that picks a manager's. They only read: whatever cannot be read counts as absent.
namespace quillfen::migration {

// How one manager's folders are read.
struct ManagerFinder {
    LegacyManager manager;
    // The variable that can name the manager's folder, and what the manager keeps there: a
    // folder the variable names is the manager's only when one of these is in it, since the
    // variable may name any folder, /usr included. Empty for a manager that has none.
    std::string_view variable;
    std::vector<std::string_view> markers;
    ManagerFindings (*find)(const RuntimeMigration& migration);
    // Where one of its versions is installed; null for a manager whose versions are not
    // folders of their own (or not the tool's own prefix).
    std::vector<std::filesystem::path> (*installFolders)(const RuntimeMigration& migration,
                                                         const LegacyVersion& version) = nullptr;
};

namespace Finders {

// Every manager's row, in detection order.
const std::vector<ManagerFinder>& table();
const ManagerFinder& of(LegacyManager manager);

// What the families share, and the readers of packages and of Homebrew with them.
bool isDirectory(const std::filesystem::path& path);
bool existsFollowing(const std::filesystem::path& path);
bool isLink(const std::filesystem::path& path);
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path);
// The last name of where the link points.
std::optional<std::string> lastComponentOfLink(const std::filesystem::path& link);
using platform::isDigit;
bool isLetter(char c);
std::vector<std::string> sortedByVersion(std::vector<std::string> names);
// The rbenv-like managers keep one folder per version in versions/ and the default in version.
ManagerFindings versionsFolder(const std::filesystem::path& root, std::string_view tool);

// Node: nvm, fnm, Volta, nodenv.
ManagerFindings nvm(const RuntimeMigration& migration);
ManagerFindings fnm(const RuntimeMigration& migration);
ManagerFindings volta(const RuntimeMigration& migration);
ManagerFindings nodenv(const RuntimeMigration& migration);
std::vector<std::filesystem::path> nvmInstallFolders(const RuntimeMigration& migration, const LegacyVersion& version);
std::vector<std::filesystem::path> fnmInstallFolders(const RuntimeMigration& migration, const LegacyVersion& version);
std::vector<std::filesystem::path> nodenvInstallFolders(const RuntimeMigration& migration,
                                                        const LegacyVersion& version);
// Volta keeps its packages apart from the versions: each goes to the version it names, else
// to the default one.
std::vector<VersionGlobals> voltaGlobals(const RuntimeMigration& migration, const std::vector<LegacyVersion>& versions);

// Ruby: RVM, rbenv, chruby.
ManagerFindings rvm(const RuntimeMigration& migration);
ManagerFindings rbenv(const RuntimeMigration& migration);
ManagerFindings chruby(const RuntimeMigration& migration);
std::vector<std::filesystem::path> rbenvInstallFolders(const RuntimeMigration& migration, const LegacyVersion& version);
std::vector<std::filesystem::path> chrubyInstallFolders(const RuntimeMigration& migration,
                                                        const LegacyVersion& version);

// Python: pyenv.
ManagerFindings pyenv(const RuntimeMigration& migration);
std::vector<std::filesystem::path> pyenvInstallFolders(const RuntimeMigration& migration, const LegacyVersion& version);

// Go: goenv.
ManagerFindings goenv(const RuntimeMigration& migration);

// Java: jEnv, SDKMAN!.
ManagerFindings jenv(const RuntimeMigration& migration);
ManagerFindings sdkman(const RuntimeMigration& migration);

// The managers of many languages through plugins: asdf, mise.
ManagerFindings asdf(const RuntimeMigration& migration);
ManagerFindings mise(const RuntimeMigration& migration);
std::vector<std::filesystem::path> asdfInstallFolders(const RuntimeMigration& migration, const LegacyVersion& version);
std::vector<std::filesystem::path> miseInstallFolders(const RuntimeMigration& migration, const LegacyVersion& version);

// The installers of one runtime: Bun's and Deno's.
ManagerFindings bun(const RuntimeMigration& migration);
ManagerFindings deno(const RuntimeMigration& migration);

// Xcode: the Xcodes app.
ManagerFindings xcodes(const RuntimeMigration& migration);

} // namespace Finders

} // namespace quillfen::migration
