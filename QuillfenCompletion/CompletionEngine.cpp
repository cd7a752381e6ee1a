/*
 * Answers a shell line with ranked suggestions, and extracts from a line the uses that ranking
 * later learns from. A request is split into words; with no word before the cursor's, command
 * names are offered, otherwise a Walker consumes the earlier words against the command's spec. The
 * walk's state then yields candidates for the current word, joined by folder entries or command
 * names where the argument asks for them, and sortedSuggestions filters, ranks and copies them
 * out. Candidates and ranked rows only point at records, which must stay alive until that copy is
 * made. Values made on demand come back through generate, which answers from memory alone while
 * MemoryOnly is active.
 */
#include "QuillfenCompletion/CompletionEngine.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "QuillfenCompletion/CommandNames.hpp"
#include "QuillfenCompletion/DockerObjects.hpp"
#include "QuillfenCompletion/EngineText.hpp"
#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/GitRefs.hpp"
#include "QuillfenCompletion/MakeTargets.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/Matcher.hpp"
#include "QuillfenCompletion/MemoryOnly.hpp"
#include "QuillfenCompletion/PackageScripts.hpp"
#include "QuillfenCompletion/SSHHosts.hpp"
#include "QuillfenCompletion/ShellLexer.hpp"
#include "QuillfenCompletion/SpecStore.hpp"
#include "platform/RuntimeDirectory.hpp"

namespace quillfen::completion {

namespace {

// A missing strategy counts as allowing fuzzy matching; only an explicit prefix strategy forbids
// it.
bool allowsFuzzy(const std::optional<FilterStrategy>& strategy) { return strategy != FilterStrategy::prefix; }

// A prefix strategy on the node or on the argument being completed turns fuzzy matching off.
Fuzzy fuzzyFor(const Subcommand& node, const Arg* arg) {
    bool allowed = allowsFuzzy(node.filterStrategy) && (!arg || allowsFuzzy(arg->filterStrategy));
    return allowed ? Fuzzy::allowed : Fuzzy::off;
}

// The query is an option being typed (with its value, maybe).
bool typesOption(const Walker& walker, std::string_view query) {
    // A lone dash is not yet an option, and once options have ended a leading dash is ordinary
    // text.
    return !walker.endOfOptions && query.size() >= 2 && query.front() == '-';
}

// Feeds a walk the rest of the alias expansion, then the words after the command word;
// false as soon as a word stops it.
bool feed(Walker& walker, const std::vector<std::string>& expanded, const std::vector<ShellToken>& words) {
    // Both loops start at 1 because the command itself is given to the walker's constructor. With
    // gs expanding to git status, the line "gs -s" feeds status and then -s.
    for (std::size_t i = 1; i < expanded.size(); ++i) {
        if (!walker.consume(expanded[i])) {
            return false;
        }
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!walker.consume(words[i].value)) {
            return false;
        }
    }
    return true;
}

// Priority bands of a spec priority: 0 top, 1 middle, 2 low.
int band(double priority) { return priority >= 76 ? 0 : priority <= 49 ? 2 : 1; }

// A candidate that passed the filter, with its sort keys. The pointers borrow from the candidate
// list and its records, so neither may change or go away while rows exist. The index is the place
// in the candidate list, and priority is the spec's value after learned use has lifted it.
struct Ranked {
    const Candidate* candidate;
    const std::string* name;
    Match match;
    std::size_t index;
    double frecency;
    double priority;
};

// Compares key by key: band, match tier, match score, lifted priority, frecency, the candidate's
// order, then its place in the list. Because places are unique, two rows never tie and the result
// is the same on each run. Match quality outweighs learned use, which matters only between equally
// good matches.
bool rankedBefore(const Ranked& a, const Ranked& b) {
    int bandA = band(a.candidate->info->priority);
    int bandB = band(b.candidate->info->priority);
    if (bandA != bandB) {
        return bandA < bandB;
    }
    if (a.match.tier != b.match.tier) {
        return a.match.tier < b.match.tier;
    }
    if (a.match.score != b.match.score) {
        return a.match.score > b.match.score;
    }
    if (a.priority != b.priority) {
        return a.priority > b.priority;
    }
    if (a.frecency != b.frecency) {
        return a.frecency > b.frecency;
    }
    if (a.candidate->order != b.candidate->order) {
        return a.candidate->order < b.candidate->order;
    }
    return a.index < b.index;
}

// An option typed together with its value. For --color=au, kept is the line up to and including
// --color=, value is au, and arg is the option's first argument, owned by the spec.
struct InlineOptionValue {
    std::string kept;
    std::string value;
    const Arg* arg;
};

// Looks for a separator in the query whose left side names a known option that takes an argument.
// A separator that fails this test is passed over and the next one is tried.
std::optional<InlineOptionValue> inlineOptionValue(const Walker& walker, std::string_view query,
                                                   std::string_view rawWord, std::string_view prefix) {
    for (const auto& separator : walker.optionArgSeparators()) {
        // An empty separator would be found at position 0 and leave no option name.
        if (separator.empty()) {
            continue;
        }
        auto at = query.find(separator);
        if (at == std::string_view::npos) {
            continue;
        }
        const Option* option = walker.option(query.substr(0, at));
        if (!option || option->args.empty()) {
            continue;
        }
        // The head is put back into the line as typed, but the query has its quoting removed. The
        // two must therefore agree letter for letter with the raw word.
        std::string head = std::string(query.substr(0, at)) + separator;
        if (!rawWord.starts_with(head)) {
            return std::nullopt; // the head was typed quoted or escaped
        }
        return InlineOptionValue{.kept = std::string(prefix) + head,
                                 .value = std::string(query.substr(at + separator.size())),
                                 .arg = &option->args.front()};
    }
    return std::nullopt;
}

} // namespace

// What the walk's state gives for the word under the cursor, on its way to ranking.
struct Gathered {
    // The text that candidates are matched against. It starts as the whole word and shrinks to an
    // option's inline value or to the part after the last slash.
    std::string query{};
    // The line's text in front of what a suggestion replaces; an inline option's head is added to
    // it.
    std::string prefix{};
    const Arg* target = nullptr; // the argument being completed
    Fuzzy fuzzy = Fuzzy::allowed;
    Candidates candidates{};
};

namespace {

// A pending option's argument, an option's value typed inline, or whatever the walk offers.
void gatherFromWalk(const Walker& walker, std::string_view rawWord, GeneratorContext& generators, Gathered& out) {
    // The three branches exclude one another, and a pending option comes first: its argument is
    // due even when the word looks like an option.
    if (walker.pendingOption) {
        const auto& args = walker.pendingOption->args;
        // An index past the last argument stays on the last one. The list must not be empty, since
        // size() - 1 would wrap around.
        out.target = &args[std::min(walker.pendingIndex, args.size() - 1)];
        out.candidates = argCandidates(*out.target, generators);
        // The word need not be this argument when the argument is optional or an option is being
        // typed, so the walk's own candidates are offered too.
        if (out.target->isOptional || typesOption(walker, out.query)) {
            out.candidates.append(walker.candidates(out.query, generators));
        }
    } else if (auto inlined = typesOption(walker, out.query) ? inlineOptionValue(walker, out.query, rawWord, out.prefix)
                                                              : std::nullopt) {
        // The query and prefix change together, so prefix plus inserted text still gives the whole
        // line up to the cursor.
        out.query = std::move(inlined->value);
        out.prefix = std::move(inlined->kept);
        out.target = inlined->arg;
        out.candidates = argCandidates(*out.target, generators);
    } else {
        out.candidates = walker.candidates(out.query, generators);
        out.target = walker.currentArg();
    }
    // This has to come last, because the target chosen above can turn fuzzy matching off.
    out.fuzzy = fuzzyFor(*walker.node, out.target);
}

// A command argument offers the shell's command names, matched by prefix only.
void addCommandNames(const CommandNames* table, Gathered& out) {
    const std::string& query = out.query;
    // An empty query would list every command, and a word with a slash or one of these first
    // characters is a path or an option, not a command name.
    if (query.empty() || std::string_view("~-./").find(query.front()) != std::string_view::npos ||
        query.find('/') != std::string::npos) {
        return;
    }
    if (table) {
        // The candidates pushed below keep pointers to these records, so the loop runs over what
        // keep() returns and not over a temporary.
        for (const auto& info : out.candidates.keep(table->infos())) {
            // The empty usage context is the one under which uses() records command names, so
            // names learned at the start of a line also count here.
            out.candidates.items.push_back(
                Candidate{.info = &info, .kind = SuggestionKind::subcommand, .order = 1, .usageContext = std::string()});
        }
    }
    // This applies to the whole list, including candidates gathered before, and also when there is
    // no table.
    out.fuzzy = Fuzzy::off;
}

std::optional<std::string> runtimeFolder(const platform::UserPaths& paths) {
    auto folder = platform::runtimeDirectory(paths);
    return folder ? std::optional<std::string>(folder->string()) : std::nullopt;
}

} // namespace

// Members are initialised in the order of their declaration, so home_ and changes_ must be
// declared before the sources that are built from them. Git refs and SSH hosts share one change
// watch.
CompletionEngine::CompletionEngine(std::shared_ptr<SpecStore> store, std::shared_ptr<ManPages> manPages, int maxSuggestions,
                                   const platform::UserPaths& paths)
    : store_(std::move(store)),
      manPages_(std::move(manPages)),
      maxSuggestions_(maxSuggestions),
      home_(paths.home().string()),
      changes_(std::make_shared<platform::ChangeWatch>()),
      packageScripts_(std::make_unique<PackageScripts>()),
      gitRefs_(std::make_unique<GitRefs>(home_, paths.xdgConfig().string(), changes_)),
      sshHosts_(std::make_unique<SSHHosts>(home_, changes_)),
      makeTargets_(std::make_unique<MakeTargets>()),
      docker_(std::make_unique<DockerObjects>(home_, runtimeFolder(paths))) {}

// Defined here, where the types of the owned sources are complete, as destroying them through
// unique_ptr requires.
CompletionEngine::~CompletionEngine() = default;

void CompletionEngine::setLiveValuesChanged(std::function<void()> callback) {
    std::lock_guard lock(callbackLock_);
    liveValuesChanged_ = std::move(callback);
}

// Copies the callback under the lock and calls it after the lock is released. A callback that
// itself calls setLiveValuesChanged would otherwise deadlock. One that is replaced in between may
// still run once more.
void CompletionEngine::notifyLiveValuesChanged() const {
    std::function<void()> callback;
    {
        std::lock_guard lock(callbackLock_);
        callback = liveValuesChanged_;
    }
    if (callback) {
        callback();
    }
}

// Gives the values of one generator, called back with the context that completeWord set up. It may
// also write to that context: the shell generator returns nothing and only raises a flag.
std::vector<SuggestionInfo> CompletionEngine::generate(NativeGenerator generator, GeneratorContext& context) const {
    // The folder is asked for only by generators that need it, and an unset function counts as no
    // folder.
    auto folder = [&]() -> std::optional<std::string> {
        return context.workingFolder ? context.workingFolder() : std::nullopt;
    };
    // The callback holds a bare this, so it must not run once the engine is gone.
    auto live = [this](DockerObjects::Kind kind) {
        return docker_->values(kind, DockerObjects::Clock::now(), [this] { notifyLiveValuesChanged(); });
    };
    // The shell generator is exempt because it reads nothing. For the others, held values are the
    // answer even when the list is empty; only when nothing is held is the request refused.
    if (generator != NativeGenerator::shell && MemoryOnly::active()) {
        if (auto held = heldValues(generator, context)) {
            return std::move(*held);
        }
        MemoryOnly::refuse();
        return {};
    }
    switch (generator) {
    case NativeGenerator::packageScripts: {
        auto wd = folder();
        return wd ? packageScripts_->scripts(*wd) : std::vector<SuggestionInfo>{};
    }
    case NativeGenerator::shell:
        // completeWord reads this flag after gathering and passes it on in the completion.
        context.asksShell = true;
        return {};
    case NativeGenerator::gitBranches:
    case NativeGenerator::gitAllBranches:
    case NativeGenerator::gitTags:
    case NativeGenerator::gitRemotes:
    case NativeGenerator::gitStashes:
    case NativeGenerator::gitAliases:
        // Without a folder these still run, with an empty path, whereas package scripts and make
        // targets give an empty list.
        return gitRefs_->suggestions(generator, folder().value_or(""));
    case NativeGenerator::sshHosts:
        return sshHosts_->suggestions(context.currentWord);
    case NativeGenerator::dockerContainers:
        return live(DockerObjects::Kind::runningContainers);
    case NativeGenerator::dockerAllContainers:
        return live(DockerObjects::Kind::allContainers);
    case NativeGenerator::dockerImages:
        return live(DockerObjects::Kind::images);
    case NativeGenerator::makeTargets: {
        auto wd = folder();
        return wd ? makeTargets_->targets(*wd) : std::vector<SuggestionInfo>{};
    }
    }
    // Each case above returns, so this is reached only by a value that has no case.
    return {};
}

// Values that can be given without reading anything new. No value means that nothing is held,
// which differs from an empty list, a valid answer. Package scripts, Docker objects and make
// targets have no held form here.
std::optional<std::vector<SuggestionInfo>> CompletionEngine::heldValues(NativeGenerator generator,
                                                                        const GeneratorContext& context) const {
    if (GitRefs::generates(generator)) {
        // Uses the folder reported with the request and does not call workingFolder, as generate
        // does otherwise.
        return context.reportedFolder ? gitRefs_->suggestionsInMemory(generator, *context.reportedFolder) : std::nullopt;
    }
    if (generator == NativeGenerator::sshHosts) {
        return sshHosts_->suggestionsInMemory(context.currentWord);
    }
    return std::nullopt;
}

namespace {

// The name of a record that matches the query best: the better tier, then the higher score.
struct BestMatch {
    // Points into the record's own list of names.
    const std::string* name;
    Match match;
};

// Ranked only: a prefix's positions are left for the kept candidates (see keptPositions).
std::optional<BestMatch> bestMatch(const SuggestionInfo& info, std::string_view query, Fuzzy fuzzy) {
    std::optional<BestMatch> best;
    for (const auto& name : info.names) {
        auto match = Matcher::rank(name, query, fuzzy);
        // Both comparisons are strict, so of two equally good names the earlier one in the record
        // wins.
        if (match && (!best || match->tier < best->match.tier ||
                      (match->tier == best->match.tier && match->score > best->match.score))) {
            best = BestMatch{.name = &name, .match = std::move(*match)};
        }
    }
    return best;
}

// The matched characters of a kept candidate's name, which ranking left out of a prefix.
void keptPositions(Match& match, const std::string& name, std::string_view query, Fuzzy fuzzy) {
    if (match.tier == Match::Tier::fuzzy || !match.positions.empty()) {
        return;
    }
    // The query and fuzzy setting must be those used for ranking, or the positions would belong to
    // another match.
    if (auto full = Matcher::match(name, query, fuzzy)) {
        match.positions = std::move(full->positions);
    }
}

// The kind and name of each candidate let in so far, to let in only the first of each: an
// open table of the ranked candidates' places, with no allocation for each candidate. A
// slot is small (half the hash, the place), so a large folder's table stays in the cache.
class SeenNames {
public:
    // Keeps a reference to the caller's list, whose size and order give the places. The list may
    // only grow at its end while this table is in use.
    explicit SeenNames(const std::vector<Ranked>& ranked) : ranked_(ranked) {}

    // Whether it is the first of its kind and name; it is ranked next when it is.
    bool insert(SuggestionKind kind, const std::string& name) {
        // Keeps the table at most half full, so the probing below is sure to meet a free slot. The
        // first call finds no slots and makes 64; with 32 names ranked, 33 * 2 = 66 exceeds 64 and
        // the table doubles.
        if ((ranked_.size() + 1) * 2 > slots_.size()) {
            grow();
        }
        const std::uint32_t mark = markOf(kind, name);
        const std::size_t mask = slots_.size() - 1;
        // Linear probing: a taken slot sends the search to the next one, and the mask wraps it to
        // the start. Masking works as a remainder only because the table's size is a power of two.
        for (std::size_t i = mark & mask;; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.place == 0) {
                // Records the place the row is about to take, so the caller must append it to the
                // list before the next insert. Otherwise the slot would point to a wrong row or
                // past the end.
                slots_[i] = Slot{mark, static_cast<std::uint32_t>(ranked_.size() + 1)};
                return true;
            }
            // Equal marks only suggest equality, as different names can share one. The kind and
            // name decide, and on a mismatch the probing goes on.
            if (slot.mark == mark) {
                const Ranked& seen = ranked_[slot.place - 1];
                if (seen.candidate->kind == kind && *seen.name == name) {
                    return false;
                }
            }
        }
    }

private:
    struct Slot {
        // Kept so that most mismatches are settled without touching the name, and so that growing
        // need not hash again.
        std::uint32_t mark = 0;
        std::uint32_t place = 0; // 1 + the place in ranked_; 0 for a free slot
    };
    // Mixes the kind into the name's hash, so that one name under two kinds usually starts at
    // different slots.
    static std::uint32_t markOf(SuggestionKind kind, const std::string& name) {
        const std::size_t hash =
            std::hash<std::string_view>{}(name) ^ (static_cast<std::size_t>(kind) * 0x9E3779B97F4A7C15ull);
        // Folds the upper half into the lower, so the bits dropped by the cast still count.
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    // Doubles the table, starting from 64, which keeps its size a power of two. Old entries are
    // known to differ, so each goes to the first free slot from its mark without comparing names.
    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, slots_.size() * 2)));
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.place != 0) {
                std::size_t i = slot.mark & mask;
                while (slots_[i].place != 0) {
                    i = (i + 1) & mask;
                }
                slots_[i] = slot;
            }
        }
    }
    const std::vector<Ranked>& ranked_;
    std::vector<Slot> slots_;
};

// Learned use of a candidate's names in its context; each context's table is read once.
class Frecencies {
public:
    Frecencies(const UsageIndex* usage, UsageIndex::Clock::time_point now) : usage_(usage), now_(now) {}

    // Takes the highest value among the record's names, so a use learned under a short name also
    // lifts the row matched by its long one. No context or no usage index gives 0.
    double of(const Candidate& candidate) {
        if (!candidate.usageContext || !usage_) {
            return 0;
        }
        auto table = tables_.find(*candidate.usageContext);
        if (table == tables_.end()) {
            // Caching by context is valid because now_ is fixed for the whole ranking.
            table = tables_.emplace(*candidate.usageContext, usage_->frecency(*candidate.usageContext, now_)).first;
        }
        double best = 0;
        for (const auto& name : candidate.info->names) {
            if (auto it = table->second.find(name); it != table->second.end()) {
                best = std::max(best, it->second);
            }
        }
        return best;
    }

private:
    const UsageIndex* usage_;
    std::chrono::system_clock::time_point now_;
    std::map<std::string, FrecencyTable, std::less<>> tables_;
};

// Learned use lifts a middle-band item to the top of the middle band, never across it.
double rankedPriority(double priority, double frecency) {
    // The result stays below 76, where the top band starts. A frecency of 1 gives 75 + 0.99 / 2 =
    // 75.495 and one of 3 gives 75.7425, whatever the item's own priority was.
    if (frecency > 0 && priority >= 50 && priority <= 75) {
        return 75 + 0.99 * frecency / (frecency + 1);
    }
    return priority;
}

// Without a display name of its own, a record shows all its names, such as "-a, --all".
std::string displayNameOf(const SuggestionInfo& info) {
    if (info.displayName) {
        return *info.displayName;
    }
    std::string joined;
    for (std::size_t n = 0; n < info.names.size(); ++n) {
        if (n > 0) {
            joined += ", ";
        }
        joined += info.names[n];
    }
    return joined;
}

// The matched characters, as positions in the display name when it shows the matched name.
std::vector<int> highlightsIn(const std::string& displayName, const std::string& matchedName, std::vector<int> positions) {
    // With nothing matched or the name not shown, there is nothing to highlight.
    auto at = positions.empty() ? std::string::npos : displayName.find(matchedName);
    if (at == std::string::npos) {
        return {};
    }
    // The positions count characters while find gives bytes, so the text in front is counted in
    // characters. In "-a, --all" the name --all starts at 4, and its position 2 becomes 6.
    int offset = static_cast<int>(text::characterCount(std::string_view(displayName).substr(0, at)));
    for (int& position : positions) {
        position += offset;
    }
    return positions;
}

// Copies everything out of the records, so the suggestion outlives them. It moves the positions
// out of the row, so it is to be called once for each row. The priority shown is the spec's own,
// not the lifted one.
Suggestion suggestionOf(Ranked& ranked, std::size_t id) {
    const Candidate& candidate = *ranked.candidate;
    const SuggestionInfo& info = *candidate.info;
    std::string displayName = displayNameOf(info);
    std::vector<int> highlights = highlightsIn(displayName, *ranked.name, std::move(ranked.match.positions));
    return Suggestion{
        .id = static_cast<std::int64_t>(id),
        .kind = candidate.kind,
        .displayName = std::move(displayName),
        .highlights = std::move(highlights),
        .description = info.description,
        .isDangerous = info.isDangerous,
        .priority = info.priority,
        .matchedName = *ranked.name,
        .insertValue = info.insertValue,
        .separator = candidate.separator,
        .insertPrefix = candidate.insertPrefix,
        .replacement = std::nullopt,
        .usageContext = candidate.usageContext,
    };
}

} // namespace

// Filters and deduplicates in candidate order, then sorts only as many rows as are wanted. A limit
// of zero or less gives an empty list.
std::vector<Suggestion> CompletionEngine::sortedSuggestions(const std::vector<Candidate>& candidates,
                                                            std::string_view query, Fuzzy fuzzy, int limit,
                                                            const UsageIndex* usage,
                                                            UsageIndex::Clock::time_point usageDate) const {
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    SeenNames seen(ranked);
    Frecencies frecencies(usage, usageDate);
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const Candidate& candidate = candidates[index];
        const SuggestionInfo& info = *candidate.info;
        // A hidden or deprecated item is offered only once the query spells one of its names in
        // full.
        if ((info.hidden || info.deprecated) && std::find(info.names.begin(), info.names.end(), query) == info.names.end()) {
            continue;
        }
        std::optional<BestMatch> best = bestMatch(info, query, fuzzy);
        if (!best) {
            continue; // no name matches, or there are no names
        }
        // The first candidate of a kind and name wins, even if a later one has a higher priority.
        // From here the row must reach the list, as the table has already noted its place.
        if (!seen.insert(candidate.kind, *best->name)) {
            continue;
        }
        double frecency = frecencies.of(candidate);
        ranked.push_back(Ranked{.candidate = &candidate,
                                .name = best->name,
                                .match = std::move(best->match),
                                .index = index,
                                .frecency = frecency,
                                .priority = rankedPriority(info.priority, frecency)});
    }
    std::size_t keep = std::min(ranked.size(), static_cast<std::size_t>(std::max(limit, 0)));
    // Rows beyond keep are left in no particular order. The sort also moves rows, so the table of
    // seen names is of no use after it.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(), rankedBefore);
    std::vector<Suggestion> result;
    result.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        // Highlight positions are worked out for the kept rows only, which saves that work for the
        // rows dropped.
        keptPositions(ranked[i].match, *ranked[i].name, query, fuzzy);
        result.push_back(suggestionOf(ranked[i], i));
    }
    return result;
}

std::optional<Completion> CompletionEngine::complete(const CompletionRequest& request) const noexcept {
    try {
        return completeLine(request);
    } catch (...) {
        return std::nullopt; // the caller falls back to the shell's own completion
    }
}

std::optional<Completion> CompletionEngine::completeLine(const CompletionRequest& request) const {
    if (!request.right.empty() && !text::startsWithWhiteSpace(request.right)) {
        return std::nullopt; // the cursor stands inside a word
    }
    CommandContext context = ShellLexer::context(request.left);
    if (context.currentIsRedirectTarget) {
        return std::nullopt;
    }
    // No finished word precedes the current one, so the command itself is being typed.
    if (context.tokens.empty()) {
        return completeCommandName(request, context.current);
    }
    std::optional<Walker> walker = walkCommand(request, context.tokens);
    if (!walker) {
        return std::nullopt;
    }
    return completeWord(request, *walker, context.current);
}

// Offers command names for the first word. Paths, options, assignments, quoted words and skipped
// commands are declined, which leaves them to the caller's fallback.
std::optional<Completion> CompletionEngine::completeCommandName(const CompletionRequest& request,
                                                                const ShellToken& current) const {
    const std::string& word = current.value;
    if (!request.commandNames || word.empty() || current.openQuote || word.front() == '~' || word.front() == '-' ||
        word.front() == '.' || word.find_first_of("/=") != std::string::npos || request.skipping.contains(word)) {
        return std::nullopt;
    }
    FrecencyTable frecency;
    if (request.usage) {
        // The empty context is where uses() files command names.
        frecency = request.usage->frecency("", request.usageDate);
    }
    return Completion{
        .left = std::string(request.left),
        .right = std::string(request.right),
        .query = word,
        .suggestions = request.commandNames->suggestions(word, maxSuggestions_, frecency, *store_),
        .prefix = std::string(request.left.substr(0, std::min(current.rawStart, request.left.size()))),
    };
}

// Expands the alias, finds the spec and replays the finished words on it. No value means that no
// completion can be offered. The words must not be empty.
std::optional<Walker> CompletionEngine::walkCommand(const CompletionRequest& request,
                                                    const std::vector<ShellToken>& words) const {
    const std::string& typed = words.front().value;
    std::vector<std::string> expanded = CommandNames::expandAliases(typed, request.aliases);
    const std::string& command = expanded.front();
    // Both forms are checked, so an alias of a skipped command is skipped as well.
    if (request.skipping.contains(typed) || request.skipping.contains(command)) {
        return std::nullopt;
    }
    std::shared_ptr<const Subcommand> spec = commandSpec(command, request.executablePath);
    if (!spec) {
        return std::nullopt;
    }
    Walker walker(*store_, request.skipping, command, std::move(spec));
    if (!feed(walker, expanded, words)) {
        return std::nullopt;
    }
    return walker;
}

// The store's spec for the command, else one made from its manual page when the caller
// lets manual pages be consulted.
std::shared_ptr<const Subcommand> CompletionEngine::commandSpec(const std::string& command,
                                                                const std::optional<std::string>& executablePath) const {
    if (auto name = store_->resolve(command)) {
        if (auto spec = store_->spec(*name)) {
            return spec;
        }
    }
    // No path forbids manual pages, while an empty one allows them without naming an executable.
    // The refusal is tested last, so it is made only when a page would really be consulted.
    if (!executablePath || !manPages_ || MemoryOnly::refuse()) {
        return nullptr;
    }
    auto parsed = manPages_->spec(command, executablePath->empty() ? std::nullopt : executablePath);
    return parsed ? std::make_shared<const Subcommand>(std::move(*parsed)) : nullptr;
}

Completion CompletionEngine::completeWord(const CompletionRequest& request, const Walker& walker,
                                          const ShellToken& current) const {
    // The clamp keeps substr from throwing when the word's start lies past the end of the line.
    const std::size_t rawStart = std::min(current.rawStart, request.left.size());
    Gathered gathered{.query = current.value, .prefix = std::string(request.left.substr(0, rawStart))};
    // The context points into the request and at this engine, so it serves this call only.
    GeneratorContext generators{.workingFolder = request.workingFolder,
                                .engine = this,
                                .currentWord = current.value,
                                .reportedFolder = request.reportedFolder ? &*request.reportedFolder : nullptr};
    gatherFromWalk(walker, request.left.substr(rawStart), generators, gathered);
    if (gathered.target && gathered.target->paths) {
        addPathCandidates(request, walker, gathered);
    }
    if (gathered.target && gathered.target->isCommand) {
        addCommandNames(request.commandNames, gathered);
    }
    // Ranking has to come before the query is moved into the completion below. The suggestions are
    // copies, so the gathered records may go when this method returns.
    auto suggestions = sortedSuggestions(gathered.candidates.items, gathered.query, gathered.fuzzy, maxSuggestions_,
                                         request.usage, request.usageDate);
    return Completion{
        .left = std::string(request.left),
        .right = std::string(request.right),
        .query = std::move(gathered.query),
        .suggestions = std::move(suggestions),
        .prefix = std::move(gathered.prefix),
        .quote = current.openQuote,
        .asksShell = generators.asksShell && !current.openQuote && !current.value.starts_with('-'),
    };
}

// Entries of the folder the query names, unless an option is being typed; a query with
// a folder part lists only that folder.
void CompletionEngine::addPathCandidates(const CompletionRequest& request, const Walker& walker,
                                         Gathered& out) const {
    // A word such as --all is no path, but one with a slash, such as -x/y, is still looked up.
    if (typesOption(walker, out.query) && out.query.find('/') == std::string::npos) {
        return;
    }
    std::string folderPart;
    const auto slash = out.query.rfind('/');
    if (slash != std::string::npos) {
        // The query src/ma splits into the folder src/ and the name ma. The completion's prefix
        // does not take in the folder, so it is handed on with the candidates.
        folderPart = out.query.substr(0, slash + 1);
        out.query.erase(0, slash + 1);
    }
    if (MemoryOnly::refuse()) {
        return;
    }
    // Tested after the split, so the name decides and not the folder: src/.g includes hidden
    // entries, while ./s does not.
    auto hidden = out.query.starts_with('.') ? HiddenEntries::include : HiddenEntries::skip;
    HeldListings::Entries entries = listings_.entries(folderPart, request.workingFolder, home_, hidden);
    // Once a folder is named, the walk's own candidates no longer fit; without one, the entries
    // join them.
    if (slash != std::string::npos) {
        out.candidates = Candidates{};
    }
    appendPathCandidates(out.candidates, pathRecords_.records(entries, *out.target->paths), folderPart);
}

// Finds what each command of a line used, for later ranking. An error ends the search but keeps
// the uses found up to then.
std::vector<Use> CompletionEngine::uses(std::string_view line, const std::map<std::string, std::string>& aliases,
                                        const CommandNames* commandNames) const noexcept {
    std::vector<Use> result;
    try {
        for (const auto& words : ShellLexer::commands(line)) {
            if (words.empty()) {
                continue;
            }
            const std::string& first = words.front().value;
            // Records the word as typed, before alias expansion, so an alias is learned under its
            // own name if the table lists it.
            if (commandNames && commandNames->names.contains(first)) {
                result.push_back(Use{.context = "", .name = first});
            }
            auto expanded = CommandNames::expandAliases(first, aliases);
            const std::string& command = expanded.front();
            // Passing no executable path keeps learning from consulting manual pages.
            auto spec = commandSpec(command, std::nullopt);
            if (!spec) {
                continue;
            }
            Walker walker(*store_, detail::noCommands, command, std::move(spec));
            feed(walker, expanded, words); // what it took before stopping still counts
            result.insert(result.end(), walker.uses.begin(), walker.uses.end());
        }
    } catch (...) {
        // Learning is best effort; keep what was found.
    }
    return result;
}

} // namespace quillfen::completion
