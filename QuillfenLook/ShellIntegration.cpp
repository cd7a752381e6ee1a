/*
 * Refreshes the files derived from the user's look before handing over to the installer, and
 * separately stores a short name and remakes existing command links. The refresh steps run one
 * after another, each shielded, so an ordinary failure in one neither skips the next nor stops the
 * install.
 */
#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenSettings/StoreLock.hpp"

#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenPrompt/ThemeStore.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/TabTitleStore.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace quillfen::look::ShellIntegration {

using settings::AppDefaults;
using settings::Appearance;
using settings::lockStore;

namespace {

// A broken theme, colour selection or tab-title design must not keep the integration
// from being installed: its file stays as it was.
template <class Step>
void bestEffort(Step&& step) {
    // Catches only what derives from std::exception; anything else thrown still reaches the
    // caller.
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

shell::ShellInstaller::InstallResult install(const shell::ShellInstaller& installer,
                                             const std::optional<fs::path>& linking, const std::string& shortName,
                                             Appearance appearance, const platform::UserPaths& paths,
                                             shell::Date date) {
    bestEffort([&] {
        // Held until the lambda returns, so it covers the reapply and is gone before the colours
        // lock is taken.
        const auto lock = lockStore(paths, "theme");
        prompt::ThemeStore(paths).reapply();
    });
    bestEffort([&] {
        const auto lock = lockStore(paths, "colors");
        const colors::ColorStore store(paths);
        if (auto selection = store.readSelection()) {
            store.apply(*selection, appearance);
        }
    });
    bestEffort([&] { shell::TabTitleStore(paths).rebuild(); });
    return installer.install(linking, shortName, date);
}

bool linkShortName(const std::string& shortName, platform::Defaults defaults, const shell::ShellInstaller& installer,
                   const std::optional<fs::path>& executable) {
    AppDefaults(std::move(defaults)).setShortName(shortName);
    std::error_code ec;
    const fs::path link = installer.binFolder() / "quillfen";
    // symlink_status examines the link itself, so a link whose target is gone still counts, while
    // a missing path or a regular file does not.
    if (!fs::is_symlink(fs::symlink_status(link, ec))) {
        return false; // the user has no command links: none are made
    }
    // The order matters: read_symlink sets ec before it is tested.
    if (fs::read_symlink(link, ec).empty() || ec || !executable) {
        return false;
    }
    installer.linkCommands(*executable, shortName);
    return true;
}

} // namespace quillfen::look::ShellIntegration
