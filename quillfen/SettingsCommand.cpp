/*
 * Runs the settings command and the full uninstall on top of the look library, with this tool's
 * context and hooks supplying their surroundings. Both report through the hooks and return 0 or 1
 * as the exit status.
 */
#include "quillfen/Commands.hpp"
#include "quillfen/PassThrough.hpp"
#include "quillfen/ToolSettingsHooks.hpp"

#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenLook/SettingsSession.hpp"
#include "QuillfenLook/UninstallAll.hpp"
#include "cli-commands/CommandHelp.hpp"
#include "cli-commands/CommandTree.hpp"
#include "platform/UserPaths.hpp"

#include <algorithm>

namespace quillfen::tool {

namespace {

std::string settingsUsage(const ToolContext& context) {
    cli::CommandNode root = cli::CommandTree::root();
    root.name = context.programName;
    return cli::CommandHelp::usageError(root, {"settings"}, std::nullopt, context.helpWidth);
}

} // namespace

int runSettings(Words words, const ToolContext& context) {
    look::SettingsSession session([&context] { return settingsUsage(context); }, settingsContext(context), settingsHooks(context));
    try {
        session.run(words);
    } catch (const std::exception& error) {
        // An error from the session's run ends here as a printed message and status 1, instead of
        // travelling on as an exception.
        session.hooks.err(look::errorMessage(error));
        return 1;
    }
    return 0;
}

int runUninstallAll(const ToolContext& context) {
    auto settingsContextValue = settingsContext(context);
    const auto hooks = settingsHooks(context);
    const auto terminalIcons = icons::TerminalIcons::system(context.paths);
    const auto steps = look::UninstallAll::runSteps(settingsContextValue, hooks, terminalIcons, [&](const auto& step) {
        hooks.out(step.line());
    });
    hooks.out("");
    // This list is printed even when a step failed; failures only change the status returned
    // below.
    for (const auto& line : look::UninstallAll::whatStays(context.paths)) {
        hooks.out(line);
    }
    // One failed step is enough for status 1; no steps at all gives 0.
    return std::any_of(steps.begin(), steps.end(), [](const auto& step) { return step.failed(); }) ? 1 : 0;
}

} // namespace quillfen::tool
