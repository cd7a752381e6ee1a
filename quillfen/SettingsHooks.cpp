/*
 * Carries a finished settings change outward: its lines are printed first, then the running app,
 * the native terminals and the open shells are told in turn. Each stage is skipped when the result
 * or the key list has nothing for it.
 */
#include "quillfen/SettingsHooks.hpp"

#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "platform/UserPaths.hpp"
#include "session-hub/ChannelDirectory.hpp"

namespace quillfen::tool {

namespace {

// How many open shells took the frame; 0 when the channel folder cannot be used.
std::int64_t notifyShells(const ToolContext& context) {
    // The change is already made by now, so a failed broadcast must not turn into an error for the
    // whole command.
    try {
        return hub::ChannelDirectory(context.paths).prepare().broadcast(protocol::AppMessage::themeChanged());
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

void printAndAnnounce(const settings::ActionResult& result, const std::vector<std::string>& keys,
                      const ToolContext& context) {
    for (const auto& line : result.lines) {
        context.out.write(line + "\n");
    }
    if (!keys.empty()) {
        settings::SettingsChannel::shared().postChanged(keys);
    }
    for (auto terminal : colors::nativeterminal::allCases()) {
        if (result.native.contains(terminal)) {
            colors::NativeColors(terminal, context.paths).reload(context.processes);
        }
    }
    if (!result.shells) {
        return;
    }
    // A missing zsh integration only adds a hint; the broadcast below still goes out.
    if (!shell::ShellInstaller::zsh(context.paths.environment()).isInstalled()) {
        context.out.write("the zsh integration is not installed yet: run `quillfen install`\n");
    }
    context.out.write("open shells asked to switch: " + std::to_string(notifyShells(context)) +
                      " (a tab opened before this version of Quillfen needs to be reopened)\n");
}

} // namespace quillfen::tool
