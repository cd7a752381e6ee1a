#include "QuillfenCompletion/Walker.hpp"

#include <algorithm>

#include "QuillfenCompletion/CompletionEngine.hpp"
#include "QuillfenCompletion/EngineText.hpp"

namespace quillfen::completion {

namespace {

bool hasName(const SuggestionInfo& info, std::string_view name) {
    return std::find(info.names.begin(), info.names.end(), name) != info.names.end();
}

bool sharesName(const Option& a, const Option& b) {
    return std::any_of(a.info.names.begin(), a.info.names.end(),
                       [&](const std::string& name) { return hasName(b.info, name); });
}

bool isDash(std::string_view word) { return word.size() >= 2 && word.front() == '-'; }

} // namespace

Walker::Walker(const SpecStore& store_, const std::set<std::string>& skipping_, std::string command,
               std::shared_ptr<const Subcommand> spec)
    : store(&store_), skipping(&skipping_), path(std::move(command)) {
    node = spec.get();
    owned_.push_back(std::move(spec));
    enter(*node);
}

void Walker::enter(const Subcommand& subcommand) {
    const Subcommand* next = &subcommand;
    if (subcommand.loadSpec && subcommand.subcommands.empty()) {
        if (auto loaded = store->spec(*subcommand.loadSpec)) {
            // The stored spec is shared; only a spec that must take the parent's info is copied.
            if (!(loaded->info == subcommand.info)) {
                auto copy = std::make_shared<Subcommand>(*loaded);
                copy->info = subcommand.info;
                loaded = std::move(copy);
            }
            next = loaded.get();
            owned_.push_back(std::move(loaded));
        }
    }
    node = next;
    if (node->parserDirectives) {
        directives = *node->parserDirectives;
    }
    argIndex = 0;
    sawPositional = false;
    pendingOption = nullptr;
}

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

void Walker::apply(const Option& opt, bool inlineValue) {
    for (const auto& name : opt.info.names) {
        ++usedOptions[name];
    }
    if (!opt.info.names.empty()) {
        uses.push_back(Use{path, opt.info.names.front()});
    }
    if (!opt.args.empty()) {
        pendingOption = &opt;
        pendingIndex = 0;
        if (inlineValue) {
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

void Walker::consumeOption(std::string_view word) {
    if (const Option* whole = option(word)) {
        apply(*whole, false);
        return;
    }
    for (const auto& separator : optionArgSeparators()) {
        if (separator.empty()) {
            continue;
        }
        auto at = word.find(separator);
        if (at == std::string_view::npos) {
            continue;
        }
        if (const Option* head = option(word.substr(0, at))) {
            apply(*head, true);
            return;
        }
    }
    if (word.starts_with("--") || directives.flagsArePosixNoncompliant) {
        return;
    }
    std::size_t pos = 1;
    while (pos < word.size()) {
        std::size_t start = pos;
        text::nextScalar(word, pos);
        std::string name = "-";
        name.append(word.substr(start, pos - start));
        const Option* flag = option(name);
        if (!flag) {
            return;
        }
        bool last = pos >= word.size();
        if (!last && !flag->args.empty()) {
            apply(*flag, true);
            return;
        }
        apply(*flag, false);
    }
}

bool Walker::consume(const std::string& word) {
    if (pendingOption) {
        const auto& args = pendingOption->args;
        const Arg& arg = args[std::min(pendingIndex, args.size() - 1)];
        bool breaks = !endOfOptions && isDash(word) && (arg.isOptional || (arg.isVariadic && arg.optionsCanBreakVariadicArg));
        if (breaks) {
            pendingOption = nullptr;
        } else {
            if (arg.isVariadic) {
                return true;
            }
            ++pendingIndex;
            if (pendingIndex >= args.size()) {
                pendingOption = nullptr;
            }
            return true;
        }
    }
    if (!endOfOptions) {
        if (word == "--") {
            endOfOptions = true;
            return true;
        }
        if (word.size() > 1 && word.front() == '-') {
            consumeOption(word);
            return true;
        }
    }
    if (!sawPositional) {
        for (const auto& sub : node->subcommands) {
            if (!hasName(sub.info, word)) {
                continue;
            }
            const std::string& canonical = sub.info.names.empty() ? word : sub.info.names.front();
            uses.push_back(Use{path, canonical});
            path += ' ';
            path += canonical;
            std::vector<const Option*> persistent;
            for (const Option* option : availableOptions()) {
                if (option->isPersistent) {
                    persistent.push_back(option);
                }
            }
            inherited = std::move(persistent);
            enter(sub);
            return true;
        }
    }
    sawPositional = true;
    const auto& args = node->args;
    const Arg* arg;
    bool advance;
    if (argIndex < args.size()) {
        arg = &args[argIndex];
        advance = !arg->isVariadic;
    } else if (args.empty() || !args.back().isVariadic) {
        return true; // nothing takes it, or extra words past the last argument
    } else {
        arg = &args.back();
        advance = false;
    }
    if (arg->isCommand) {
        if (skipping->contains(word)) {
            return false;
        }
        auto name = store->resolve(word);
        if (!name) {
            return false;
        }
        auto spec = store->spec(*name);
        if (!spec) {
            return false;
        }
        uses.push_back(Use{"", word});
        path = word;
        inherited.clear();
        endOfOptions = false;
        directives = ParserDirectives{};
        usedOptions.clear();
        const Subcommand* loaded = spec.get();
        owned_.push_back(std::move(spec));
        enter(*loaded);
        return true;
    }
    if (std::find(arg->generators.begin(), arg->generators.end(), NativeGenerator::packageScripts) != arg->generators.end()) {
        return false; // what follows a script's name belongs to the script
    }
    if (advance) {
        ++argIndex;
    }
    return true;
}

std::vector<Candidate> Walker::candidates(std::string_view query, GeneratorContext& context) const {
    std::vector<Candidate> result;
    if (const Arg* arg = currentArg()) {
        result = argCandidates(*arg, context);
    }
    result.reserve(result.size() + node->subcommands.size() + node->additionalSuggestions.size() + node->options.size());
    if (!sawPositional) {
        for (const auto& sub : node->subcommands) {
            result.push_back(Candidate{sub.info, SuggestionKind::subcommand, std::nullopt, 1, {}, path});
        }
    }
    for (const auto& info : node->additionalSuggestions) {
        result.push_back(Candidate{info, info.type.value_or(SuggestionKind::special), std::nullopt, 2, {}, std::nullopt});
    }
    if (!endOfOptions && (query.empty() || query.front() == '-')) {
        auto options = optionCandidates();
        result.insert(result.end(), std::make_move_iterator(options.begin()), std::make_move_iterator(options.end()));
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

std::optional<Candidate> Walker::optionCandidate(const Option& opt) const {
    int used = 0;
    for (const auto& name : opt.info.names) {
        if (auto it = usedOptions.find(name); it != usedOptions.end()) {
            used = std::max(used, it->second);
        }
    }
    bool allowed = std::visit(
        [&](const auto& rule) {
            using Rule = std::decay_t<decltype(rule)>;
            if constexpr (std::is_same_v<Rule, Option::Once>) {
                return used < 1;
            } else if constexpr (std::is_same_v<Rule, Option::UpTo>) {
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
    if (!opt.args.empty()) {
        separator = opt.requiredSeparator;
    }
    return Candidate{opt.info, SuggestionKind::option, std::move(separator), 3, {}, path};
}

std::vector<Candidate> argCandidates(const Arg& arg, GeneratorContext& context) {
    std::vector<Candidate> result;
    result.reserve(arg.suggestions.size());
    for (const auto& info : arg.suggestions) {
        result.push_back(Candidate{info, info.type.value_or(SuggestionKind::arg), std::nullopt, 0, {}, std::nullopt});
    }
    for (NativeGenerator generator : arg.generators) {
        if (!context.engine) {
            continue;
        }
        for (auto& info : context.engine->generate(generator, context)) {
            SuggestionKind kind = info.type.value_or(SuggestionKind::arg);
            result.push_back(Candidate{std::move(info), kind, std::nullopt, 0, {}, std::nullopt});
        }
    }
    return result;
}

std::vector<Candidate> pathCandidates(bool files, const std::vector<std::string>& extensions,
                                      const std::vector<std::string>& names, const std::string& insertPrefix,
                                      const std::vector<FolderListing::Entry>& entries) {
    std::vector<Candidate> result;
    result.reserve(entries.size());
    for (const auto& entry : entries) {
        SuggestionInfo info;
        if (entry.isFolder) {
            info.names = {entry.name + "/"};
            info.priority = 50;
            info.type = SuggestionKind::folder;
            result.push_back(Candidate{std::move(info), SuggestionKind::folder, std::nullopt, 0, insertPrefix, std::nullopt});
            continue;
        }
        if (!files) {
            continue;
        }
        double priority;
        if (extensions.empty() && names.empty()) {
            priority = 50;
        } else {
            bool wanted = std::find(names.begin(), names.end(), entry.name) != names.end() ||
                          std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
                              return entry.name.size() > extension.size() &&
                                     entry.name.ends_with(extension) &&
                                     entry.name[entry.name.size() - extension.size() - 1] == '.';
                          });
            if (!wanted) {
                continue;
            }
            priority = 76;
        }
        info.names = {entry.name};
        info.priority = priority;
        info.type = SuggestionKind::file;
        result.push_back(Candidate{std::move(info), SuggestionKind::file, std::nullopt, 0, insertPrefix, std::nullopt});
    }
    return result;
}

} // namespace quillfen::completion
