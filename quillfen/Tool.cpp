#include "quillfen/Tool.hpp"

#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"
#include "platform/Posix.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillfen::tool {

namespace {

std::string& nameStorage() {
    static std::string name = "quillfen";
    return name;
}

} // namespace

void setProgramPath(std::string_view argv0) {
    std::string name = std::filesystem::path(argv0).filename().string();
    nameStorage() = name.empty() ? "quillfen" : name;
}

const std::string& programName() { return nameStorage(); }

void fail(std::string_view message) {
    std::fflush(stdout);
    std::string line = programName() + ": ";
    line += message;
    line += '\n';
    platform::writeAll(STDERR_FILENO, line);
    std::exit(1);
}

void usageError(const Words& path, const std::optional<std::string>& message) {
    cli::CommandNode root = cli::CommandTree::root();
    root.name = programName();
    fail(cli::CommandHelp::usageError(root, path, message, cli::CommandHelp::terminalWidth()));
}

std::optional<std::string> optionValue(std::string_view option, Words& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) {
            continue;
        }
        if (i + 1 >= args.size()) {
            fail(std::string(option) + " needs a value");
        }
        std::string value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return value;
    }
    return std::nullopt;
}

std::optional<bool> flagValue(std::string_view name, Words& args) {
    if (removeFlag("--" + std::string(name), args)) {
        return true;
    }
    if (removeFlag("--no-" + std::string(name), args)) {
        return false;
    }
    return std::nullopt;
}

bool removeFlag(std::string_view flag, Words& args) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == flag) {
            args.erase(it);
            return true;
        }
    }
    return false;
}

void writeToTerminal(std::string_view text) {
    platform::UniqueFd tty(::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!tty) {
        fail("this command needs a terminal");
    }
    platform::writeAll(tty.get(), text);
}

void printOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace quillfen::tool
