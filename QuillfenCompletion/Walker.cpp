/*
 * Follows a command line through a tree of command specs, word by word, then lists what could be
 * typed next, and turns folder entries into candidates. Walker::consume offers each finished word
 * to one phase after another, and these move node, count used options and log uses; candidates
 * then reads that state without changing it. Words must therefore be consumed in order and before
 * candidates are asked for. Candidates hold raw pointers into specs, which the walk keeps alive,
 * or into record batches, which travel with the list.
 */
#include "QuillfenCompletion/Walker.hpp"

#include <algorithm>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/EngineText.hpp"

namespace quillfen::completion {

namespace {

bool hasName(const SuggestionInfo& info, std::string_view name) {
    return std::find(info.names.begin(), info.names.end(), name) != info.names.end();
}

// One common name is enough: options named "-v, --version" and "-v, --verbose" count as sharing.
bool sharesName(const Option& a, const Option& b) {
    return std::any_of(a.info.names.begin(), a.info.names.end(),
                       [&](const std::string& name) { return hasName(b.info, name); });
}

// A lone "-" does not count, so it can still be a value; "--" does count.
bool isDash(std::string_view word) { return word.size() >= 2 && word.front() == '-'; }

// The argument a positional word fills, and whether the following word moves on.
struct Positional {
    const Arg* arg;
    bool advances;
};

// Past the last argument only a variadic one takes more words; otherwise none does.
std::optional<Positional> positionalAt(const std::vector<Arg>& args, std::size_t argIndex) {
    if (argIndex < args.size()) {
        // A variadic argument keeps the index where it is, so the next positional word fills it
        // again.
        return Positional{.arg = &args[argIndex], .advances = !args[argIndex].isVariadic};
    }
    if (!args.empty() && args.back().isVariadic) {
        return Positional{.arg = &args.back(), .advances = false};
    }
    return std::nullopt;
}

bool hasGenerator(const Arg& arg, NativeGenerator generator) {
    return std::find(arg.generators.begin(), arg.generators.end(), generator) != arg.generators.end();
}

} // namespace

// The returned reference holds only until owned grows again. Pointers to the records inside the
// batch last longer, because moving an inner vector keeps its buffer.
const std::vector<SuggestionInfo>& Candidates::keep(std::vector<SuggestionInfo> batch) {
    return owned.emplace_back(std::move(batch));
}

// The record batches must move together with the items, since the items point into them. Moving
// the inner vectors leaves the records at their addresses, so no pointer needs adjusting.
void Candidates::append(Candidates&& more) {
    items.insert(items.end(), std::make_move_iterator(more.items.begin()), std::make_move_iterator(more.items.end()));
    owned.insert(owned.end(), std::make_move_iterator(more.owned.begin()), std::make_move_iterator(more.owned.end()));
    shared.insert(shared.end(), std::make_move_iterator(more.shared.begin()), std::make_move_iterator(more.shared.end()));
}

// The store and the skip set are kept as pointers and must outlive the walk. The spec must not be
// null, as it is entered at once.
Walker::Walker(const SpecStore& store_, const std::set<std::string>& skipping_, std::string command,
               std::shared_ptr<const Subcommand> spec)
    : store(&store_), skipping(&skipping_), path(std::move(command)) {
    // The raw pointer is taken before the shared one is moved into owned_, which leaves spec
    // empty.
    node = spec.get();
    owned_.push_back(std::move(spec));
    enter(*node);
}

void Walker::enter(const Subcommand& subcommand) {
    const Subcommand* next = &subcommand;
    // A reference to another spec is followed only when the subcommand lists no subcommands
    // itself. If the store returns nothing, the walk goes on with the subcommand as it stands.
    if (subcommand.loadSpec && subcommand.subcommands.empty()) {
        if (auto loaded = store->spec(*subcommand.loadSpec)) {
            next = adopt(std::move(loaded), subcommand.info);
        }
    }
    node = next;
    // A node without directives leaves the ones already in force, so a subcommand inherits its
    // parent's.
    if (node->parserDirectives) {
        directives = *node->parserDirectives;
    }
    // Positional progress starts again for the new node. usedOptions and endOfOptions are left
    // alone on purpose here: an option given before a subcommand still counts after it, and so
    // does "--".
    argIndex = 0;
    sawPositional = false;
    pendingOption = nullptr;
}

// The stored spec is shared; one that must take the subcommand's info is copied once per
// walk for each spec and info, since specs that load each other are entered once a word.
const Subcommand* Walker::adopt(std::shared_ptr<const Subcommand> loaded, const SuggestionInfo& info) {
    // With equal info the stored spec serves as it is, and one reference to it is enough however
    // often it is entered.
    if (loaded->info == info) {
        if (std::find(owned_.begin(), owned_.end(), loaded) == owned_.end()) {
            owned_.push_back(loaded);
        }
        return loaded.get();
    }
    // Comparing sources by pointer is reliable because renamed_ also holds the source, so its
    // address cannot be reused during the walk.
    for (const auto& [source, copy] : renamed_) {
        if (source == loaded && copy->info == info) {
            return copy.get();
        }
    }
    auto copy = std::make_shared<Subcommand>(*loaded);
    copy->info = info;
    // The returned pointer is to the copy on the heap, so it stays valid when renamed_
    // reallocates.
    return renamed_.emplace_back(std::move(loaded), std::move(copy)).second.get();
}

// Looks at positional arguments only. While pendingOption is set the next word belongs to that
// option, so a caller has to check for it first.
const Arg* Walker::currentArg() const {
    const auto& args = node->args;
    if (argIndex < args.size()) {
        return &args[argIndex];
    }
    if (!args.empty() && args.back().isVariadic) {
        return &args.back();
    }
    return nullptr;
}

// The node's own options come first, then the inherited ones it does not shadow. Sharing one name
// hides an inherited option completely: an own "-v, --version" also removes an inherited "-v,
// --verbose" under its long name.
std::vector<const Option*> Walker::availableOptions() const {
    std::vector<const Option*> result;
    result.reserve(node->options.size() + inherited.size());
    for (const auto& option : node->options) {
        result.push_back(&option);
    }
    for (const Option* option : inherited) {
        bool shadowed = std::any_of(node->options.begin(), node->options.end(),
                                    [&](const Option& own) { return sharesName(own, *option); });
        if (!shadowed) {
            result.push_back(option);
        }
    }
    return result;
}

// Applies the same shadowing as availableOptions without building the list. The result is null
// when no visible option has the name.
const Option* Walker::option(std::string_view name) const {
    for (const auto& option : node->options) {
        if (hasName(option.info, name)) {
            return &option;
        }
    }
    for (const Option* option : inherited) {
        if (!hasName(option->info, name)) {
            continue;
        }
        // The own options lack this name, but one of them may share another name with the
        // inherited option, which hides it under this name too.
        bool shadowed = std::any_of(node->options.begin(), node->options.end(),
                                    [&](const Option& own) { return sharesName(own, *option); });
        if (!shadowed) {
            return option;
        }
    }
    return nullptr;
}

const std::vector<std::string>& Walker::optionArgSeparators() const {
    static const std::vector<std::string> equals{"="};
    return directives.optionArgSeparators.empty() ? equals : directives.optionArgSeparators;
}

// Counts one use of the option and decides whether following words are its values.
void Walker::apply(const Option& opt, OptionValue value) {
    // The count goes up under each alias, so a rule in exclusiveOn may refer to the option by
    // whichever name it likes.
    for (const auto& name : opt.info.names) {
        ++usedOptions[name];
    }
    if (!opt.info.names.empty()) {
        // Only the first name is logged, so the aliases of an option add up to one learned entry.
        uses.push_back(Use{.context = path, .name = opt.info.names.front()});
    }
    if (!opt.args.empty()) {
        pendingOption = &opt;
        pendingIndex = 0;
        // The first value was in this word, so waiting starts at the second argument. With two
        // arguments, "--size=3" leaves pendingIndex at 1 and the next word fills args[1]; with one
        // argument nothing is pending, even if it is variadic.
        if (value == OptionValue::sameWord) {
            pendingIndex = 1;
            if (opt.args.size() < 2) {
                pendingOption = nullptr;
            }
        }
        if (opt.requiredSeparator) {
            // Its value only ever comes inside the same word.
            pendingOption = nullptr;
        }
    }
}

// Tries the word as a full option name, then as name and value joined by a separator, then as a
// chain of short flags. An unknown option changes nothing.
void Walker::consumeOption(std::string_view word) {
    // The whole word goes first because a name may itself contain a separator.
    if (const Option* whole = option(word)) {
        apply(*whole, OptionValue::nextWord);
        return;
    }
    for (const auto& separator : optionArgSeparators()) {
        if (separator.empty()) {
            continue;
        }
        // The split is at the first occurrence, so "--define=a=b" is looked up as "--define". An
        // unknown head lets the next separator have a try.
        auto at = word.find(separator);
        if (at == std::string_view::npos) {
            continue;
        }
        if (const Option* head = option(word.substr(0, at))) {
            apply(*head, OptionValue::sameWord);
            return;
        }
    }
    // Long options are not chains, and specs with the noncompliant directive use a single dash for
    // longer names, so neither is split into letters.
    if (word.starts_with("--") || directives.flagsArePosixNoncompliant) {
        return;
    }
    // Starts after the dash. If only f takes a value, "-xvf" applies x and v, then f waits for the
    // next word. If n takes one, "-n5" applies n with "5" as its value and stops.
    std::size_t pos = 1;
    while (pos < word.size()) {
        std::size_t start = pos;
        // Moves pos past one whole character, so a multibyte flag is not cut apart; the loop
        // relies on this step to end.
        text::nextScalar(word, pos);
        std::string name = "-";
        name.append(word.substr(start, pos - start));
        const Option* flag = option(name);
        // Flags applied before an unknown one stay counted.
        if (!flag) {
            return;
        }
        bool last = pos >= word.size();
        if (!last && !flag->args.empty()) {
            apply(*flag, OptionValue::sameWord);
            return;
        }
        apply(*flag, OptionValue::nextWord);
    }
}

// The order of the phases settles what an ambiguous word means. A pending value wins over a
// subcommand of the same name, options are recognised until "--", and subcommands only until the
// first positional word.
bool Walker::consume(const std::string& word) {
    if (pendingOption && takePendingValue(word)) {
        return true;
    }
    if (!endOfOptions && takeOptionWord(word)) {
        return true;
    }
    if (!sawPositional && enterSubcommandNamed(word)) {
        return true;
    }
    return takePositional(word);
}

// The word is the pending option's next value, unless it is an option that cuts an
// optional (or breakable variadic) argument short.
bool Walker::takePendingValue(std::string_view word) {
    const auto& args = pendingOption->args;
    // apply sets pendingOption only for an option with arguments, so size() - 1 cannot wrap here.
    const Arg& arg = args[std::min(pendingIndex, args.size() - 1)];
    // A required, non-variadic argument takes even a word that starts with a dash. When the
    // argument gives way instead, false sends the same word on to the option phase.
    if (!endOfOptions && isDash(word) && (arg.isOptional || (arg.isVariadic && arg.optionsCanBreakVariadicArg))) {
        pendingOption = nullptr;
        return false;
    }
    // A variadic argument stays pending and goes on taking words; others advance the index, and
    // the last one ends the wait.
    if (!arg.isVariadic && ++pendingIndex >= args.size()) {
        pendingOption = nullptr;
    }
    return true;
}

bool Walker::takeOptionWord(const std::string& word) {
    // Tested before the general dash case, which would otherwise treat "--" as an option.
    if (word == "--") {
        endOfOptions = true;
        return true;
    }
    // Unknown options are taken here as well, so they do not become positional words. A lone "-"
    // falls through and does.
    if (word.size() > 1 && word.front() == '-') {
        consumeOption(word);
        return true;
    }
    return false;
}

bool Walker::enterSubcommandNamed(const std::string& word) {
    const auto& subcommands = node->subcommands;
    auto sub = std::find_if(subcommands.begin(), subcommands.end(),
                            [&](const Subcommand& s) { return hasName(s.info, word); });
    if (sub == subcommands.end()) {
        return false;
    }
    const std::string& canonical = sub->info.names.front(); // it has the word as a name
    // Logged while path still names the parent. If "co" is an alias of "checkout" under "git", the
    // use is "checkout" in context "git", and path then becomes "git checkout".
    uses.push_back(Use{.context = path, .name = canonical});
    path += ' ';
    path += canonical;
    // Must be collected before enter changes node. Because it starts from availableOptions,
    // persistent options pass down through several levels, minus those shadowed on the way.
    std::vector<const Option*> persistent = availableOptions();
    std::erase_if(persistent, [](const Option* option) { return !option->isPersistent; });
    inherited = std::move(persistent);
    enter(*sub);
    return true;
}

bool Walker::takePositional(const std::string& word) {
    // Set even when no argument takes the word, so subcommand names are no longer recognised or
    // offered afterwards.
    sawPositional = true;
    std::optional<Positional> positional = positionalAt(node->args, argIndex);
    if (!positional) {
        return true; // nothing takes it, or extra words past the last argument
    }
    // The word is itself a command, as after a wrapper, and the walk continues in that command's
    // spec.
    if (positional->arg->isCommand) {
        return startCommand(word);
    }
    if (hasGenerator(*positional->arg, NativeGenerator::packageScripts)) {
        return false; // what follows a script's name belongs to the script
    }
    if (positional->advances) {
        ++argIndex;
    }
    return true;
}

bool Walker::startCommand(const std::string& word) {
    // A name in the skip set ends the walk before the store is asked for it.
    if (skipping->contains(word)) {
        return false;
    }
    std::optional<std::string> name = store->resolve(word);
    std::shared_ptr<const Subcommand> spec = name ? store->spec(*name) : nullptr;
    // Up to here path, options and node are untouched, so a failed start leaves them describing
    // the outer command.
    if (!spec) {
        return false;
    }
    // Command names are logged under the empty context, as typed rather than as resolved. Earlier
    // uses stay in the list.
    uses.push_back(Use{.context = "", .name = word});
    path = word;
    // Nothing of the outer command may leak into the new one: neither its options and their
    // counts, nor a "--" before it. The directives must be reset before enter, which keeps the
    // current ones if the new spec has none.
    inherited.clear();
    endOfOptions = false;
    directives = ParserDirectives{};
    usedOptions.clear();
    const Subcommand* loaded = spec.get();
    owned_.push_back(std::move(spec));
    enter(*loaded);
    return true;
}

Candidates Walker::candidates(std::string_view query, GeneratorContext& context) const {
    Candidates result;
    // Argument values come first, since this assignment replaces the whole list; everything below
    // appends to it.
    if (const Arg* arg = currentArg()) {
        result = argCandidates(*arg, context);
    }
    auto& items = result.items;
    items.reserve(items.size() + node->subcommands.size() + node->additionalSuggestions.size() + node->options.size());
    if (!sawPositional) {
        for (const auto& sub : node->subcommands) {
            // usageContext is the same path under which enterSubcommandNamed logs a choice, so
            // learned use can be matched to the candidate.
            items.push_back(Candidate{.info = &sub.info, .kind = SuggestionKind::subcommand, .order = 1, .usageContext = path});
        }
    }
    for (const auto& info : node->additionalSuggestions) {
        items.push_back(Candidate{.info = &info, .kind = info.type.value_or(SuggestionKind::special), .order = 2});
    }
    // Options are left out while a plain word is being typed, and after "--", where a dash no
    // longer starts one.
    if (!endOfOptions && (query.empty() || query.front() == '-')) {
        auto options = optionCandidates();
        items.insert(items.end(), std::make_move_iterator(options.begin()), std::make_move_iterator(options.end()));
    }
    return result;
}

std::vector<Candidate> Walker::optionCandidates() const {
    std::vector<Candidate> result;
    for (const Option* opt : availableOptions()) {
        if (auto candidate = optionCandidate(*opt)) {
            result.push_back(std::move(*candidate));
        }
    }
    return result;
}

// Returns nothing when the option has reached its repeat limit or conflicts with one already used.
std::optional<Candidate> Walker::optionCandidate(const Option& opt) const {
    int used = 0;
    for (const auto& name : opt.info.names) {
        if (auto it = usedOptions.find(name); it != usedOptions.end()) {
            // The highest count is taken, not the sum: one use of "-v, --verbose" is counted under
            // both names and would otherwise look like two.
            used = std::max(used, it->second);
        }
    }
    bool allowed = std::visit(
        [&](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, Option::Once>) {
                return used < 1;
            } else if constexpr (std::is_same_v<Rule, Option::UpTo>) {
                // With n = 3 the option is still offered after two uses and no longer after three.
                return used < rule.n;
            } else {
                return true;
            }
        },
        opt.isRepeatable);
    if (!allowed) {
        return std::nullopt;
    }
    for (const auto& exclusive : opt.exclusiveOn) {
        if (usedOptions.contains(exclusive)) {
            return std::nullopt;
        }
    }
    std::optional<std::string> separator;
    // An option without arguments gets no separator, even if its spec names one.
    if (!opt.args.empty()) {
        separator = opt.requiredSeparator;
    }
    return Candidate{.info = &opt.info, .kind = SuggestionKind::option, .separator = std::move(separator), .order = 3,
                     .usageContext = path};
}

Candidates argCandidates(const Arg& arg, GeneratorContext& context) {
    Candidates result;
    result.items.reserve(arg.suggestions.size());
    for (const auto& info : arg.suggestions) {
        result.items.push_back(Candidate{.info = &info, .kind = info.type.value_or(SuggestionKind::arg)});
    }
    // Generated values need the engine; without one the fixed suggestions are the whole result.
    if (!context.engine) {
        return result;
    }
    for (NativeGenerator generator : arg.generators) {
        // The batch is stored before pointers to its records are taken; pointers into the returned
        // temporary would dangle once it is gone.
        for (const auto& info : result.keep(context.engine->generate(generator, context))) {
            result.items.push_back(Candidate{.info = &info, .kind = info.type.value_or(SuggestionKind::arg)});
        }
    }
    return result;
}

namespace {

// Priority 76 lifts a file the filter names into the top band; nullopt leaves it out.
std::optional<double> filePriority(const PathFilter& filter, const std::string& name) {
    if (!filter.files) {
        return std::nullopt;
    }
    // Without extensions or names each file is accepted, at the same priority that folders get.
    if (filter.extensions.empty() && filter.names.empty()) {
        return 50;
    }
    bool wanted = std::find(filter.names.begin(), filter.names.end(), name) != filter.names.end() ||
                  std::any_of(filter.extensions.begin(), filter.extensions.end(), [&](const std::string& extension) {
                      // Extensions are given without their dot. For "json", "a.json" passes
                      // because the character before the suffix is a dot, while "myjson" has a "y"
                      // there and fails.
                      return name.size() > extension.size() && name.ends_with(extension) &&
                             name[name.size() - extension.size() - 1] == '.';
                  });
    return wanted ? std::optional<double>(76) : std::nullopt;
}

} // namespace

std::vector<SuggestionInfo> pathInfos(const PathFilter& filter, const std::vector<FolderListing::Entry>& entries) {
    std::vector<SuggestionInfo> infos;
    infos.reserve(entries.size());
    for (const auto& entry : entries) {
        if (entry.isFolder) {
            // The slash is part of the name. Each record made here has its type set, which
            // appendPathCandidates relies on.
            infos.push_back(SuggestionInfo{.names = {entry.name + "/"}, .priority = 50, .type = SuggestionKind::folder});
        } else if (std::optional<double> priority = filePriority(filter, entry.name)) {
            infos.push_back(SuggestionInfo{.names = {entry.name}, .priority = *priority, .type = SuggestionKind::file});
        }
    }
    return infos;
}

// infos must not be null, and each record needs a type, because it is dereferenced unchecked.
void appendPathCandidates(Candidates& list, std::shared_ptr<const std::vector<SuggestionInfo>> infos,
                          const std::string& insertPrefix) {
    list.items.reserve(list.items.size() + infos->size());
    for (const auto& info : *infos) {
        list.items.push_back(Candidate{.info = &info, .kind = *info.type, .insertPrefix = insertPrefix});
    }
    // Comes last, as the loop still reads infos. Sharing ownership keeps the items' pointers valid
    // even if the records are dropped elsewhere.
    list.shared.push_back(std::move(infos));
}

std::shared_ptr<const std::vector<SuggestionInfo>> HeldPathRecords::records(const HeldListings::Entries& entries,
                                                                            const PathFilter& filter) {
    constexpr std::size_t kept = 2; // the folder typed in and one more
    // Held while records are built too, so concurrent requests for one listing and filter make
    // them once.
    std::lock_guard guard(lock_);
    // Dead listings go first, so they do not take up one of the two places.
    std::erase_if(held_, [](const Held& h) { return h.entries.expired(); });
    auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        // Neither owner ordering before the other means both pointers share one owner, hence the
        // same listing.
        return !h.entries.owner_before(entries) && !entries.owner_before(h.entries) && h.filter == filter;
    });
    if (held != held_.end()) {
        // Moves the hit to the back as the most recently used: with A and B held, asking for A
        // leaves B, A.
        std::rotate(held, held + 1, held_.end());
        return held_.back().records;
    }
    auto made = std::make_shared<const std::vector<SuggestionInfo>>(pathInfos(filter, *entries));
    if (held_.size() >= kept) {
        // The front is the least recently used. Callers that still share its records keep them
        // alive.
        held_.erase(held_.begin());
    }
    held_.push_back({entries, filter, made});
    return made;
}

} // namespace quillfen::completion
