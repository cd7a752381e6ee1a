/*
 * Turns a tree of command definitions and the program's words into one parse result, and renders
 * help and usage text from the same tree. The tree must first go through complete, which adds the
 * built-in options and help subcommands that parsing relies on. parse then sets up a Parser whose
 * run handles one command level and calls itself for a subcommand, with each level filling its own
 * Matches and ending in finish, which checks what is missing and adds defaults. Errors and help
 * requests travel back up as ordinary return values, so the first one met ends the parse. Flags
 * marked global are the exception to the separate levels: they gather in one shared set that parse
 * merges into the top-level Matches.
 */
#include "runtimes/src/ArgParser.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "platform/Utf8.hpp"
#include "runtimes/toml/ShownText.hpp"

namespace quillfen::runtimes::cli {

// The pointer leads into the subcommands vector, so adding to or removing from that vector
// afterwards can leave it dangling. Parsing keeps such pointers in its path, which is why the tree
// must stay unchanged while a parse runs.
CommandDef* CommandDef::find(const std::string& word) {
    for (auto& sub : subcommands) {
        if (sub.name == word) {
            return &sub;
        }
    }
    return nullptr;
}

// Shares the search above; the cast is allowed because that overload changes nothing, and the
// result becomes const again on return.
const CommandDef* CommandDef::find(const std::string& word) const {
    return const_cast<CommandDef*>(this)->find(word);
}

// Gives the first value when there are several, so an Append argument has to be read with many to
// see the rest. An unknown id and an empty list both give none.
std::optional<std::string> Matches::one(const std::string& id) const {
    auto it = values.find(id);
    if (it == values.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second.front();
}

// Returns a copy in command-line order; an id without values gives an empty vector, not an error.
std::vector<std::string> Matches::many(const std::string& id) const {
    auto it = values.find(id);
    return it == values.end() ? std::vector<std::string>{} : it->second;
}

namespace {

// Works from the root down, handing each level the globals to copy. Only arguments of the root
// marked global are passed on; the same mark on a subcommand's own argument does not spread it
// further.
void completeCommand(CommandDef& cmd, const std::vector<ArgDef>& globals, bool top) {
    std::vector<ArgDef> inherited = globals;
    // The root already holds the originals, so copying here as well would list each global twice.
    if (!top) {
        for (const auto& g : globals) {
            cmd.args.push_back(g);
        }
    }
    for (const auto& arg : cmd.args) {
        if (arg.global && top) {
            inherited.push_back(arg);
        }
    }
    ArgDef help;
    help.id = "help";
    help.longName = "help";
    help.shortName = 'h';
    help.action = ArgAction::Flag;
    help.help = "Print help";
    help.builtin = true;
    cmd.args.push_back(help);
    if (top && !cmd.version.empty()) {
        ArgDef version;
        version.id = "version";
        version.longName = "version";
        version.shortName = 'V';
        version.action = ArgAction::Flag;
        version.help = "Print version";
        version.builtin = true;
        cmd.args.push_back(version);
    }
    // The subcommands are completed before the help command joins them, so help does not get a -h
    // option of its own. Appending it inside this loop would also invalidate the loop's iterators.
    for (auto& sub : cmd.subcommands) {
        completeCommand(sub, inherited, false);
    }
    if (!cmd.subcommands.empty()) {
        CommandDef helpCmd;
        helpCmd.name = "help";
        helpCmd.about = "Print this message or the help of the given subcommand(s)";
        helpCmd.builtin = true;
        // Describes the words for help output only. When parsing, run passes them to
        // helpSubcommand, which walks the tree itself and stores nothing under this id.
        ArgDef words;
        words.id = "subcommand";
        words.valueName = "COMMAND";
        words.action = ArgAction::Append;
        words.multipleValues = true;
        words.help = "Print help for the subcommand(s)";
        helpCmd.args.push_back(words);
        cmd.subcommands.push_back(std::move(helpCmd));
    }
}

// Builds the form shown in usage lines and help tables. A required positional TOOL that takes
// several values becomes "<TOOL>...", an optional single one "[TOOL]", and an option with a short
// name becomes "-o, --out <DIR>".
std::string argSpec(const ArgDef& arg) {
    if (arg.positional()) {
        std::string name = arg.valueName.empty() ? arg.id : arg.valueName;
        std::string s = arg.required ? "<" + name + ">" : "[" + name + "]";
        if (arg.action == ArgAction::Append || arg.multipleValues) {
            s += "...";
        }
        return s;
    }
    // Four spaces stand in for "-x, ", so long names line up whether or not an option has a short
    // one.
    std::string s = arg.shortName != 0 ? fmt::format("-{}, ", arg.shortName) : "    ";
    s += "--" + arg.longName;
    if (arg.takesValue()) {
        s += " <" + (arg.valueName.empty() ? arg.id : arg.valueName) + ">";
    }
    return s;
}

// How an argument is named in messages.
std::string argName(const ArgDef& arg) {
    if (arg.positional()) {
        return argSpec(arg);
    }
    std::string s = arg.longName.empty() ? fmt::format("-{}", arg.shortName) : "--" + arg.longName;
    if (arg.takesValue()) {
        s += " <" + (arg.valueName.empty() ? arg.id : arg.valueName) + ">";
    }
    return s;
}

// Decides whether -h and --help differ for this command. Hidden arguments do not count, because
// their long text would not be shown anyway.
bool hasLongHelp(const CommandDef& cmd) {
    if (!cmd.longAbout.empty()) {
        return true;
    }
    for (const auto& arg : cmd.args) {
        if (!arg.hidden && !arg.longHelp.empty()) {
            return true;
        }
    }
    return false;
}

std::string commandPath(const std::string& program, const std::vector<const CommandDef*>& path) {
    std::string s = program;
    for (const auto* c : path) {
        s += " " + c->name;
    }
    return s;
}

// Puts together the path, options, positionals and subcommand marker in that order, for example
// "tool run [OPTIONS] <NAME> [-- [ARGS]...]". Both error results and renderHelp use it.
std::string usage(const std::string& program, const std::vector<const CommandDef*>& path, const CommandDef& cmd) {
    std::string s = commandPath(program, path);
    // Built-in options are left out, so a command that has only -h and -V shows no [OPTIONS].
    bool options = std::any_of(cmd.args.begin(), cmd.args.end(),
                               [](const ArgDef& a) { return !a.positional() && !a.hidden && !a.builtin; });
    if (options) {
        s += " [OPTIONS]";
    }
    for (const auto& arg : cmd.args) {
        if (!arg.positional() || arg.hidden) {
            continue;
        }
        if (arg.last) {
            s += arg.required ? " -- " + argSpec(arg) : " [-- " + argSpec(arg) + "]";
        } else {
            s += " " + argSpec(arg);
        }
    }
    bool visibleSubs = std::any_of(cmd.subcommands.begin(), cmd.subcommands.end(),
                                   [](const CommandDef& c) { return !c.hidden; });
    if (visibleSubs) {
        s += cmd.subcommandRequired ? " <COMMAND>" : " [COMMAND]";
    }
    return s;
}

// Ends each line with a newline, the last one included, and leaves blank lines without trailing
// spaces. "a\n\nb" with a two-space indent gives "  a\n\n  b\n"; a text that already ends in a
// newline gains a blank line.
std::string indentLines(const std::string& text, const std::string& indent) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        out += line.empty() ? "" : indent + line;
        out += '\n';
        if (nl == std::string::npos) {
            break;
        }
        start = nl + 1;
    }
    return out;
}

// Keeps everything on one line, the default ahead of the possible values, as in "Archive type
// [default: zip] [possible values: zip, tar]". Without help text the brackets stand alone, with no
// leading space.
std::string argHelpShort(const ArgDef& arg) {
    std::string s = arg.help;
    std::vector<std::string> extras;
    if (arg.default_value) {
        extras.push_back(fmt::format("[default: {}]", *arg.default_value));
    }
    if (!arg.hidePossibleValues) {
        std::vector<std::string> names;
        for (const auto& sug : arg.suggestions) {
            if (!sug.hidden) {
                names.push_back(sug.name);
            }
        }
        if (!names.empty()) {
            extras.push_back(fmt::format("[possible values: {}]", fmt::join(names, ", ")));
        }
    }
    for (const auto& e : extras) {
        s += s.empty() ? e : " " + e;
    }
    return s;
}

// Falls back to the short help when there is no long one, then adds the default and the possible
// values as paragraphs of their own, with suggestion help included.
std::string argHelpLong(const ArgDef& arg) {
    std::string s = arg.longHelp.empty() ? arg.help : arg.longHelp;
    if (arg.default_value) {
        s += (s.empty() ? "" : "\n\n") + fmt::format("[default: {}]", *arg.default_value);
    }
    if (!arg.hidePossibleValues) {
        std::vector<const Suggestion*> shown;
        size_t width = 0;
        for (const auto& sug : arg.suggestions) {
            if (!sug.hidden) {
                shown.push_back(&sug);
                width = std::max(width, sug.name.size());
            }
        }
        if (!shown.empty()) {
            s += (s.empty() ? "" : "\n\n") + std::string("Possible values:");
            for (const auto* sug : shown) {
                s += "\n- " + sug->name;
                if (!sug->help.empty()) {
                    // Pads after the colon so the descriptions start in one column: with shown
                    // names of 3 and 6 characters, width is 6 and the gaps are 4 and 1 spaces. The
                    // width covers all names shown, so the unsigned subtraction cannot wrap.
                    s += ":" + std::string(width - sug->name.size() + 1, ' ') + sug->help;
                }
            }
        }
    }
    return s;
}

// Points from one help form to the other only where they differ; without long help, both options
// print the same text and the plain wording is used.
std::string builtinHelpText(const ArgDef& arg, bool longHelp, bool hasLong) {
    if (arg.id == "help" && hasLong) {
        return longHelp ? "Print help (see a summary with '-h')" : "Print help (see more with '--help')";
    }
    return arg.help;
}

std::string errorText(const std::string& message, const std::string& usageLine) {
    return fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", message, usageLine);
}

// Holds the state of one parse. The root and argv are references, so both must outlive it, and the
// positionals and path entries point into the same tree.
struct Parser {
    const CommandDef& root;
    std::string program;
    const std::vector<std::string>& argv;
    ParseResult result;
    // Shared by all levels of run, and must be set before run is called because setFlag writes
    // through it without a check.
    std::set<std::string>* globalFlags = nullptr;

    // Builds a usage error with status 2 for the command being parsed, not the root. The parts are
    // also kept separately, so a caller can word the message in its own way.
    ParseResult fail(const std::vector<const CommandDef*>& path, const CommandDef& cmd, const std::string& message) {
        ParseResult r;
        r.kind = ParseResult::Kind::Error;
        r.status = 2;
        r.message = message;
        r.usageLine = usage(program, path, cmd);
        r.command = commandPath(program, path);
        r.text = errorText(message, r.usageLine);
        return r;
    }

    // Serves both help that was asked for (stdout, status 0) and help shown because nothing was
    // given (not stdout, status 2); the caller picks which.
    ParseResult help(const std::vector<const CommandDef*>& path, bool longHelp, bool toStdout, int status) {
        ParseResult r;
        r.kind = ParseResult::Kind::Help;
        r.toStdout = toStdout;
        r.status = status;
        r.text = renderHelp(root, path, longHelp, program);
        return r;
    }

    // Checks one value against its parser; an error message or nothing.
    std::optional<std::string> badValue(const ArgDef& arg, const std::string& value) {
        // Paths may hold any bytes, since file names need not be UTF-8, but must not be empty.
        // Text is the reverse: it may be empty but must be valid UTF-8.
        if (arg.kind == ValueKind::Path) {
            if (value.empty()) {
                return fmt::format("a value is required for '{}' but none was supplied", argName(arg));
            }
            return std::nullopt;
        }
        if (!platform::isValidUtf8(value)) {
            return std::string("invalid UTF-8 was detected in one or more arguments");
        }
        return std::nullopt;
    }

    // Parses one command level, starting at argv[i]. The path names the commands below the root
    // down to cmd and is used for messages and help; m receives this level's values only.
    ParseResult run(std::vector<const CommandDef*> path, const CommandDef& cmd, size_t i, Matches& m) {
        // Kept so finish can tell whether this level was given any words at all.
        size_t first = i;
        size_t positionalIndex = 0;
        bool afterDashes = false;
        std::vector<const ArgDef*> positionals;
        for (const auto& arg : cmd.args) {
            if (arg.positional()) {
                positionals.push_back(&arg);
            }
        }
        // Returns a result only on failure. The value is checked before its list is created, so an
        // id appears in m.values only once it has a value, which finish relies on to find missing
        // arguments. A second value for a Set option is an error, while Append options and
        // positionals may collect several.
        auto store = [&](const ArgDef& arg, const std::string& value) -> std::optional<ParseResult> {
            if (auto bad = badValue(arg, value)) {
                return fail(path, cmd, *bad);
            }
            auto& list = m.values[arg.id];
            if (arg.action == ArgAction::Set && !list.empty() && !arg.positional()) {
                return fail(path, cmd,
                            fmt::format("the argument '{}' cannot be used multiple times", argName(arg)));
            }
            list.push_back(value);
            return std::nullopt;
        };
        auto findLong = [&](const std::string& name) -> const ArgDef* {
            for (const auto& arg : cmd.args) {
                if (!arg.positional() && arg.longName == name) {
                    return &arg;
                }
            }
            return nullptr;
        };
        auto findShort = [&](char c) -> const ArgDef* {
            for (const auto& arg : cmd.args) {
                if (arg.shortName == c) {
                    return &arg;
                }
            }
            return nullptr;
        };
        auto setFlag = [&](const ArgDef& arg) -> std::optional<ParseResult> {
            if (arg.id == "help") {
                return help(path, true, true, 0);
            }
            if (arg.id == "version") {
                ParseResult r;
                r.kind = ParseResult::Kind::Version;
                r.toStdout = true;
                r.text = fmt::format("{} {}\n", root.name, root.version);
                return r;
            }
            // A global flag may be given at any level, as in "tool -q run" or "tool run -q", so it
            // goes into the shared set and callers find it in the top-level Matches either way.
            // Repeating a flag has no further effect.
            if (arg.global) {
                globalFlags->insert(arg.id);
            } else {
                m.flags.insert(arg.id);
            }
            return std::nullopt;
        };

        while (i < argv.size()) {
            const std::string& word = argv[i];
            // Only the first "--" is a separator; a later one is an ordinary word and is stored as
            // a value.
            if (!afterDashes && word == "--") {
                afterDashes = true;
                ++i;
                continue;
            }
            if (!afterDashes && word.size() > 2 && word.starts_with("--")) {
                std::string name = word.substr(2);
                std::optional<std::string> inlineValue;
                // Splits at the first '=', so "--set=a=b" gives the name "set" and the value
                // "a=b". The value must be copied before resize cuts it off. "--set=" counts as
                // having a value, an empty one, which is not the same as having none.
                if (size_t eq = name.find('='); eq != std::string::npos) {
                    inlineValue = name.substr(eq + 1);
                    name.resize(eq);
                }
                const ArgDef* arg = findLong(name);
                if (arg == nullptr) {
                    return fail(path, cmd,
                                fmt::format("unexpected argument '{}' found", utf8::clip(platform::repairUtf8(word))));
                }
                if (!arg->takesValue()) {
                    if (inlineValue) {
                        return fail(path, cmd,
                                    fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                                utf8::clip(platform::repairUtf8(*inlineValue)), argName(*arg)));
                    }
                    if (arg->id == "help") {
                        return help(path, true, true, 0);
                    }
                    if (auto r = setFlag(*arg)) {
                        // Matches owns its subcommand through a unique_ptr, so a ParseResult
                        // cannot be copied and has to be moved out of the optional.
                        return std::move(*r);
                    }
                    ++i;
                    continue;
                }
                std::string value;
                if (inlineValue) {
                    value = *inlineValue;
                    ++i;
                } else if (i + 1 < argv.size()) {
                    // The next word is taken whatever it looks like, so "--out -x" stores "-x" and
                    // "--out --" stores "--" without ending the options.
                    value = argv[i + 1];
                    i += 2;
                } else {
                    return fail(path, cmd,
                                fmt::format("a value is required for '{}' but none was supplied", argName(*arg)));
                }
                if (auto r = store(*arg, value)) {
                    return std::move(*r);
                }
                continue;
            }
            // A lone "-" is too short for this branch and is treated as a plain word. Otherwise
            // each character is a short option until one takes a value: with a flag v and an
            // option o, "-vofile" sets v and stores "file" for o.
            if (!afterDashes && word.size() > 1 && word[0] == '-') {
                for (size_t k = 1; k < word.size(); ++k) {
                    const ArgDef* arg = findShort(word[k]);
                    if (arg == nullptr) {
                        return fail(path, cmd,
                                    fmt::format("unexpected argument '-{}' found", platform::repairUtf8(word.substr(k, 1))));
                    }
                    if (arg->id == "help") {
                        return help(path, false, true, 0);
                    }
                    if (!arg->takesValue()) {
                        if (auto r = setFlag(*arg)) {
                            return std::move(*r);
                        }
                        continue;
                    }
                    std::string value;
                    if (k + 1 < word.size()) {
                        value = word.substr(k + 1);
                        // One '=' is dropped, so "-o=file" and "-ofile" mean the same, and "-o==x"
                        // stores "=x".
                        if (value.starts_with('=')) {
                            value.erase(0, 1);
                        }
                    } else if (i + 1 < argv.size()) {
                        // Moves i onto the value; the ++i after the loop then steps past it. The
                        // reference word still names the option's own word.
                        value = argv[++i];
                    } else {
                        return fail(path, cmd,
                                    fmt::format("a value is required for '{}' but none was supplied", argName(*arg)));
                    }
                    if (auto r = store(*arg, value)) {
                        return std::move(*r);
                    }
                    // The value used up the rest of the word, so its characters must not be read
                    // as further options.
                    break;
                }
                ++i;
                continue;
            }
            // In a command with subcommands, a plain word before "--" must name one of them. Its
            // positionals, if it has any, can only be filled after "--".
            if (!afterDashes && !cmd.subcommands.empty() && positionalIndex == 0) {
                const CommandDef* sub = cmd.find(word);
                if (sub == nullptr) {
                    return fail(path, cmd, fmt::format("unrecognized subcommand '{}'", utf8::clip(platform::repairUtf8(word))));
                }
                if (sub->builtin) {
                    return helpSubcommand(path, cmd, i + 1);
                }
                m.subcommand = sub->name;
                m.sub = std::make_unique<Matches>();
                // The path is copied because this level still needs its own for the messages
                // finish may produce.
                auto next = path;
                next.push_back(sub);
                auto r = run(next, *sub, i + 1, *m.sub);
                if (r.kind != ParseResult::Kind::Ok) {
                    return r;
                }
                // The subcommand has read the remaining words, so only this level's checks are
                // left. They run after the subcommand's, so an error in the subcommand is reported
                // ahead of a required argument missing here.
                return finish(path, cmd, m, first, i);
            }
            if (afterDashes) {
                // With a positional marked last, all the remaining words go to it, even those that
                // look like options. Without one, they fill the ordinary positionals in order.
                auto lastArg = std::find_if(positionals.begin(), positionals.end(),
                                            [](const ArgDef* a) { return a->last; });
                if (lastArg != positionals.end()) {
                    for (; i < argv.size(); ++i) {
                        if (auto r = store(**lastArg, argv[i])) {
                            return std::move(*r);
                        }
                    }
                    break;
                }
            }
            // Skips positionals marked last, so words before "--" cannot fill them.
            while (positionalIndex < positionals.size() && positionals[positionalIndex]->last) {
                ++positionalIndex;
            }
            if (positionalIndex >= positionals.size()) {
                return fail(path, cmd, fmt::format("unexpected argument '{}' found", utf8::clip(platform::repairUtf8(word))));
            }
            const ArgDef& arg = *positionals[positionalIndex];
            if (auto r = store(arg, word)) {
                return std::move(*r);
            }
            // A positional that takes several values stays current and receives the plain words
            // that follow, so an ordinary positional defined after it is not reached.
            if (!(arg.action == ArgAction::Append || arg.multipleValues)) {
                ++positionalIndex;
            }
            ++i;
        }
        return finish(path, cmd, m, first, i);
    }

    // Closes one level once its words are read. The order matters: help for an empty group comes
    // before the complaint about a missing subcommand, and defaults are filled in last, so a
    // required argument that was not given is an error even if it has a default.
    ParseResult finish(const std::vector<const CommandDef*>& path, const CommandDef& cmd, Matches& m, size_t first,
                       size_t end) {
        if (!cmd.subcommands.empty() && m.subcommand.empty()) {
            if (cmd.argRequiredElseHelp && first == end) {
                return help(path, false, false, 2);
            }
            if (cmd.subcommandRequired) {
                std::vector<std::string> names;
                for (const auto& sub : cmd.subcommands) {
                    if (!sub.hidden) {
                        names.push_back(sub.name);
                    }
                }
                std::string message =
                    fmt::format("'{}' requires a subcommand but one was not provided\n  [subcommands: {}]",
                                commandPath(program, path), fmt::join(names, ", "));
                return fail(path, cmd, message);
            }
        }
        std::vector<std::string> missing;
        for (const auto& arg : cmd.args) {
            if (arg.required && !m.values.contains(arg.id)) {
                missing.push_back(argName(arg));
            }
        }
        if (!missing.empty()) {
            std::string message = "the following required arguments were not provided:";
            for (const auto& name : missing) {
                message += "\n  " + name;
            }
            return fail(path, cmd, message);
        }
        for (const auto& arg : cmd.args) {
            if (arg.default_value && !m.values.contains(arg.id)) {
                m.values[arg.id].push_back(*arg.default_value);
            }
        }
        ParseResult ok;
        ok.kind = ParseResult::Kind::Ok;
        return ok;
    }

    // Handles "tool help a b" by following the words from cmd downwards, and with no words shows
    // the help of cmd itself. It does not go through finish, so missing required arguments do not
    // get in the way. The help command is refused as a target, so "help help" is an error.
    ParseResult helpSubcommand(std::vector<const CommandDef*> path, const CommandDef& cmd, size_t i) {
        const CommandDef* current = &cmd;
        for (; i < argv.size(); ++i) {
            const CommandDef* sub = current->find(argv[i]);
            if (sub == nullptr || sub->builtin) {
                return fail(path, *current,
                            fmt::format("unrecognized subcommand '{}'", utf8::clip(platform::repairUtf8(argv[i]))));
            }
            path.push_back(sub);
            current = sub;
        }
        return help(path, true, true, 0);
    }
};

} // namespace

// Run this once per tree: a second call would add the built-in options and help subcommands again.
void complete(CommandDef& root) { completeCommand(root, {}, true); }

// An empty path means the root. The long layout is used only if it was asked for and the command
// has long text; otherwise --help falls back to the compact tables of -h.
std::string renderHelp(const CommandDef& root, const std::vector<const CommandDef*>& path, bool longHelp,
                        const std::string& programName) {
    const CommandDef& cmd = path.empty() ? root : *path.back();
    bool hasLong = hasLongHelp(cmd);
    bool useLong = longHelp && hasLong;
    std::string out;
    std::string about = useLong && !cmd.longAbout.empty() ? cmd.longAbout : cmd.about;
    if (!about.empty()) {
        out += about + "\n\n";
    }
    out += "Usage: " + usage(programName, path, cmd) + "\n";

    std::vector<const CommandDef*> subs;
    for (const auto& sub : cmd.subcommands) {
        if (!sub.hidden) {
            subs.push_back(&sub);
        }
    }
    if (!subs.empty()) {
        size_t width = 0;
        for (const auto* sub : subs) {
            width = std::max(width, sub->name.size());
        }
        out += "\nCommands:\n";
        for (const auto* sub : subs) {
            out += "  " + sub->name;
            if (!sub->about.empty()) {
                // Keeps two spaces after the longest name: if that has 7 characters, "run" is
                // followed by 7 - 3 + 2 = 6 spaces.
                out += std::string(width - sub->name.size() + 2, ' ') + sub->about;
            }
            out += "\n";
        }
    }

    std::vector<const ArgDef*> positionals;
    std::vector<const ArgDef*> options;
    for (const auto& arg : cmd.args) {
        if (arg.hidden) {
            continue;
        }
        (arg.positional() ? positionals : options).push_back(&arg);
    }
    // One width covers positionals and options together, so the help texts of both sections start
    // in the same column in the short layout.
    size_t width = 0;
    for (const auto* arg : positionals) {
        width = std::max(width, argSpec(*arg).size());
    }
    for (const auto* arg : options) {
        width = std::max(width, argSpec(*arg).size());
    }
    auto section = [&](const char* heading, const std::vector<const ArgDef*>& args) {
        if (args.empty()) {
            return;
        }
        out += std::string("\n") + heading + ":\n";
        bool firstArg = true;
        for (const auto* arg : args) {
            std::string spec = argSpec(*arg);
            // The long layout puts the text below each argument, indented by ten spaces, with a
            // blank line between arguments, so it does not need the column width.
            if (useLong) {
                if (!firstArg) {
                    out += "\n";
                }
                out += "  " + spec + "\n";
                std::string text = arg->builtin ? builtinHelpText(*arg, true, hasLong) : argHelpLong(*arg);
                if (!text.empty()) {
                    out += indentLines(text, std::string(10, ' '));
                }
            } else {
                std::string text = arg->builtin ? builtinHelpText(*arg, false, hasLong) : argHelpShort(*arg);
                out += "  " + spec;
                if (!text.empty()) {
                    out += std::string(width - spec.size() + 2, ' ') + text;
                }
                out += "\n";
            }
            firstArg = false;
        }
    };
    section("Arguments", positionals);
    section("Options", options);
    if (!cmd.afterHelp.empty()) {
        out += "\n" + cmd.afterHelp + "\n";
    }
    return out;
}

// Chooses the program name, runs the root level from argv[1] and joins the results. On anything
// but Ok the collected matches are dropped, so a caller must check kind before reading them.
ParseResult parse(const CommandDef& root, const std::vector<std::string>& argv) {
    std::string program = root.binName;
    if (program.empty()) {
        // Uses the last part of the path, so "/usr/bin/tool" shows as "tool". An empty argv falls
        // back to the root's name.
        program = argv.empty() ? root.name : argv[0];
        if (size_t slash = program.rfind('/'); slash != std::string::npos) {
            program = program.substr(slash + 1);
        }
        // argv[0] can hold any bytes, and this name ends up in usage lines and error text.
        program = platform::repairUtf8(program);
    }
    Parser parser{root, program, argv, {}, nullptr};
    ParseResult result;
    std::set<std::string> globals;
    parser.globalFlags = &globals;
    // Handled ahead of run because finish applies argRequiredElseHelp only to commands with
    // subcommands; here it also works for a root without them.
    if (argv.size() <= 1 && root.argRequiredElseHelp) {
        return parser.help({}, false, false, 2);
    }
    Matches matches;
    result = parser.run({}, root, 1, matches);
    if (result.kind != ParseResult::Kind::Ok) {
        return result;
    }
    result.matches = std::move(matches);
    // Merged after the move, since assigning matches would overwrite anything inserted earlier.
    for (const auto& g : globals) {
        result.matches.flags.insert(g);
    }
    return result;
}

} // namespace quillfen::runtimes::cli
