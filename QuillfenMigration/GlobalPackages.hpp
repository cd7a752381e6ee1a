/*
 * Holds what is known of the global packages under old runtime versions and declares the functions
 * that read and reinstall them. The readers turn the records of npm, Volta, RubyGems and pip into
 * GlobalPackage values, which RuntimeMigration groups by old version in a VersionGlobals.
 * reinstall takes one such group with a Runner and answers with a GlobalMove list, and
 * RemovalDecision is built from such moves to say whether the old manager goes or stays.
 */
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/UserPaths.hpp"

namespace quillfen::migration {

// Equality covers the three fields, so the same package at another version, or with its commands
// in another order, is a different value.
struct GlobalPackage {
    std::string name;
    std::string version;
    std::vector<std::string> commands;
    bool operator==(const GlobalPackage&) const = default;
};

// The global packages of one old version.
struct VersionGlobals {
    std::string tool;
    std::string name;
    // The number read out of the folder name, such as 20.11.1 for v20.11.1, while name keeps the
    // folder's own spelling.
    std::string request;
    std::vector<GlobalPackage> packages;
    // Entries here are enough to report a version: RuntimeMigration::globals leaves one out when
    // both this list and packages are empty.
    std::vector<std::string> skipped;
    bool operator==(const VersionGlobals&) const = default;
};

struct GlobalMove {
    std::string tool;
    std::string name;
    std::string request;
    GlobalPackage package;
    std::optional<std::string> failure;
    bool operator==(const GlobalMove&) const = default;
};

// Whether the old manager may go, after its versions and packages moved.
struct RemovalDecision {
    struct Keep {
        std::vector<GlobalMove> notMoved;
        bool versionsMissing = false;
        bool operator==(const Keep&) const = default;
    };
    struct NotRequested {
        bool operator==(const NotRequested&) const = default;
    };
    struct Remove {
        bool operator==(const Remove&) const = default;
    };
    // One outcome at a time. Keep alone carries data, so the reasons can be read once that
    // alternative is known to be held.
    std::variant<NotRequested, Keep, Remove> value;

    RemovalDecision(bool requested, bool force, bool versionsComplete, const std::vector<GlobalMove>& moves);
    bool operator==(const RemovalDecision&) const = default;
};

namespace GlobalPackages {

struct NpmResult {
    std::vector<GlobalPackage> packages;
    std::vector<std::string> skipped;
};

// Readers of the package managers' own records; they never run anything nor fail.
NpmResult npmPackages(const std::filesystem::path& prefix);
std::vector<std::string> npmCommands(const nlohmann::json* bin, std::string_view name);
// The first half of a pair is the Node version the package belongs to.
// RuntimeMigration::voltaGlobals matches it against version names and falls back to the default
// version when it is empty or unknown.
std::vector<std::pair<std::optional<std::string>, GlobalPackage>> voltaPackages(const std::filesystem::path& home);
std::vector<std::filesystem::path> gemSpecFolders(const std::filesystem::path& prefix);
// Takes rvm's root and the ruby's folder name, where gemSpecFolders takes the install folder of
// one version.
std::vector<std::filesystem::path> rvmSpecFolders(const std::filesystem::path& root, std::string_view ruby);
std::vector<GlobalPackage> gems(const std::vector<std::filesystem::path>& specFolders);
std::optional<GlobalPackage> parseGemspec(std::string_view text);
std::vector<std::string> quotedStrings(std::string_view text);
std::vector<GlobalPackage> pipPackages(const std::filesystem::path& prefix);
std::vector<std::string> consoleScripts(std::string_view text);
std::pair<std::optional<std::string>, std::optional<std::string>> metadataNameAndVersion(std::string_view text);
std::string normalizedName(std::string_view name);

// Reinstalling them under quillfen-runtimes.
bool isValid(std::string_view name, std::string_view version, std::string_view tool);
std::optional<std::vector<std::string>> installCommand(std::string_view tool, const std::vector<GlobalPackage>& packages);
std::vector<std::string> execArguments(std::string_view tool, std::string_view version,
                                       const std::vector<std::string>& command);
platform::Environment installEnvironment(const platform::Environment& environment);
// Runs one installer command inside the target version: nothing on success, else why not.
using Runner = std::function<std::optional<std::string>(const std::vector<std::string>& command)>;
std::vector<GlobalMove> reinstall(const VersionGlobals& globals, const Runner& run);
std::vector<GlobalMove> failedMoves(const VersionGlobals& globals, const std::string& reason);

} // namespace GlobalPackages

} // namespace quillfen::migration
