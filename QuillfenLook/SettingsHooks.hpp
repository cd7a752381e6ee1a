#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "QuillfenSettings/AppRequest.hpp"
#include "QuillfenSettings/SettingsCatalog.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::shell {
class ShellInstaller;
}

namespace quillfen::look {

// What a settings change does to the world outside its stores. Each process fills in
// its own; tests give counting fakes.
struct SettingsHooks {
    std::function<bool()> appRunning;
    // Throws SettingsChannelError.
    std::function<std::string(settings::AppRequest)> ask;
    std::function<void(const std::vector<std::string>&)> postChanged;
    // How many open shells were told.
    std::function<std::int64_t()> notifyShells;
    std::function<void(settings::NativeTerminal)> reloadNative;
    // Keeps only these imported popup icons.
    std::function<void(const std::set<std::string>&)> removeUnusedIcons;
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;

    // The command line's hooks: the shared settings channel, the hub-less broadcast into
    // every shell's pipe, the native terminals' reload and the standard streams.
    static SettingsHooks standard(const platform::UserPaths& paths);
    static std::int64_t standardNotifyShells(const platform::UserPaths& paths);
    static void standardReloadNative(settings::NativeTerminal terminal, const platform::UserPaths& paths);
    static void standardOut(const std::string& line);
    // "quillfen: ", the message and a newline in one write.
    static void standardErr(const std::string& message);

    // Tells everyone about a batch: the keys to the app, a reload to each changed native
    // terminal (in their fixed order) and, when asked, the open shells with a count line.
    void announce(const std::vector<std::string>& changed, const std::set<settings::NativeTerminal>& native, bool tellShells,
                  const shell::ShellInstaller& zsh) const;
};

} // namespace quillfen::look
