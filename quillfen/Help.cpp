#include "quillfen/Help.hpp"

#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"
#include "quillfen/PassThrough.hpp"

#include <cstdlib>

namespace quillfen::tool {

void runHelp(const Words& words, const std::optional<Words>& arguments) {
    cli::CommandNode root = cli::CommandTree::root();
    root.name = programName();
    const int width = cli::CommandHelp::terminalWidth();

    if (auto route = root.helperRoute(words)) {
        if (words.size() == 1) {
            if (auto footer = cli::CommandHelp::externalFooter(root, words, width)) {
                std::fflush(stdout);
                auto executable = runtimesExecutable();
                auto environment = platform::processEnvironment();
                environment["QUILLFEN_RUNTIMES_BIN_NAME"] = route->name;
                Words childArguments = route->arguments;
                childArguments.push_back("--help");
                int status = runProcess(executable, childArguments, environment);
                printOut(*footer);
                std::exit(status);
            }
        }
        if (arguments) {
            if (auto whole = root.helperRoute(*arguments)) {
                execRuntimes(whole->name, whole->arguments);
            }
        }
        Words helpArguments{"help"};
        helpArguments.insert(helpArguments.end(), route->arguments.begin(), route->arguments.end());
        execRuntimes(route->name, helpArguments);
    }

    Words matched = root.resolve(words);
    if (!arguments && matched.size() < words.size()) {
        std::string named = programName();
        for (const auto& word : matched) {
            named += " " + word;
        }
        named += " " + words[matched.size()];
        usageError(matched, "unknown command: " + named);
    }
    printOut(cli::CommandHelp::helpText(root, matched, width));
    std::exit(0);
}

} // namespace quillfen::tool
