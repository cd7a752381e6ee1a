/*
 * Holds the helpers that commands share for reading their words, reporting failures and writing
 * text. The word helpers erase what they match from the caller's list, so later parsing sees only
 * what is left. Failures travel as ToolError, and their text is built only when asked for, since
 * it needs the context's program name and help width.
 */
#include "quillfen/Tool.hpp"

#include "QuillfenSettings/StoreLock.hpp"
#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Posix.hpp"
#include "platform/UserPaths.hpp"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillfen::tool {

void FdOutput::write(std::string_view text) { platform::writeAll(fd_, text); }

settings::StoreLock lockSettings(const ToolContext& context, std::string_view name) {
    return settings::lockStore(context.paths, name);
}

std::string programNameFrom(std::string_view argv0) {
    std::string name = std::filesystem::path(argv0).filename().string();
    return name.empty() ? "quillfen" : name;
}

std::string ToolError::text(const ToolContext& context) const {
    if (!usage_) {
        return message_;
    }
    // A local copy of the root takes the invoked name, so usage lines follow a renamed tool.
    cli::CommandNode root = cli::CommandTree::root();
    root.name = context.programName;
    const std::optional<std::string> message = usage_->hasMessage ? std::optional(message_) : std::nullopt;
    return cli::CommandHelp::usageError(root, usage_->path, message, context.helpWidth);
}

std::optional<std::string> optionValue(std::string_view option, Words& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) {
            continue;
        }
        if (i + 1 >= args.size()) {
            throw ToolError::failure(std::string(option) + " needs a value");
        }
        std::string value = args[i + 1];
        // Both words go: {a, --specs, --x, b} yields --x, even though it looks like an option, and
        // leaves {a, b}.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + 2));
        return value;
    }
    return std::nullopt;
}

std::optional<bool> flagValue(std::string_view name, Words& args) {
    if (removeFlag("--" + std::string(name), args)) {
        return true;
    }
    // Reached only when --name is absent; given both, the --no- word stays in args.
    if (removeFlag("--no-" + std::string(name), args)) {
        return false;
    }
    return std::nullopt;
}

bool removeFlag(std::string_view flag, Words& args) {
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == flag) {
            // Erasing invalidates the iterator, so the loop must end here; later duplicates stay.
            args.erase(it);
            return true;
        }
    }
    return false;
}

void writeToTerminal(std::string_view text) {
    platform::UniqueFd tty(::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (!tty) {
        throw ToolError::failure("this command needs a terminal");
    }
    platform::writeAll(tty.get(), text);
}

} // namespace quillfen::tool
