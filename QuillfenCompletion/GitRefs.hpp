#pragma once
// Branches, remote branches, tags, remotes, stashes and aliases of the repository
// that holds a folder, read straight from the git metadata (git itself never runs)
// and cached per repository until a consulted file or folder changes. With a change
// watch, what was read is also known fresh without a look at the disk, so it can be
// given from memory alone.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/Spec.hpp"

namespace quillfen::completion {

class GitRefs {
public:
    struct Named {
        std::string name;
        std::optional<std::string> detail;
        bool operator==(const Named&) const = default;
    };

    struct Snapshot {
        std::optional<std::string> current;
        std::vector<std::string> localBranches;
        std::vector<Named> remoteBranches; // name = branch part, detail = remote
        std::vector<std::string> tags;
        std::vector<Named> remotes; // detail = URL for display
        std::vector<std::string> stashes; // newest first
        std::vector<Named> aliases;
        bool operator==(const Snapshot&) const = default;
    };

    // One setting of a git configuration file.
    struct ConfigEntry {
        std::string section;
        std::optional<std::string> subsection;
        std::string key;
        std::string value;
        bool operator==(const ConfigEntry&) const = default;
    };

    struct Repository {
        std::string gitDirectory;
        std::string commonDirectory;
        bool operator==(const Repository&) const = default;
    };

    GitRefs(std::string home, std::optional<std::string> xdgConfigHome,
            std::shared_ptr<platform::ChangeWatch> changes = nullptr);

    // `generator` is one of the six git generators (others give nothing); an empty or
    // relative folder gives nothing (the global aliases for gitAliases).
    std::vector<SuggestionInfo> suggestions(NativeGenerator generator, const std::string& workingDirectory);
    // Whether `generator` is one of the six git generators.
    static bool generates(NativeGenerator generator);

    // The same values when everything they are made of was read before and is watched
    // unchanged since; nothing when the disk would have to be read or checked. Makes no
    // file-system call and waits on no lock held across one.
    std::optional<std::vector<SuggestionInfo>> suggestionsInMemory(NativeGenerator generator,
                                                                   const std::string& workingDirectory);

    static std::optional<Repository> locateRepository(const std::string& workingDirectory);
    // Also stamps every path it consults, each before it is read.
    static std::optional<Repository> locateRepository(const std::string& workingDirectory,
                                                      std::vector<FileStamp>& stamps);
    static std::string commonDirectory(const std::string& gitDirectory, std::vector<FileStamp>& stamps);
    static std::string commonDirectory(const std::string& gitDirectory);
    static Snapshot buildSnapshot(const std::string& gitDirectory, const std::string& commonDirectory,
                                  std::vector<FileStamp>& stamps);
    static std::vector<std::string> parsePackedRefs(std::string_view text);
    static std::vector<std::string> mergePacked(const std::vector<std::string>& loose, std::string_view prefix,
                                                const std::vector<std::string>& packed);
    static std::string displayURL(std::string_view url);
    static std::vector<std::string> parseStashLog(std::string_view text);

    // The configuration reader.
    static std::vector<ConfigEntry> parseConfig(std::string_view text);
    static std::string parseValue(std::string_view afterEquals, const std::vector<std::string_view>& lines,
                                  std::size_t& next);
    static std::vector<Named> aliases(const std::vector<ConfigEntry>& entries);
    static std::vector<Named> mergeAliases(std::vector<Named> base, const std::vector<Named>& added);

    std::vector<Named> loadGlobalAliases();
    // Shared, so that a cache hit copies no refs.
    std::shared_ptr<const Snapshot> snapshot(const std::string& gitDirectory, const std::string& commonDirectory);

private:
    struct CachedSnapshot {
        std::shared_ptr<const std::vector<FileStamp>> stamps;
        std::shared_ptr<const Snapshot> value;
        Freshness fresh;
    };
    struct CachedAliases {
        std::vector<FileStamp> stamps;
        std::vector<Named> value;
        Freshness fresh;
    };
    // Which repository holds a folder, as far as a watch keeps it known.
    struct CachedLocation {
        std::optional<Repository> repository;
        Freshness fresh;
    };

    std::optional<Repository> repositoryOf(const std::string& workingDirectory);
    static std::vector<SuggestionInfo> listed(NativeGenerator generator, const Snapshot* snapshot,
                                              std::vector<Named> global);

    std::string home_;
    std::optional<std::string> xdgConfigHome_;
    std::shared_ptr<platform::ChangeWatch> changes_;
    std::mutex locationsLock_;
    std::map<std::string, CachedLocation> locations_;
    std::mutex repositoriesLock_;
    std::map<std::string, CachedSnapshot> repositories_;
    std::mutex globalAliasesLock_;
    std::optional<CachedAliases> globalAliases_;
};

} // namespace quillfen::completion
