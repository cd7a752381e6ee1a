/*
 * Carries a settings change out to the app, the native terminals, the open shells and the standard
 * streams. standard binds each hook to a working implementation for one set of user paths, and
 * announce calls the hooks in a fixed order: keys to the app, then reloads, then shells. The shell
 * broadcast turns its own exceptions into a count of 0, while nothing here catches what the other
 * hooks throw.
 */
#include "QuillfenLook/SettingsHooks.hpp"

#include <chrono>
#include <unistd.h>

#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenLook/IconsSetup.hpp"
#include "QuillfenSettings/SettingsChannel.hpp"
#include "QuillfenUI/IconFiles.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "session-hub/ChannelDirectory.hpp"

namespace quillfen::look {

using settings::AppRequest;
using settings::NativeTerminal;
using settings::SettingsChannel;

namespace {

// write may take only part of the text, so the loop drops the bytes already written and goes on.
// An interrupted call is retried; another error, or a result of 0, silently gives up on the rest.
void writeAll(int fd, const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace

std::int64_t SettingsHooks::standardNotifyShells(const platform::UserPaths& paths) {
    try {
        // This may already broadcast once, when an icon file changed; the count returned comes
        // only from the broadcast below.
        IconsSetup::refreshIconTerminals(icons::TerminalIcons::system(paths));
    } catch (const std::exception&) {
        // The icon-terminals file stays as it was; the shells are still told.
    }
    try {
        return hub::ChannelDirectory(paths).prepare().broadcast(protocol::AppMessage::themeChanged());
    } catch (const std::exception&) {
        return 0;
    }
}

void SettingsHooks::standardReloadNative(NativeTerminal terminal, const platform::UserPaths& paths) {
    colors::NativeColors(terminal, paths).reload();
}

void SettingsHooks::standardOut(const std::string& line) { writeAll(STDOUT_FILENO, line + "\n"); }

void SettingsHooks::standardErr(const std::string& message) {
    writeAll(STDERR_FILENO, "quillfen: " + message + "\n");
}

SettingsHooks SettingsHooks::standard(const platform::UserPaths& paths) {
    // Each lambda holds its own copy of paths, so the hooks stay valid after the argument is gone.
    return SettingsHooks{
        .appRunning = [paths] { return SettingsChannel::shared(paths).appIsRunning(); },
        .ask = [paths](AppRequest request) { return SettingsChannel::shared(paths).ask(request, std::chrono::seconds(3)); },
        .postChanged = [paths](const std::vector<std::string>& keys) { SettingsChannel::shared(paths).postChanged(keys); },
        .notifyShells = [paths] { return standardNotifyShells(paths); },
        .reloadNative = [paths](NativeTerminal terminal) { standardReloadNative(terminal, paths); },
        .removeUnusedIcons =
            [paths](const std::set<std::string>& keep) { ui::removeUnusedIconFiles(ui::iconsFolder(paths), keep); },
        .out = standardOut,
        .err = standardErr,
    };
}

// Empty postChanged, reloadNative and notifyShells hooks are skipped, but out must be set whenever
// tellShells is true.
void SettingsHooks::announce(const std::vector<std::string>& changed, const std::set<NativeTerminal>& native,
                             bool tellShells, const shell::ShellInstaller& zsh) const {
    if (!changed.empty() && postChanged) {
        postChanged(changed);
    }
    // Walking allCases instead of the set is what gives the reloads their fixed order.
    for (auto terminal : colors::nativeterminal::allCases()) {
        if (native.contains(terminal) && reloadNative) {
            reloadNative(terminal);
        }
    }
    if (!tellShells) {
        return;
    }
    if (!zsh.isInstalled()) {
        out("the zsh integration is not installed yet: run `quillfen install`");
    }
    const std::int64_t count = notifyShells ? notifyShells() : 0;
    out("open shells asked to switch: " + std::to_string(count) +
        " (a tab opened before this version of Quillfen needs to be reopened)");
}

} // namespace quillfen::look
