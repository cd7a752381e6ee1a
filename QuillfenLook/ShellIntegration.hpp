#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "QuillfenSettings/SettingsContext.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "platform/Desktop/Defaults.hpp"
#include "platform/UserPaths.hpp"

// Turning the zsh integration on, shared by the app and the tool: the files the script
// sources are brought up to date first, so a new shell starts with the user's look.
namespace quillfen::look::ShellIntegration {

// Compiles the selected prompt theme again, applies the colour selection for the
// appearance and rebuilds the tab title (each failure leaves that file as it was), then
// installs. linking: the tool to link into the bin folder, none leaves the links alone.
// date: the stamp of the start-up files' backups. Throws the installer's error.
shell::ShellInstaller::InstallResult install(const shell::ShellInstaller& installer,
                                             const std::optional<std::filesystem::path>& linking,
                                             const std::string& shortName, settings::Appearance appearance,
                                             const platform::UserPaths& paths, shell::Date date);

// Stores the short name whatever follows; makes the links again only when the user has
// the "quillfen" link and a tool is given. True when linked; throws the linking error.
bool linkShortName(const std::string& shortName, platform::Defaults defaults, const shell::ShellInstaller& installer,
                   const std::optional<std::filesystem::path>& executable);

} // namespace quillfen::look::ShellIntegration
