#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/UserPaths.hpp"
#include "shell-protocol/ShellRecords.hpp"

namespace quillfen::prompt {

// The git state of one folder, as the prompt shows it.
struct GitStatus {
    std::string branch; // the branch, or the short commit id of a detached head
    std::int64_t ahead = 0;
    std::int64_t behind = 0;
    std::int64_t staged = 0;
    std::int64_t unstaged = 0;
    std::int64_t added = 0;
    std::int64_t modified = 0;
    std::int64_t deleted = 0;
    std::int64_t renamed = 0;
    std::int64_t untracked = 0;
    std::int64_t conflicted = 0;
    std::int64_t stashed = 0;
    std::string state; // rebase, am, merge, cherry-pick, revert, bisect, or empty

    GitStatus() = default;
    // Parses `git status --porcelain=v2 --branch --show-stash`; never fails.
    explicit GitStatus(std::string_view porcelain);

    bool isDirty() const { return staged + unstaged + untracked + conflicted > 0; }
    // The "git_*" values, left out when empty or zero.
    std::vector<protocol::PromptValue> promptValues() const;

    bool operator==(const GitStatus&) const = default;
};

// The text without C0 and C1 control characters and DEL.
std::string strippingControlCharacters(std::string_view text);

// Runs git for the prompt under a locked-down environment: no filter, hook, fsmonitor
// or pager of the repository ever runs, and a run that outlives the time-out is killed
// with everything it started. Holds no mutable state; safe on any thread. Every failure
// gives no status.
struct GitProbe {
    std::optional<std::filesystem::path> executable;
    double timeout = 5; // seconds, per git run
    // What every git run starts from: baseEnvironment() of the user's folders.
    platform::Environment environment;

    struct Repository {
        std::filesystem::path workTree;
        std::filesystem::path gitDirectory;
    };
    struct RunResult {
        int status = 0;
        std::string output;
    };

    // /usr/bin/git, else /usr/local/bin/git, when executable.
    static std::optional<std::filesystem::path> findExecutable();
    static std::optional<std::filesystem::path> findExecutable(const std::vector<std::filesystem::path>& candidates);

    std::optional<GitStatus> status(const std::string& folder) const;

    // The repository holding an absolute folder; none for a relative or empty one.
    static std::optional<Repository> findRepository(const std::filesystem::path& folder);
    // Exit status and output of a run that exited by itself within the time-out.
    std::optional<RunResult> run(const std::vector<std::string>& arguments, const std::string& folder,
                                 const platform::Environment& environment) const;
    // Config overrides that switch off every filter driver the listing names.
    static std::vector<std::pair<std::string, std::string>> filterOverrides(std::string_view listing);
    static std::vector<std::pair<std::string, std::string>> disabledFilter(const std::string& name);
    static std::string repositoryState(const std::filesystem::path& gitDirectory);

    static const std::vector<std::string>& filterListingArguments();
    static const std::vector<std::string>& statusArguments();
    // PATH, LC_ALL, GIT_OPTIONAL_LOCKS, GIT_CONFIG_COUNT and HOME.
    static platform::Environment baseEnvironment(const platform::UserPaths& paths);
};

} // namespace quillfen::prompt
