/*
 * Takes the program from raw arguments to the run of one command. runMain settles the --disclaim
 * launcher first, then tries the quick reader, and builds and parses the full definition tree only
 * if that yields nothing. Either way the resulting Cli goes to runReported, which is handed a call
 * to dispatch, and dispatch picks the handler by the type the command variant holds.
 */
#include "runtimes/src/Entry.hpp"

#include <csignal>
#include <fmt/format.h>

#include "runtimes/src/Error.hpp"
#include "runtimes/src/InstallCommands.hpp"
#include "runtimes/src/CliSpec.hpp"
#include "runtimes/src/Store.hpp"
#include "runtimes/src/StoreCommands.hpp"
#include "platform/Utf8.hpp"
#include "runtimes/src/edit/EditCommands.hpp"
#include "runtimes/src/fonts/FontCommands.hpp"
#include "runtimes/src/xcode/Command.hpp"
#include "platform/Overloaded.hpp"

namespace quillfen::runtimes {

namespace {

// Each alternative needs its own lambda: a type added to FontCommand without one here does not
// compile.
void runFont(const FontCommand& command, const platform::UserPaths& paths, const platform::Clock& clock,
              ProgressReporter& reporter) {
    std::visit(platform::Overloaded{
                   [&](const font_cmd::List& c) { fonts::list(paths, clock, c.refresh, reporter); },
                   [&](const font_cmd::Install& c) { fonts::install(paths, clock, c.name, reporter); },
                   [&](const font_cmd::Installed&) { fonts::listInstalled(paths, reporter); },
                   [&](const font_cmd::Uninstall& c) { fonts::uninstall(paths, c.name, reporter); },
               },
               command);
}

} // namespace

void dispatch(const Command& command, const platform::UserPaths& paths, const platform::Clock& clock,
              ProgressReporter& reporter) {
    // Worked out before the command is looked at, so it also runs for commands that take no root,
    // such as jsonc and completion-spec.
    const auto root = store::root(paths);
    std::visit(platform::Overloaded{
                   [&](const command::Install& c) { commands::install(c, paths, clock, root, reporter); },
                   [&](const command::Uninstall& c) { commands::uninstall(c, paths, clock, root, reporter); },
                   [&](const command::List& c) { commands::list(c, paths, root, reporter); },
                   [&](const command::ListRemote& c) { commands::listRemote(c, paths, clock, reporter); },
                   [&](const command::Use& c) { commands::use(c, paths, root, reporter); },
                   [&](const command::Current& c) { commands::current(c, paths, root, reporter); },
                   [&](const command::Where& c) { commands::where(c, root, reporter); },
                   [&](const command::Exec& c) { commands::exec(c, paths, root, reporter); },
                   [&](const command::Relink& c) { commands::relink(c, paths, root, reporter); },
                   [&](const command::Paths&) { commands::paths(paths, root, reporter); },
                   [&](const command::Xcode& c) { xcode::runCommand(c.command, paths, root, reporter); },
                   [&](const command::CompletionSpec&) { spec::printCompletionSpec(); },
                   [&](const command::Font& c) { runFont(c.command, paths, clock, reporter); },
                   [&](const command::Jsonc& c) { edit::runJsonc(c.command, reporter); },
                   [&](const command::Toml& c) { edit::runToml(c.command, reporter); },
                   [&](const command::Index& c) {
                       // The inner variant has one alternative today; a second index command needs
                       // a handler of its own here.
                       std::visit([&](const index_cmd::Build& b) { commands::indexBuild(b, paths, clock); },
                                  c.command);
                   },
               },
               command);
}

namespace {

// A refused command line in the words and layout of the quillfen tool, which passed it
// on: "<program>: <message>", the usage line and where the help is.
std::string toolUsageError(const std::string& binName, const cli::ParseResult& parsed) {
    std::string message = parsed.message;
    constexpr std::string_view unexpected = "unexpected argument '";
    constexpr std::string_view unrecognized = "unrecognized subcommand '";
    // Both the prefix and the suffix must match before the word is cut out; a message of another
    // shape passes through unchanged.
    if (message.starts_with(unexpected) && message.ends_with("' found")) {
        // The 7 is the length of "' found". For "unexpected argument '--foo' found", 33 characters
        // less 21 and 7 leaves the 5 of "--foo", and the message becomes "unknown option: --foo".
        // A word without a dash gives "unexpected word: foo".
        const std::string word = message.substr(unexpected.size(), message.size() - unexpected.size() - 7);
        message = (word.starts_with("-") ? "unknown option: " : "unexpected word: ") + word;
    } else if (message.starts_with(unrecognized) && message.ends_with("'")) {
        // The final 1 drops the closing quote, so "unrecognized subcommand 'foo'" becomes "unknown
        // command: foo".
        message = "unknown command: " + message.substr(unrecognized.size(), message.size() - unrecognized.size() - 1);
    }
    // Keeps the first word only: "quillfen runtimes" gives "quillfen". Without a space, find
    // returns npos and the whole name is kept.
    const std::string program = binName.substr(0, binName.find(' '));
    // The pieces are escaped one by one, so control characters from the command line are escaped
    // while the line breaks added here stay real.
    return out::escapeControlChars(program + ": " + message) + "\nusage: " + out::escapeControlChars(parsed.usageLine) +
           "\nsee " + out::escapeControlChars(parsed.command) + " --help\n";
}

} // namespace

int runMain(int argc, char** argv, const platform::Clock& clock) {
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> args(argv, argv + argc);
    const platform::UserPaths paths = platform::UserPaths::current();
    // Tested before any parsing, so the launcher's arguments never reach the quick reader or the
    // definition tree.
    if (args.size() >= 2 && args[1] == "--disclaim") {
        return runDisclaim(args, paths.environment());
    }
    std::optional<Cli> quick = Cli::quick(args);
    if (!quick) {
        cli::CommandDef definition = buildCommand();
        // From here on, a set binName also means that the run is on behalf of the tool. An empty
        // or non-UTF-8 value is reset below, so the later tests need only ask whether it is set.
        auto binName = paths.variable("QUILLFEN_RUNTIMES_BIN_NAME");
        if (binName && !binName->empty() && platform::isValidUtf8(*binName)) {
            adjustForTool(definition, *binName);
        } else {
            binName.reset();
        }
        // Completion comes after the tool's changes, so it works on the adjusted tree, and parsing
        // comes after both.
        cli::complete(definition);
        cli::ParseResult parsed = cli::parse(definition, args);
        // Only errors get the tool's layout; other results that are not Ok keep the parser's own
        // text and stream below.
        if (binName && parsed.kind == cli::ParseResult::Kind::Error) {
            out::writeStderr(toolUsageError(*binName, parsed));
            return 1;
        }
        if (parsed.kind != cli::ParseResult::Kind::Ok) {
            if (parsed.toStdout) {
                out::writeStdout(parsed.text);
            } else {
                out::writeStderr(parsed.text);
            }
            // For the tool every refusal is an error like its own: status 1.
            return binName && parsed.status == 2 ? 1 : parsed.status;
        }
        // Reached only with an Ok parse, so the matches are there to read, and quick holds a value
        // on both paths.
        quick = Cli::fromMatches(parsed.matches);
    }
    const Cli& cli = *quick;
    // The command runs inside the callback so that an Error it throws reaches runReported, which
    // turns it into a message and an exit status.
    return runReported(cli, [&](ProgressReporter& reporter) { dispatch(cli.command, paths, clock, reporter); });
}

} // namespace quillfen::runtimes
