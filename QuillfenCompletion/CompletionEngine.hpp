#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/Completion.hpp"
#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/Matcher.hpp"
#include "QuillfenCompletion/ShellLexer.hpp"
#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenCompletion/Walker.hpp"
#include "platform/ChangeWatch.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::completion {

class CommandNames;
class DockerObjects;
class GitRefs;
class MakeTargets;
class ManPages;
class PackageScripts;
class SpecStore;
class SSHHosts;
struct Gathered;

// The shell's current folder, asked only when a generator or a folder listing needs it.
using WorkingFolder = std::function<std::optional<std::string>()>;

namespace detail {
inline const std::set<std::string> noCommands;
inline const std::map<std::string, std::string> noAliases;
} // namespace detail

// One question to the engine: the line around the cursor and what the caller knows of
// its shell. Left out, a field is empty or absent.
struct CompletionRequest {
    std::string_view left{};
    std::string_view right{};
    WorkingFolder workingFolder{};
    // The shell's folder when it is known without asking (its last report); workingFolder
    // then gives the same. Answers from memory use only this one: asking workingFolder
    // may read the disk.
    std::optional<std::string> reportedFolder{};
    // Command names never completed from a spec.
    const std::set<std::string>& skipping = detail::noCommands;
    // The shell's aliases, name to expansion.
    const std::map<std::string, std::string>& aliases = detail::noAliases;
    // Without the shell's command names the command word itself is not completed.
    const CommandNames* commandNames = nullptr;
    // Absent: manual pages are not consulted; empty: consulted without a path.
    std::optional<std::string> executablePath{};
    // Learned uses weight the ranking; absent: no weighting.
    const UsageIndex* usage = nullptr;
    // The time the learned uses are weighed at.
    UsageIndex::Clock::time_point usageDate{};
};

// The completion engine: the spec store, the man-page service, the suggestion limit
// and the native generators with their caches. Shared by its callers; every field is
// set once, so any thread may use it.
class CompletionEngine {
public:
    // The generators find the user's files through `paths`.
    CompletionEngine(std::shared_ptr<SpecStore> store, std::shared_ptr<ManPages> manPages, int maxSuggestions,
                     const platform::UserPaths& paths);
    ~CompletionEngine();
    CompletionEngine(const CompletionEngine&) = delete;
    CompletionEngine& operator=(const CompletionEngine&) = delete;

    const SpecStore& store() const { return *store_; }
    ManPages* manPages() const { return manPages_.get(); }
    int maxSuggestions() const { return maxSuggestions_; }
    const std::string& home() const { return home_; }

    // What can be typed at the cursor; nullopt when there is no answer. Never throws.
    std::optional<Completion> complete(const CompletionRequest& request) const noexcept;

    // The uses to learn from an executed line. Never throws.
    std::vector<Use> uses(std::string_view line, const std::map<std::string, std::string>& aliases,
                          const CommandNames* commandNames) const noexcept;

    // The values of one native generator for the running completion.
    std::vector<SuggestionInfo> generate(NativeGenerator generator, GeneratorContext& context) const;

    // Ranks candidates into at most `limit` suggestions, learned uses weighed at `usageDate`.
    std::vector<Suggestion> sortedSuggestions(const std::vector<Candidate>& candidates, std::string_view query,
                                              Fuzzy fuzzy, int limit, const UsageIndex* usage,
                                              UsageIndex::Clock::time_point usageDate) const;

    void setLiveValuesChanged(std::function<void()> callback);
    void notifyLiveValuesChanged() const;

private:
    // The phases of complete: the command word itself, or the walk over the finished
    // words and then the word under the cursor from its candidates by source.
    std::optional<Completion> completeLine(const CompletionRequest& request) const;
    std::optional<Completion> completeCommandName(const CompletionRequest& request, const ShellToken& current) const;
    std::optional<Walker> walkCommand(const CompletionRequest& request, const std::vector<ShellToken>& words) const;
    std::shared_ptr<const Subcommand> commandSpec(const std::string& command,
                                                  const std::optional<std::string>& executablePath) const;
    Completion completeWord(const CompletionRequest& request, const Walker& walker, const ShellToken& current) const;
    void addPathCandidates(const CompletionRequest& request, const Walker& walker, Gathered& gathered) const;
    // A generator's values held in memory and known fresh; nothing when they must be read.
    std::optional<std::vector<SuggestionInfo>> heldValues(NativeGenerator generator,
                                                          const GeneratorContext& context) const;

    std::shared_ptr<SpecStore> store_;
    std::shared_ptr<ManPages> manPages_;
    int maxSuggestions_;
    std::string home_;
    // Tells the generators' caches, without a look at the disk, that what they read is unchanged.
    std::shared_ptr<platform::ChangeWatch> changes_;
    std::unique_ptr<PackageScripts> packageScripts_;
    std::unique_ptr<GitRefs> gitRefs_;
    std::unique_ptr<SSHHosts> sshHosts_;
    std::unique_ptr<MakeTargets> makeTargets_;
    // The folders last listed for paths, kept while unchanged.
    mutable HeldListings listings_;
    mutable HeldPathRecords pathRecords_;
    mutable std::mutex callbackLock_;
    std::function<void()> liveValuesChanged_;
    // Last, so background Docker fetches end before the rest goes away.
    std::unique_ptr<DockerObjects> docker_;
};

} // namespace quillfen::completion
