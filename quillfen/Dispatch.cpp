/*
 * Turns the argument list into one command run and its exit status. runTool registers the settings
 * sources, then dispatch lets helpRequest take the run over and otherwise looks the first word up
 * in commandTable. The small adapters in the table check and convert the remaining words before
 * they call the run functions, while some entries point straight at a run function that parses its
 * own words. Usage errors travel as ToolError up to runTool, which writes them to context.err.
 */
#include "quillfen/Dispatch.hpp"
#include "cli-commands/Escape.hpp"

#include "quillfen/Commands.hpp"
#include "quillfen/Help.hpp"
#include "quillfen/PassThrough.hpp"

#include "QuillfenLook/SettingsSources.hpp"

#include <algorithm>
#include <array>

namespace quillfen::tool {

namespace {

bool isHelpFlag(const std::string& word) { return word == "-h" || word == "--help"; }

Words withoutHelpFlags(Words words) {
    words.erase(std::remove_if(words.begin(), words.end(), isHelpFlag), words.end());
    return words;
}

// At most one word, "zsh" or "bash"; zsh when none.
Shell shellChoice(const Words& rest, const std::string& command) {
    if (rest.empty() || rest == Words{"zsh"}) {
        return Shell::zsh;
    }
    if (rest == Words{"bash"}) {
        return Shell::bash;
    }
    // A single plain word is taken as a shell name and gets a message that names it. A flag or
    // several words get the usage text alone.
    if (rest.size() == 1 && !rest[0].starts_with("-")) {
        throw ToolError::usage({command}, "unsupported shell: " + rest[0] + " (Quillfen sets up zsh and bash)");
    }
    throw ToolError::usage({command});
}

// Any word the command did not take is refused by name.
void refuseStrayWords(const Words& rest, const std::string& command) {
    if (!rest.empty()) {
        throw ToolError::usage({command}, "unknown option: " + rest[0]);
    }
}

int install(Words rest, const ToolContext& context) { return runInstall(shellChoice(rest, "install"), context); }

int uninstall(Words rest, const ToolContext& context) {
    // --all counts only as the sole word. "uninstall --all zsh" goes on to shellChoice, which
    // refuses two words with the usage error.
    if (rest == Words{"--all"}) {
        return runUninstallAll(context);
    }
    return runUninstall(shellChoice(rest, "uninstall"), context);
}

// The route is looked up from the whole command path, so the command word that dispatch removed is
// put back in front. There is no return after execRuntimes: control must not come back from it.
int passThrough(std::string_view word, Words rest, const ToolContext& context) {
    Words words{std::string(word)};
    words.insert(words.end(), rest.begin(), rest.end());
    auto route = runtimesRoute(words, context.programName);
    execRuntimes(route.name, route.arguments, context);
}

int runtime(Words rest, const ToolContext& context) {
    // migrate is the one runtime subcommand run in this process; it receives the words after it.
    // Anything else, a bare "runtime" included, is passed through.
    if (!rest.empty() && rest[0] == "migrate") {
        return runMigrate(Words(rest.begin() + 1, rest.end()), context);
    }
    return passThrough("runtime", std::move(rest), context);
}

int xcode(Words rest, const ToolContext& context) { return passThrough("xcode", std::move(rest), context); }

int complete(Words rest, const ToolContext& context) {
    // The option is read before the words are counted, because what remains must be the left text
    // and, optionally, the right text. One word means an empty right text; an empty left text must
    // still be passed as a word of its own.
    auto specs = optionValue("--specs", rest);
    if (rest.empty() || rest.size() > 2) {
        throw ToolError::usage({"complete"});
    }
    return runComplete(specs, rest[0], rest.size() > 1 ? rest[1] : std::string(), context);
}

int preview(Words rest, const ToolContext& context) {
    const auto specs = optionValue("--specs", rest);
    const auto showBuffer = removeFlag("--show-buffer", rest) ? ShowBuffer::text : ShowBuffer::byteCounts;
    // Must come after the known options have been taken, since whatever is left is refused here.
    refuseStrayWords(rest, "preview");
    return runPreview(specs, showBuffer, context);
}

int listen(Words rest, const ToolContext& context) {
    const auto showBuffer = removeFlag("--show-buffer", rest) ? ShowBuffer::text : ShowBuffer::byteCounts;
    refuseStrayWords(rest, "listen");
    return runListen(showBuffer, context);
}

int hook(Words rest, const ToolContext& context) {
    // Unlike install and uninstall, hook has no default shell: the word must be given. After this
    // check rest[0] exists and is one of the two names.
    if (rest != Words{"zsh"} && rest != Words{"bash"}) {
        throw ToolError::usage({"hook"});
    }
    return runHook(rest[0] == "zsh" ? Shell::zsh : Shell::bash, context);
}

int dir(Words, const ToolContext& context) { return runDir(context); }

int replace(Words rest, const ToolContext& context) {
    if (rest.size() != 5) {
        throw ToolError::usage({"replace"});
    }
    return runReplace(rest, context);
}

int spec(Words rest, const ToolContext& context) {
    if (!rest.empty()) {
        throw ToolError::usage({"spec"});
    }
    return runSpec(context);
}

// commands() exposes this same table, so an entry added here is both run and listed. "help" has no
// entry because helpRequest answers it before the lookup.
constexpr std::array commandTable{
    Command{"install", install},
    Command{"colors", runColors},
    Command{"theme", runTheme},
    Command{"icons", runIcons},
    Command{"uninstall", uninstall},
    Command{"settings", runSettings},
    Command{"runtime", runtime},
    Command{"xcode", xcode},
    Command{"complete", complete},
    Command{"preview", preview},
    Command{"listen", listen},
    Command{"hook", hook},
    Command{"dir", dir},
    Command{"replace", replace},
    Command{"spec", spec},
};

// Help flags before "--" and the help command take the run over; none when neither.
std::optional<int> helpRequest(const Words& arguments, const ToolContext& context) {
    if (arguments.empty()) {
        return runHelp({}, arguments, context);
    }
    if (arguments[0] == "help") {
        // Passing no argument list tells runHelp that help was asked for by command, which makes
        // it refuse words it cannot match.
        return runHelp(withoutHelpFlags(Words(arguments.begin() + 1, arguments.end())), std::nullopt, context);
    }
    // Words after "--" belong to something else and must not trigger help: "runtime x -- --help"
    // yields no help request, while "runtime x --help -- y" asks for help on "runtime x". The full
    // argument list goes along for commands that are passed through.
    Words beforeDashDash(arguments.begin(), std::find(arguments.begin(), arguments.end(), "--"));
    if (std::any_of(beforeDashDash.begin(), beforeDashDash.end(), isHelpFlag)) {
        return runHelp(withoutHelpFlags(beforeDashDash), arguments, context);
    }
    return std::nullopt;
}

int dispatch(const Words& arguments, const ToolContext& context) {
    // Has to run first: it answers the empty argument list, so arguments[0] exists below.
    if (auto status = helpRequest(arguments, context)) {
        return *status;
    }
    const std::string& word = arguments[0];
    for (const Command& command : commandTable) {
        if (command.name == word) {
            return command.run(Words(arguments.begin() + 1, arguments.end()), context);
        }
    }
    throw ToolError::usage({}, (word.starts_with("-") ? "unknown option: " : "unknown command: ") + word);
}

} // namespace

std::span<const Command> commands() { return commandTable; }

int runTool(const Words& arguments, const ToolContext& context) {
    // Help pages, usage lines and the settings command read the catalogue.
    look::SettingsSources::addAll(settings::SettingsCatalog::sources(), context.paths);
    try {
        // Only a ToolError becomes a message with status 1. Other exceptions leave runTool, as do
        // those from the registration above, which stands outside the try.
        return dispatch(arguments, context);
    } catch (const ToolError& error) {
        // Messages echo names from outside: file names, theme texts, typed words.
        context.err.write(context.programName + ": " + cli::messageForTerminal(error.text(context)) + "\n");
        return 1;
    }
}

} // namespace quillfen::tool
