#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::cli {

// One suggested value of an argument.
struct ArgumentValue {
    std::string value;
    std::optional<std::string> summary;

    ArgumentValue() = default;
    ArgumentValue(std::string v) : value(std::move(v)) {}
    ArgumentValue(std::string v, std::optional<std::string> s) : value(std::move(v)), summary(std::move(s)) {}
    ArgumentValue(std::string v, const char* s) : value(std::move(v)), summary(std::string(s)) {}
    ArgumentValue(std::string v, const std::string& s) : value(std::move(v)), summary(s) {}
    bool operator==(const ArgumentValue&) const = default;
};

// What the completion spec offers besides the suggestions.
enum class Template { filepaths, folders };
std::string_view rawValue(Template t);

// A positional argument, or the value of an option.
struct CommandArgument {
    std::string name;
    std::string summary;
    bool optional = false;
    bool variadic = false;
    std::vector<ArgumentValue> suggestions;
    std::optional<Template> template_;
    bool onlySuggestions = false;

    bool operator==(const CommandArgument&) const = default;
};

struct CommandOption {
    std::vector<std::string> names;
    std::optional<CommandArgument> value; // none: a flag
    std::string summary;

    CommandOption() = default;
    CommandOption(std::vector<std::string> n, std::string s, std::optional<CommandArgument> v = std::nullopt)
        : names(std::move(n)), value(std::move(v)), summary(std::move(s)) {}
    CommandOption(std::string name, std::string s, std::optional<CommandArgument> v = std::nullopt)
        : names{std::move(name)}, value(std::move(v)), summary(std::move(s)) {}
    bool isFlag() const { return !value.has_value(); }
    bool operator==(const CommandOption&) const = default;
};

struct CommandExample {
    std::string command;
    std::string summary;
    bool operator==(const CommandExample&) const = default;
};

struct HelpItem {
    std::string term;
    std::string summary;
    bool operator==(const HelpItem&) const = default;
};

struct HelpSection {
    std::string title;
    std::vector<HelpItem> items;
    bool operator==(const HelpSection&) const = default;
};

// How a pass-through command is handed to quillfen-runtimes.
struct HelperRoute {
    std::string name;
    std::vector<std::string> arguments;
    bool operator==(const HelperRoute&) const = default;
};

// One command of the tool's vocabulary.
struct CommandNode {
    std::string name;
    std::string summary;
    std::vector<std::string> details;
    std::vector<CommandArgument> arguments;
    std::vector<CommandOption> options;
    std::vector<CommandExample> examples;
    std::vector<CommandNode> subcommands;
    std::vector<HelpSection> sections;
    std::optional<std::vector<std::string>> external;
    bool runsAlone = false;
    bool listsSubcommands = false;
    bool hidden = false;

    bool operator==(const CommandNode&) const = default;

    // The first subcommand named by the word; hidden ones are found too.
    const CommandNode* subcommand(std::string_view word) const;
    std::vector<const CommandNode*> visibleSubcommands() const;
    // The longest leading run of the words that names a chain of commands.
    std::vector<std::string> resolve(const std::vector<std::string>& words) const;
    // The node reached by following every word; null as soon as one is not found.
    const CommandNode* node(const std::vector<std::string>& words) const;
    std::optional<HelperRoute> helperRoute(const std::vector<std::string>& words) const;
};

} // namespace quillfen::cli
