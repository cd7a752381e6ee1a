#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/Spec.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"

namespace quillfen::completion {

class CompletionEngine;

// One possible completion of the word under the cursor, with what ranking needs. Its
// record is not copied: it stays in the shared spec, or in the Candidates holding it.
struct Candidate {
    const SuggestionInfo* info = nullptr;
    SuggestionKind kind = SuggestionKind::arg;
    std::optional<std::string> separator{};
    int order = 0; // 0 values and paths, 1 subcommands and command names, 2 additional, 3 options
    std::string insertPrefix{};
    std::optional<std::string> usageContext{};
};

// Candidates together with the records that are no spec items (generated values, folder
// entries, command names). A batch moved in keeps its elements in place, so candidates
// may point into it for as long as the list lives.
struct Candidates {
    std::vector<Candidate> items;
    std::vector<std::vector<SuggestionInfo>> owned;
    // Records held elsewhere too (a held folder's entries).
    std::vector<std::shared_ptr<const std::vector<SuggestionInfo>>> shared;

    const std::vector<SuggestionInfo>& keep(std::vector<SuggestionInfo> batch);
    void append(Candidates&& more);
};

// Where an applied option's value is: still to come in the next word, or already in
// the same word after a separator.
enum class OptionValue { nextWord, sameWord };

// What generators may read and set during one completion.
struct GeneratorContext {
    std::function<std::optional<std::string>()> workingFolder{};
    const CompletionEngine* engine = nullptr;
    bool asksShell = false;
    std::string currentWord{};
    // The request's reportedFolder, if any.
    const std::string* reportedFolder = nullptr;
};

// Replays the finished words of one simple command against its spec tree and ends in
// the state from which the next word is completed.
class Walker {
public:
    // A walk for the command word `command` whose spec is `spec`.
    Walker(const SpecStore& store, const std::set<std::string>& skipping, std::string command,
           std::shared_ptr<const Subcommand> spec);

    // Takes one finished word; false when the walk cannot go on.
    bool consume(const std::string& word);
    void enter(const Subcommand& subcommand);
    const Arg* currentArg() const;
    std::vector<const Option*> availableOptions() const;
    const Option* option(std::string_view name) const;
    // What may join an option and its value in one word: "=" unless the spec names others.
    const std::vector<std::string>& optionArgSeparators() const;
    void consumeOption(std::string_view word);
    void apply(const Option& option, OptionValue value);

    // Everything that could be typed as the next word. The walk must outlive them.
    Candidates candidates(std::string_view query, GeneratorContext& context) const;
    std::vector<Candidate> optionCandidates() const;
    std::optional<Candidate> optionCandidate(const Option& option) const;

    const SpecStore* store;
    const std::set<std::string>* skipping;
    const Subcommand* node = nullptr;
    std::vector<const Option*> inherited;
    ParserDirectives directives;
    std::map<std::string, int, std::less<>> usedOptions;
    std::size_t argIndex = 0;
    bool sawPositional = false;
    bool endOfOptions = false;
    const Option* pendingOption = nullptr;
    std::size_t pendingIndex = 0;
    std::string path;
    std::vector<Use> uses;

private:
    // The phases of consume: the pending option's value, an option word, a subcommand
    // name, a positional word, and a word that starts a command of its own.
    bool takePendingValue(std::string_view word);
    bool takeOptionWord(const std::string& word);
    bool enterSubcommandNamed(const std::string& word);
    bool takePositional(const std::string& word);
    bool startCommand(const std::string& word);

    // The node a loaded spec becomes when a subcommand loads it.
    const Subcommand* adopt(std::shared_ptr<const Subcommand> loaded, const SuggestionInfo& info);

    // Keeps the root spec and every loaded spec alive while nodes point into them.
    std::vector<std::shared_ptr<const Subcommand>> owned_;
    // Loaded specs with a subcommand's info: the stored spec and its copy.
    std::vector<std::pair<std::shared_ptr<const Subcommand>, std::shared_ptr<const Subcommand>>> renamed_;
};

// The candidates of one argument: its fixed suggestions, then its generators' values.
Candidates argCandidates(const Arg& arg, GeneratorContext& context);

// Folder entries as the records of their candidates: folders always, files when the
// filter takes them.
std::vector<SuggestionInfo> pathInfos(const PathFilter& filter, const std::vector<FolderListing::Entry>& entries);
// The candidates of records pathInfos made, after those in the list, which then shares
// the records.
void appendPathCandidates(Candidates& list, std::shared_ptr<const std::vector<SuggestionInfo>> infos,
                          const std::string& insertPrefix);

// The records of listings' entries, made once for a listing and a filter: a keystroke in a
// large folder would make them all again. Holds the last two, each about as large as its
// listing again, and only while their listing lives (held, or in use).
class HeldPathRecords {
public:
    std::shared_ptr<const std::vector<SuggestionInfo>> records(const HeldListings::Entries& entries, const PathFilter& filter);

private:
    struct Held {
        // Known by its owner, never by its address, which a new listing could be given.
        std::weak_ptr<const std::vector<FolderListing::Entry>> entries;
        PathFilter filter;
        std::shared_ptr<const std::vector<SuggestionInfo>> records;
    };
    std::mutex lock_;
    std::vector<Held> held_; // least recently used first
};

} // namespace quillfen::completion
