#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The installer's command-line parser and help renderer: definitions in, one parse
// result or a help/version/usage text out.
namespace quillfen::runtimes::cli {

enum class ValueHint { None, FilePath, DirPath, CommandWithArguments };
enum class ArgAction { Flag, Set, Append };
enum class ValueKind { Text, Path };

struct Suggestion {
    std::string name;
    std::string help;
    bool hidden = false;
};

struct ArgDef {
    std::string id;
    std::string longName; // empty with no short name: a positional
    char shortName = 0;
    ArgAction action = ArgAction::Set;
    std::string valueName;
    bool required = false;
    std::optional<std::string> default_value;
    ValueKind kind = ValueKind::Text;
    std::vector<Suggestion> suggestions;
    bool hidePossibleValues = false;
    ValueHint hint = ValueHint::None;
    std::string help;
    std::string longHelp;
    bool hidden = false;
    bool last = false;            // its values come only after "--"
    bool multipleValues = false; // one or more values per occurrence
    bool global = false;
    bool builtin = false; // added by the parser (help, version)

    bool positional() const { return longName.empty() && shortName == 0; }
    bool takesValue() const { return action != ArgAction::Flag; }
};

struct CommandDef {
    std::string name;
    std::string about;
    std::string longAbout;
    std::string afterHelp;
    bool hidden = false;
    bool subcommandRequired = false;
    bool argRequiredElseHelp = false;
    std::string version;
    std::string binName; // the program's name in usage lines (top level only)
    std::vector<ArgDef> args;
    std::vector<CommandDef> subcommands;
    bool builtin = false; // the parser's help subcommand

    CommandDef* find(const std::string& word);
    const CommandDef* find(const std::string& word) const;
};

// Adds what the parser adds by itself: -h/--help everywhere, -V/--version at the top,
// a help subcommand in every group, and global options copied down.
void complete(CommandDef& root);

struct Matches {
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> flags;
    std::string subcommand;
    std::unique_ptr<Matches> sub;

    bool flag(const std::string& id) const { return flags.contains(id); }
    std::optional<std::string> one(const std::string& id) const;
    std::vector<std::string> many(const std::string& id) const;
};

struct ParseResult {
    enum class Kind { Ok, Help, Version, Error };
    Kind kind = Kind::Ok;
    std::string text;      // help, version or error text
    // An error's parts: the message alone, the usage line and the command it belongs to
    // (the program's name and the command words), for callers that word it their own way.
    std::string message;
    std::string usageLine;
    std::string command;
    bool toStdout = false; // help and version requests go to stdout
    int status = 0;        // for the non-Ok kinds
    Matches matches;
};

// argv[0] is the program path; the root must be completed.
ParseResult parse(const CommandDef& root, const std::vector<std::string>& argv);

// Help of the command at `path` (names below the root) for tests and the help subcommand.
std::string renderHelp(const CommandDef& root, const std::vector<const CommandDef*>& path, bool longHelp,
                        const std::string& programName);

} // namespace quillfen::runtimes::cli
