#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenMigration/GlobalPackages.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::migration {

class Homebrew;

// The other version managers and runtime installers the migration knows, in detection order.
enum class LegacyManager { nvm, fnm, volta, nodenv, rvm, rbenv, chruby, pyenv, goenv, jenv, sdkman, asdf, mise, bun, deno, xcodes };

namespace Legacy {
const std::array<LegacyManager, 16>& allCases();
std::string_view rawValue(LegacyManager manager);
std::optional<LegacyManager> fromRawValue(std::string_view raw);
std::string_view displayName(LegacyManager manager);
std::vector<std::string> tools(LegacyManager manager);
bool isInstaller(LegacyManager manager);
const std::vector<std::string>& homebrewFormulae(LegacyManager manager);
// The program people run for the manager ("sdk" for SDKMAN!).
std::string_view command(LegacyManager manager);
// The manager an environment variable belongs to.
std::optional<LegacyManager> fromVariable(std::string_view name);
} // namespace Legacy

using ManagerSet = std::set<LegacyManager>;

struct LegacyVersion {
    std::string tool;
    std::string name;
    std::string request;
    std::optional<std::string> note;
    bool isDefault = false;
    std::optional<std::filesystem::path> app;
    bool operator==(const LegacyVersion&) const = default;
};

struct ForeignTool {
    std::string name;
    std::vector<std::string> versions;
    bool operator==(const ForeignTool&) const = default;
};

struct LegacyInstall {
    LegacyManager manager = LegacyManager::nvm;
    std::vector<LegacyVersion> versions;
    std::vector<ForeignTool> foreign;
    std::vector<std::filesystem::path> folders;
    std::vector<std::filesystem::path> unremovable;
    std::vector<std::string> homebrewFormulae;
    std::vector<std::string> homebrewCasks;
    std::vector<VersionGlobals> globals;
    bool operator==(const LegacyInstall&) const = default;
};

struct RcLine {
    int number = 0;
    std::string text;
    bool operator==(const RcLine&) const = default;
};

struct RcEdit {
    std::filesystem::path file;
    std::vector<RcLine> changed;
    std::vector<RcLine> kept;
    std::optional<std::filesystem::path> backup;
    // Why a start-up file that exists was not read (too large, not UTF-8, ...): its lines
    // were not looked at.
    std::optional<std::string> notRead;
    bool operator==(const RcEdit&) const = default;
};

struct RemovalReport {
    std::vector<RcEdit> edits;
    std::vector<std::filesystem::path> trashed;
    std::vector<std::string> uninstalled;
    std::vector<std::string> failures;
    bool operator==(const RemovalReport&) const = default;
};

// What one finder read in a manager's own folders.
struct ManagerFindings {
    std::vector<std::filesystem::path> folders;
    std::vector<LegacyVersion> versions;
    std::vector<ForeignTool> foreign;
    bool operator==(const ManagerFindings&) const = default;
};

// The result of a pass of the line rules over one file's text.
struct LineChange {
    std::string text;
    std::vector<RcLine> changed;
    std::vector<RcLine> kept;
};

// Moves one item to the Trash; throws with the reason when it cannot.
using TrashOperation = std::function<void(const std::filesystem::path&)>;

// One migration run's settings and its operations: detection, the start-up file passes
// and the removal. Detection only reads; nothing it cannot read counts as present.
class RuntimeMigration {
public:
    static constexpr std::string_view offMarker = "#quillfen-off# ";

    RuntimeMigration(platform::UserPaths paths, std::filesystem::path applications,
                     std::filesystem::path xcodeSelectLink);

    std::vector<std::filesystem::path> rcFiles;
    platform::UserPaths paths;
    std::filesystem::path applications;
    std::filesystem::path xcodeSelectLink;

    // Detection.
    std::vector<LegacyInstall> legacyInstalls(const Homebrew* homebrew) const;
    ManagerFindings findings(LegacyManager manager) const;
    std::vector<LegacyVersion> xcodeApps() const;
    std::vector<VersionGlobals> globals(LegacyManager manager, const std::vector<LegacyVersion>& versions) const;
    std::vector<std::filesystem::path> installFolders(LegacyManager manager, const LegacyVersion& version) const;

    // The line rules over one file's text.
    static LineChange turnOff(std::string_view text, const ManagerSet& managers);
    static LineChange turnOn(std::string_view text, const ManagerSet& managers);

    // The start-up file passes; throw the error of a failed backup or write.
    std::vector<RcEdit> turnOffShellLines(const ManagerSet& managers, bool preview, shell::Date date) const;
    std::vector<RcEdit> turnOnShellLines(const ManagerSet& managers, bool preview, shell::Date date) const;
    RemovalReport remove(const LegacyInstall& install, const Homebrew* homebrew, shell::Date date,
                         const TrashOperation& trash) const;

    // A folder that is never moved to the Trash: "/", the home folder or one above it, a
    // folder other programs share, a system folder, or one outside the home folder that the
    // user does not own. Managers' folders can come from variables the user set.
    bool isGuardedFolder(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& homebrewPrefixes) const;

    // The manager's root: the variable's folder when set and not empty, else home + fallback.
    std::filesystem::path root(std::string_view variable, std::string_view fallback) const;

private:
    std::vector<RcEdit> pass(const ManagerSet& managers, bool preview, shell::Date date, bool off) const;
};

// Version names of other managers' folders and alias files.
namespace MigrationNames {
struct Entry {
    std::string name;
    bool isLink = false;
    bool isDirectory = false;
};
std::vector<Entry> entries(const std::filesystem::path& folder);
std::vector<std::string> folderNames(const std::filesystem::path& folder, bool includingLinks);
std::optional<std::string> firstWord(const std::filesystem::path& file);
std::optional<std::string> nvmDefaultAlias(const std::filesystem::path& root);
std::optional<std::string> leadingVersion(std::string_view rest);
std::optional<std::string> javaVendorNote(std::string_view code);
std::optional<size_t> defaultIndex(std::string_view alias, const std::vector<LegacyVersion>& versions);
std::vector<ForeignTool> otherBuilds(std::string_view tool, std::vector<std::string> names);
std::optional<std::string> xcodeVersion(std::string_view appName, std::string_view shortVersion);
std::optional<LegacyVersion> versionOfFolder(std::string_view folder, std::string_view tool);
ManagerFindings collect(std::vector<std::filesystem::path> folders, std::string_view tool,
                        const std::vector<std::string>& names, const std::optional<std::string>& defaultName);
// Lines split at every line break, empty ones dropped.
std::vector<std::string> lines(std::string_view text);
} // namespace MigrationNames

} // namespace quillfen::migration
