/*
 * Fits the settings code to one run of the tool by taking the standard context and hooks and
 * replacing the parts that depend on the run. The hooks capture the ToolContext by reference, so
 * they must not outlive it.
 */
#include "quillfen/ToolSettingsHooks.hpp"
#include "quillfen/PassThrough.hpp"

#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "cli-commands/Escape.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

#include <memory>

namespace quillfen::tool {

// The clock pointer uses shared_ptr's aliasing constructor with an empty owner, so no copy of it
// ever deletes the clock.
settings::SettingsContext settingsContext(const ToolContext& context) {
    auto result = settings::SettingsContext::current(context.paths);
    result.cli = ownExecutable();
    // Not owned: main's clock outlives every command.
    result.clock = std::shared_ptr<const platform::Clock>(std::shared_ptr<const void>(), &context.clock);
    return result;
}

look::SettingsHooks settingsHooks(const ToolContext& context) {
    auto hooks = look::SettingsHooks::standard(context.paths);
    hooks.reloadNative = [&context](settings::NativeTerminal terminal) {
        colors::NativeColors(terminal, context.paths).reload();
    };
    // Outside text (scheme ids, font names, typed values) made inert line by line.
    hooks.out = [&context](const std::string& line) {
        // The newline is added after escaping, so it stays a real line end.
        context.out.write(cli::escapingControlCharactersByLine(line) + "\n");
    };
    hooks.err = [&context](const std::string& message) {
        context.err.write(context.programName + ": " + cli::messageForTerminal(message) + "\n");
    };
    return hooks;
}

void printAndAnnounce(const settings::ActionResult& result, const std::vector<std::string>& keys,
                      const ToolContext& context) {
    const auto hooks = settingsHooks(context);
    for (const auto& line : result.lines) {
        hooks.out(line);
    }
    // Announcing comes last, so the change's own lines precede whatever the announcement prints.
    hooks.announce(keys, result.native, result.shells, shell::ShellInstaller::zsh(context.paths));
}

} // namespace quillfen::tool
