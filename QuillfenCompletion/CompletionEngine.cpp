#include "QuillfenCompletion/CompletionEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_set>

#include <pwd.h>
#include <unistd.h>

#include "QuillfenCompletion/CommandNames.hpp"
#include "QuillfenCompletion/DockerObjects.hpp"
#include "QuillfenCompletion/EngineText.hpp"
#include "QuillfenCompletion/FileStamp.hpp"
#include "QuillfenCompletion/GitRefs.hpp"
#include "QuillfenCompletion/MakeTargets.hpp"
#include "QuillfenCompletion/ManPages.hpp"
#include "QuillfenCompletion/Matcher.hpp"
#include "QuillfenCompletion/PackageScripts.hpp"
#include "QuillfenCompletion/SSHHosts.hpp"
#include "QuillfenCompletion/ShellLexer.hpp"
#include "QuillfenCompletion/SpecStore.hpp"

namespace quillfen::completion {

namespace {

std::string userHome() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

std::optional<std::string> environment(const char* name) {
    if (const char* value = std::getenv(name)) {
        return std::string(value);
    }
    return std::nullopt;
}

bool allowsFuzzy(const std::optional<FilterStrategy>& strategy) { return strategy != FilterStrategy::prefix; }

// Priority bands of a spec priority: 0 top, 1 middle, 2 low.
int band(double priority) { return priority >= 76 ? 0 : priority <= 49 ? 2 : 1; }

struct Ranked {
    const Candidate* candidate;
    const std::string* name;
    Match match;
    std::size_t index;
    double frecency;
    double priority;
};

bool rankedBefore(const Ranked& a, const Ranked& b) {
    int bandA = band(a.candidate->info.priority);
    int bandB = band(b.candidate->info.priority);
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

struct InlineValue {
    std::string kept;
    std::string value;
    const Arg* arg;
};

std::optional<InlineValue> inlineOptionValue(const Walker& walker, std::string_view query, std::string_view rawWord,
                                             std::string_view prefix) {
    for (const auto& separator : walker.optionArgSeparators()) {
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
        std::string head = std::string(query.substr(0, at)) + separator;
        if (!rawWord.starts_with(head)) {
            return std::nullopt; // the head was typed quoted or escaped
        }
        return InlineValue{std::string(prefix) + head, std::string(query.substr(at + separator.size())), &option->args.front()};
    }
    return std::nullopt;
}

} // namespace

CompletionEngine::CompletionEngine(std::shared_ptr<SpecStore> store, std::shared_ptr<ManPages> manPages, int maxSuggestions)
    : store_(std::move(store)),
      manPages_(std::move(manPages)),
      maxSuggestions_(maxSuggestions),
      home_(userHome()),
      xdgConfigHome_(environment("XDG_CONFIG_HOME")),
      packageScripts_(std::make_unique<PackageScripts>()),
      gitRefs_(std::make_unique<GitRefs>(home_, xdgConfigHome_)),
      sshHosts_(std::make_unique<SSHHosts>(home_)),
      makeTargets_(std::make_unique<MakeTargets>()),
      docker_(std::make_unique<DockerObjects>(home_)) {}

CompletionEngine::~CompletionEngine() = default;

void CompletionEngine::setLiveValuesChanged(std::function<void()> callback) {
    std::lock_guard lock(callbackLock_);
    liveValuesChanged_ = std::move(callback);
}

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

std::vector<SuggestionInfo> CompletionEngine::generate(NativeGenerator generator, GeneratorContext& context) const {
    auto folder = [&]() -> std::optional<std::string> {
        return context.workingFolder ? context.workingFolder() : std::nullopt;
    };
    auto live = [this](DockerObjects::Kind kind) {
        return docker_->values(kind, DockerObjects::Clock::now(), [this] { notifyLiveValuesChanged(); });
    };
    switch (generator) {
    case NativeGenerator::packageScripts: {
        auto wd = folder();
        return wd ? packageScripts_->scripts(*wd) : std::vector<SuggestionInfo>{};
    }
    case NativeGenerator::shell:
        context.asksShell = true;
        return {};
    case NativeGenerator::gitBranches:
    case NativeGenerator::gitAllBranches:
    case NativeGenerator::gitTags:
    case NativeGenerator::gitRemotes:
    case NativeGenerator::gitStashes:
    case NativeGenerator::gitAliases:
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
    return {};
}

std::vector<Suggestion> CompletionEngine::sortedSuggestions(const std::vector<Candidate>& candidates,
                                                            std::string_view query, bool allowFuzzy, int limit,
                                                            const UsageIndex* usage) const {
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    std::unordered_set<std::string> seen;
    std::map<std::string, FrecencyTable, std::less<>> tables;
    auto now = std::chrono::system_clock::now();
    std::string key;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const Candidate& candidate = candidates[index];
        const auto& names = candidate.info.names;
        if (names.empty()) {
            continue;
        }
        if ((candidate.info.hidden || candidate.info.deprecated) &&
            std::find(names.begin(), names.end(), query) == names.end()) {
            continue;
        }
        std::optional<Match> best;
        const std::string* bestName = nullptr;
        for (const auto& name : names) {
            auto match = Matcher::match(name, query, allowFuzzy);
            if (!match) {
                continue;
            }
            if (!best || match->tier < best->tier || (match->tier == best->tier && match->score > best->score)) {
                best = std::move(match);
                bestName = &name;
            }
        }
        if (!best) {
            continue;
        }
        key.assign(toString(candidate.kind));
        key += '\0';
        key += *bestName;
        if (!seen.insert(key).second) {
            continue;
        }
        double frecency = 0;
        if (candidate.usageContext && usage) {
            auto table = tables.find(*candidate.usageContext);
            if (table == tables.end()) {
                table = tables.emplace(*candidate.usageContext, usage->frecency(*candidate.usageContext, now)).first;
            }
            for (const auto& name : names) {
                if (auto it = table->second.find(name); it != table->second.end()) {
                    frecency = std::max(frecency, it->second);
                }
            }
        }
        double priority = candidate.info.priority;
        if (frecency > 0 && priority >= 50 && priority <= 75) {
            priority = 75 + 0.99 * frecency / (frecency + 1);
        }
        ranked.push_back(Ranked{&candidate, bestName, std::move(*best), index, frecency, priority});
    }
    std::size_t keep = std::min(ranked.size(), static_cast<std::size_t>(std::max(limit, 0)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(), rankedBefore);
    std::vector<Suggestion> result;
    result.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        Ranked& r = ranked[i];
        const SuggestionInfo& info = r.candidate->info;
        Suggestion s;
        s.id = static_cast<std::int64_t>(i);
        s.kind = r.candidate->kind;
        if (info.displayName) {
            s.displayName = *info.displayName;
        } else {
            for (std::size_t n = 0; n < info.names.size(); ++n) {
                if (n > 0) {
                    s.displayName += ", ";
                }
                s.displayName += info.names[n];
            }
        }
        if (!r.match.positions.empty()) {
            if (auto at = s.displayName.find(*r.name); at != std::string::npos) {
                int offset = static_cast<int>(text::characterCount(std::string_view(s.displayName).substr(0, at)));
                s.highlights = std::move(r.match.positions);
                for (int& position : s.highlights) {
                    position += offset;
                }
            }
        }
        s.description = info.description;
        s.isDangerous = info.isDangerous;
        s.priority = info.priority;
        s.matchedName = *r.name;
        s.insertValue = info.insertValue;
        s.separator = r.candidate->separator;
        s.insertPrefix = r.candidate->insertPrefix;
        s.usageContext = r.candidate->usageContext;
        result.push_back(std::move(s));
    }
    return result;
}

std::optional<Completion> CompletionEngine::complete(std::string_view left, std::string_view right,
                                                     const WorkingFolder& workingFolder,
                                                     const std::set<std::string>& skipping,
                                                     const std::map<std::string, std::string>& aliases,
                                                     const CommandNames* commandNames,
                                                     const std::optional<std::string>& executablePath,
                                                     const UsageIndex* usage) const noexcept {
    try {
        return completeLine(left, right, workingFolder, skipping, aliases, commandNames, executablePath, usage);
    } catch (...) {
        return std::nullopt; // the caller falls back to the shell's own completion
    }
}

std::optional<Completion> CompletionEngine::completeLine(std::string_view left, std::string_view right,
                                                         const WorkingFolder& workingFolder,
                                                         const std::set<std::string>& skipping,
                                                         const std::map<std::string, std::string>& aliases,
                                                         const CommandNames* commandNames,
                                                         const std::optional<std::string>& executablePath,
                                                         const UsageIndex* usage) const {
    if (!right.empty() && !text::startsWithWhiteSpace(right)) {
        return std::nullopt; // the cursor stands inside a word
    }
    CommandContext context = ShellLexer::context(left);
    if (context.currentIsRedirectTarget) {
        return std::nullopt;
    }
    const ShellToken& current = context.current;
    const std::size_t rawStart = std::min(current.rawStart, left.size());

    if (context.tokens.empty()) {
        const std::string& word = current.value;
        if (!commandNames || word.empty() || current.openQuote || word.front() == '~' || word.front() == '-' ||
            word.front() == '.' || word.find_first_of("/=") != std::string::npos || skipping.contains(word)) {
            return std::nullopt;
        }
        FrecencyTable frecency;
        if (usage) {
            frecency = usage->frecency("", std::chrono::system_clock::now());
        }
        Completion result;
        result.left = std::string(left);
        result.right = std::string(right);
        result.query = word;
        result.suggestions = commandNames->suggestions(word, maxSuggestions_, frecency, *store_);
        result.prefix = std::string(left.substr(0, rawStart));
        return result;
    }

    auto expanded = CommandNames::expandAliases(context.tokens.front().value, aliases);
    const std::string command = expanded.front();
    if (skipping.contains(context.tokens.front().value) || skipping.contains(command)) {
        return std::nullopt;
    }
    std::shared_ptr<const Subcommand> spec;
    if (auto name = store_->resolve(command)) {
        spec = store_->spec(*name);
    }
    if (!spec && executablePath && manPages_) {
        if (auto parsed = manPages_->spec(command, executablePath->empty() ? std::nullopt : executablePath)) {
            spec = std::make_shared<const Subcommand>(std::move(*parsed));
        }
    }
    if (!spec) {
        return std::nullopt;
    }
    Walker walker(*store_, skipping, command, std::move(spec));
    for (std::size_t i = 1; i < expanded.size(); ++i) {
        if (!walker.consume(expanded[i])) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 1; i < context.tokens.size(); ++i) {
        if (!walker.consume(context.tokens[i].value)) {
            return std::nullopt;
        }
    }

    std::string query = current.value;
    std::string prefix(left.substr(0, rawStart));
    GeneratorContext generators{workingFolder, this, false, current.value};
    const bool nodeFuzzy = allowsFuzzy(walker.node->filterStrategy);
    const Arg* target = nullptr;
    bool allowFuzzy = nodeFuzzy;
    std::vector<Candidate> candidates;
    auto startsWithDash = [](std::string_view s, std::size_t atLeast) { return s.size() >= atLeast && s.front() == '-'; };

    if (!walker.pendingOption) {
        std::optional<InlineValue> inlined;
        if (!walker.endOfOptions && startsWithDash(query, 2)) {
            inlined = inlineOptionValue(walker, query, left.substr(rawStart), prefix);
        }
        if (inlined) {
            query = std::move(inlined->value);
            prefix = std::move(inlined->kept);
            target = inlined->arg;
            candidates = argCandidates(*target, generators);
            allowFuzzy = nodeFuzzy && allowsFuzzy(target->filterStrategy);
        } else {
            candidates = walker.candidates(query, generators);
            target = walker.currentArg();
            allowFuzzy = nodeFuzzy && (!target || allowsFuzzy(target->filterStrategy));
        }
    } else {
        const auto& args = walker.pendingOption->args;
        target = &args[std::min(walker.pendingIndex, args.size() - 1)];
        candidates = argCandidates(*target, generators);
        if (target->isOptional || (!walker.endOfOptions && startsWithDash(query, 2))) {
            auto more = walker.candidates(query, generators);
            candidates.insert(candidates.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
        allowFuzzy = nodeFuzzy && allowsFuzzy(target->filterStrategy);
    }

    if (target && target->paths) {
        bool typingOption = !walker.endOfOptions && startsWithDash(query, 2) && query.find('/') == std::string::npos;
        if (!typingOption) {
            std::string folderPart;
            auto slash = query.rfind('/');
            bool split = slash != std::string::npos;
            if (split) {
                folderPart = query.substr(0, slash + 1);
                query = query.substr(slash + 1);
            }
            auto entries = FolderListing::entries(folderPart, workingFolder, home_, query.starts_with('.'));
            const PathFilter& filter = *target->paths;
            auto paths = pathCandidates(filter.files, filter.extensions, filter.names, folderPart, entries);
            if (split) {
                candidates = std::move(paths);
            } else {
                candidates.insert(candidates.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
            }
        }
    }

    if (target && target->isCommand && !query.empty() && std::string_view("~-./").find(query.front()) == std::string_view::npos &&
        query.find('/') == std::string::npos) {
        if (commandNames) {
            for (auto& info : commandNames->infos()) {
                candidates.push_back(Candidate{std::move(info), SuggestionKind::subcommand, std::nullopt, 1, {}, std::string()});
            }
        }
        allowFuzzy = false;
    }

    Completion result;
    result.suggestions = sortedSuggestions(candidates, query, allowFuzzy, maxSuggestions_, usage);
    result.left = std::string(left);
    result.right = std::string(right);
    result.query = std::move(query);
    result.prefix = std::move(prefix);
    result.quote = current.openQuote;
    result.asksShell = generators.asksShell && !current.openQuote && !current.value.starts_with('-');
    return result;
}

std::vector<Use> CompletionEngine::uses(std::string_view line, const std::map<std::string, std::string>& aliases,
                                        const CommandNames* commandNames) const noexcept {
    std::vector<Use> result;
    try {
        static const std::set<std::string> noSkipping;
        for (const auto& words : ShellLexer::commands(line)) {
            if (words.empty()) {
                continue;
            }
            const std::string& first = words.front().value;
            if (commandNames && commandNames->names.contains(first)) {
                result.push_back(Use{"", first});
            }
            auto expanded = CommandNames::expandAliases(first, aliases);
            const std::string& command = expanded.front();
            auto name = store_->resolve(command);
            if (!name) {
                continue;
            }
            auto spec = store_->spec(*name);
            if (!spec) {
                continue;
            }
            Walker walker(*store_, noSkipping, command, std::move(spec));
            bool going = true;
            for (std::size_t i = 1; going && i < expanded.size(); ++i) {
                going = walker.consume(expanded[i]);
            }
            for (std::size_t i = 1; going && i < words.size(); ++i) {
                going = walker.consume(words[i].value);
            }
            result.insert(result.end(), walker.uses.begin(), walker.uses.end());
        }
    } catch (...) {
        // Learning is best effort; keep what was found.
    }
    return result;
}

} // namespace quillfen::completion
