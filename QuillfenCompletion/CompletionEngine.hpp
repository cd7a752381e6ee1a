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
#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenCompletion/Walker.hpp"

namespace quillfen::completion {

class CommandNames;
class DockerObjects;
class GitRefs;
class MakeTargets;
class ManPages;
class PackageScripts;
class SpecStore;
class SSHHosts;

// The completion engine: the spec store, the man-page service, the suggestion limit
// and the native generators with their caches. Shared by its callers; every field is
// set once, so any thread may use it.
class CompletionEngine {
public:
    using WorkingFolder = std::function<std::optional<std::string>()>;

    CompletionEngine(std::shared_ptr<SpecStore> store, std::shared_ptr<ManPages> manPages, int maxSuggestions);
    ~CompletionEngine();
    CompletionEngine(const CompletionEngine&) = delete;
    CompletionEngine& operator=(const CompletionEngine&) = delete;

    const SpecStore& store() const { return *store_; }
    ManPages* manPages() const { return manPages_.get(); }
    int maxSuggestions() const { return maxSuggestions_; }
    const std::string& home() const { return home_; }

    // What can be typed at the cursor; nullopt when there is no answer. Never throws.
    std::optional<Completion> complete(std::string_view left, std::string_view right,
                                       const WorkingFolder& workingFolder, const std::set<std::string>& skipping,
                                       const std::map<std::string, std::string>& aliases,
                                       const CommandNames* commandNames,
                                       const std::optional<std::string>& executablePath,
                                       const UsageIndex* usage) const noexcept;

    // The uses to learn from an executed line. Never throws.
    std::vector<Use> uses(std::string_view line, const std::map<std::string, std::string>& aliases,
                          const CommandNames* commandNames) const noexcept;

    // The values of one native generator for the running completion.
    std::vector<SuggestionInfo> generate(NativeGenerator generator, GeneratorContext& context) const;

    // Ranks candidates into at most `limit` suggestions.
    std::vector<Suggestion> sortedSuggestions(const std::vector<Candidate>& candidates, std::string_view query,
                                              bool allowFuzzy, int limit, const UsageIndex* usage) const;

    void setLiveValuesChanged(std::function<void()> callback);
    void notifyLiveValuesChanged() const;

private:
    std::optional<Completion> completeLine(std::string_view left, std::string_view right,
                                           const WorkingFolder& workingFolder, const std::set<std::string>& skipping,
                                           const std::map<std::string, std::string>& aliases,
                                           const CommandNames* commandNames,
                                           const std::optional<std::string>& executablePath,
                                           const UsageIndex* usage) const;

    std::shared_ptr<SpecStore> store_;
    std::shared_ptr<ManPages> manPages_;
    int maxSuggestions_;
    std::string home_;
    std::optional<std::string> xdgConfigHome_;
    std::unique_ptr<PackageScripts> packageScripts_;
    std::unique_ptr<GitRefs> gitRefs_;
    std::unique_ptr<SSHHosts> sshHosts_;
    std::unique_ptr<MakeTargets> makeTargets_;
    mutable std::mutex callbackLock_;
    std::function<void()> liveValuesChanged_;
    // Last, so background Docker fetches end before the rest goes away.
    std::unique_ptr<DockerObjects> docker_;
};

} // namespace quillfen::completion
