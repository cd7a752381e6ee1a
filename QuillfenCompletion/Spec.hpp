#pragma once
// The completion spec records: one command's subcommands, options and arguments,
// read leniently from JSON in a subset of the published autocomplete-spec schema.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillfen::completion {

enum class SuggestionKind { subcommand, option, arg, special, shortcut, mixin, file, folder, auto_, script };
enum class FilterStrategy { fuzzy, prefix, default_ };
enum class NativeGenerator {
    packageScripts,
    shell,
    gitBranches,
    gitAllBranches,
    gitTags,
    gitRemotes,
    gitStashes,
    gitAliases,
    sshHosts,
    dockerContainers,
    dockerAllContainers,
    dockerImages,
    makeTargets,
};
// Only a reading aid: turned into a PathFilter while an argument is read.
enum class Template { filepaths, folders, history, help };

// The JSON text of each case is its name ("auto" and "default" for the two cases
// whose names are C++ keywords).
std::string_view toString(SuggestionKind);
std::string_view toString(FilterStrategy);
std::string_view toString(NativeGenerator);
std::string_view toString(Template);

struct SuggestionInfo {
    std::vector<std::string> names{};
    std::optional<std::string> displayName{};
    std::optional<std::string> description{};
    std::optional<std::string> insertValue{};
    double priority = 50;
    bool hidden = false;
    bool deprecated = false;
    bool isDangerous = false;
    std::optional<SuggestionKind> type{};

    bool operator==(const SuggestionInfo&) const = default;
};

struct ParserDirectives {
    bool flagsArePosixNoncompliant = false;
    bool optionsMustPrecedeArguments = false;
    std::vector<std::string> optionArgSeparators;

    bool operator==(const ParserDirectives&) const = default;
};

struct PathFilter {
    bool files = true;
    std::vector<std::string> extensions{};
    std::vector<std::string> names{};

    static PathFilter allFiles() { return PathFilter{.files = true}; }
    static PathFilter foldersOnly() { return PathFilter{.files = false}; }

    bool isRestricted() const { return files && (!extensions.empty() || !names.empty()); }
    bool accepts(std::string_view fileName) const;

    bool operator==(const PathFilter&) const = default;
};

struct Arg {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::vector<SuggestionInfo> suggestions;
    std::optional<PathFilter> paths;
    std::vector<NativeGenerator> generators;
    bool isOptional = false;
    bool isVariadic = false;
    bool optionsCanBreakVariadicArg = true;
    bool isCommand = false;
    bool isDangerous = false;
    std::optional<FilterStrategy> filterStrategy;

    bool operator==(const Arg&) const = default;
};

struct Option {
    struct UpTo {
        std::int64_t n = 1;
        bool operator==(const UpTo&) const = default;
    };
    struct Once {
        bool operator==(const Once&) const = default;
    };
    struct Unlimited {
        bool operator==(const Unlimited&) const = default;
    };
    using Repeatable = std::variant<UpTo, Once, Unlimited>;

    SuggestionInfo info;
    std::vector<Arg> args;
    bool isPersistent = false;
    Repeatable isRepeatable = Once{};
    std::optional<std::string> requiredSeparator;
    std::vector<std::string> exclusiveOn;

    bool operator==(const Option&) const = default;
};

struct Subcommand {
    SuggestionInfo info;
    std::vector<Subcommand> subcommands;
    std::vector<Option> options;
    std::vector<Arg> args;
    std::vector<SuggestionInfo> additionalSuggestions;
    std::optional<std::string> loadSpec;
    std::optional<FilterStrategy> filterStrategy;
    std::optional<ParserDirectives> parserDirectives;

    // Whether the popup has anything to show for this command; an argument whose only
    // source is the shell generator does not count.
    bool offersCompletions() const;

    bool operator==(const Subcommand&) const = default;
};

// Subcommands nested deeper than this make a spec unreadable. Real specs stay within a
// handful of levels; the reader and the records recurse once per level.
inline constexpr std::size_t maxSpecNesting = 64;

// Reading. Every function is lenient below the root: unknown keys are ignored, bad
// keys fall back to defaults, bad list elements are skipped. Only a root that is not
// an object, text that is not JSON or nesting past maxSpecNesting gives nullopt.
std::optional<Subcommand> readSpec(const nlohmann::json& root);
std::optional<Subcommand> parseSpec(std::string_view text);
std::optional<SuggestionInfo> readSuggestion(const nlohmann::json&);
std::optional<Option> readOption(const nlohmann::json&);
std::optional<Arg> readArg(const nlohmann::json&);

// Writing back in the compact form; everything reading produces reads back equal.
nlohmann::json toJson(const SuggestionInfo&);
nlohmann::json toJson(const Subcommand&);
nlohmann::json toJson(const Option&);
nlohmann::json toJson(const Arg&);
nlohmann::json toJson(const ParserDirectives&);
nlohmann::json toJson(const PathFilter&);
std::string encodeSpec(const Subcommand&);

} // namespace quillfen::completion
