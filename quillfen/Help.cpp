/*
 * Prints help for a command path, either from the tool's own command tree or by way of the
 * runtimes helper. runHelp asks the tree for a helper route first; with one, runtimesHelp picks
 * how the helper is called, otherwise the text is built here. Whether an argument list came along
 * separates a help flag from the help command and decides how unknown words are treated.
 */
#include "quillfen/Help.hpp"

#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"
#include "quillfen/PassThrough.hpp"

namespace quillfen::tool {

namespace {

// quillfen-runtimes prints its own help, then ours follows: the subcommands the tool
// itself defines below that command.
int helpWithFooter(const cli::HelperRoute& route, const std::string& footer, const ToolContext& context) {
    Words childArguments = route.arguments;
    childArguments.push_back("--help");
    // The helper is run as a child and waited for, not exec'd, since the footer has to be written
    // after its output. Its status becomes ours.
    const int status = runRuntimes(route.name, childArguments, context);
    context.out.write(footer);
    return status;
}

int runtimesHelp(const cli::CommandNode& root, const cli::HelperRoute& route, const Words& words,
                 const std::optional<Words>& arguments, const ToolContext& context) {
    if (words.size() == 1) {
        if (auto footer = cli::CommandHelp::externalFooter(root, words, context.helpWidth)) {
            return helpWithFooter(route, *footer, context);
        }
    }
    // For a help flag the helper gets the arguments as they were typed. Without them, the request
    // is rebuilt as "help" followed by the routed words.
    if (arguments) {
        if (auto whole = root.helperRoute(*arguments)) {
            execRuntimes(whole->name, whole->arguments, context);
        }
    }
    Words helpArguments{"help"};
    helpArguments.insert(helpArguments.end(), route.arguments.begin(), route.arguments.end());
    execRuntimes(route.name, helpArguments, context);
}

} // namespace

int runHelp(const Words& words, const std::optional<Words>& arguments, const ToolContext& context) {
    cli::CommandNode root = cli::CommandTree::root();
    root.name = context.programName;
    if (auto route = root.helperRoute(words)) {
        return runtimesHelp(root, *route, words, arguments, context);
    }
    Words matched = root.resolve(words);
    // With a help flag, unmatched words are let through and the closest matched command is shown.
    // The help command refuses them: for "theme bogus" with "theme" matched, the message names
    // "theme bogus".
    if (!arguments && matched.size() < words.size()) {
        // The command as typed after the program's name, which the line already starts with.
        std::string named;
        for (const auto& word : matched) {
            named += word + " ";
        }
        named += words[matched.size()];
        throw ToolError::usage(matched, "unknown command: " + named);
    }
    context.out.write(cli::CommandHelp::helpText(root, matched, context.helpWidth));
    return 0;
}

} // namespace quillfen::tool
