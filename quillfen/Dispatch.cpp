#include "quillfen/Dispatch.hpp"

#include "quillfen/Commands.hpp"
#include "quillfen/Help.hpp"
#include "quillfen/PassThrough.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quillfen::tool {

namespace {

bool isHelpFlag(const std::string& word) { return word == "-h" || word == "--help"; }

Words withoutHelpFlags(Words words) {
    words.erase(std::remove_if(words.begin(), words.end(), isHelpFlag), words.end());
    return words;
}

// A command whose subsystem this build does not have.
[[noreturn]] void notInThisBuild(const std::string& command) {
    fail(programName() + " " + command + " is not in this build");
}

// At most one word, "zsh" or "bash"; zsh when none.
Shell shellChoice(const Words& rest, const std::string& command) {
    if (rest.empty()) {
        return Shell::zsh;
    }
    if (rest.size() == 1 && rest[0] == "zsh") {
        return Shell::zsh;
    }
    if (rest.size() == 1 && rest[0] == "bash") {
        return Shell::bash;
    }
    usageError({command});
}

} // namespace

void runTool(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setProgramPath(argc > 0 && argv[0] ? argv[0] : "");
    Words args(argv + std::min(argc, 1), argv + argc);
    Words beforeDashDash(args.begin(), std::find(args.begin(), args.end(), "--"));

    if (args.empty()) {
        runHelp({}, args);
    }
    if (args[0] == "help") {
        runHelp(withoutHelpFlags(Words(args.begin() + 1, args.end())), std::nullopt);
    }
    if (std::any_of(beforeDashDash.begin(), beforeDashDash.end(), isHelpFlag)) {
        runHelp(withoutHelpFlags(beforeDashDash), args);
    }

    const std::string word = args[0];
    Words rest(args.begin() + 1, args.end());

    if (word == "install") {
        runInstall(shellChoice(rest, word));
    }
    if (word == "colors" || word == "theme" || word == "icons") {
        notInThisBuild(word);
    }
    if (word == "uninstall") {
        if (rest == Words{"--all"}) {
            notInThisBuild("uninstall --all");
        }
        runUninstall(shellChoice(rest, word));
    }
    if (word == "settings") {
        notInThisBuild(word);
    }
    if (word == "runtime" || word == "xcode") {
        if (word == "runtime" && !rest.empty() && rest[0] == "migrate") {
            notInThisBuild("runtime migrate");
        }
        Words words{word};
        words.insert(words.end(), rest.begin(), rest.end());
        auto route = runtimesRoute(words);
        execRuntimes(route.name, route.arguments);
    }
    if (word == "complete") {
        auto specs = optionValue("--specs", rest);
        if (rest.empty() || rest.size() > 2) {
            usageError({word});
        }
        runComplete(specs, rest[0], rest.size() > 1 ? rest[1] : std::string());
    }
    if (word == "preview") {
        optionValue("--specs", rest);
        removeFlag("--show-buffer", rest);
        if (!rest.empty()) {
            usageError({word}, "unknown option: " + rest[0]);
        }
        notInThisBuild(word);
    }
    if (word == "listen") {
        bool showBuffer = removeFlag("--show-buffer", rest);
        if (!rest.empty()) {
            usageError({word}, "unknown option: " + rest[0]);
        }
        runListen(showBuffer);
    }
    if (word == "hook") {
        if (rest.size() != 1 || (rest[0] != "zsh" && rest[0] != "bash")) {
            usageError({word});
        }
        runHook(rest[0] == "zsh" ? Shell::zsh : Shell::bash);
    }
    if (word == "dir") {
        runDir();
    }
    if (word == "replace") {
        if (rest.size() != 5) {
            usageError({word});
        }
        runReplace(rest);
    }
    if (word == "spec") {
        if (!rest.empty()) {
            usageError({word});
        }
        notInThisBuild(word);
    }
    usageError({}, "unknown command: " + word);
}

} // namespace quillfen::tool
