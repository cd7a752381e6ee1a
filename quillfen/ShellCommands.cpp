/*
 * Installs, removes or prints the shell integration for zsh or bash. Install and uninstall pick an
 * installer for the shell, let it do the work and then print a report, while the hook command
 * writes the script text itself to the output. Library exceptions from the main operation are
 * rethrown as ToolError. Install also warns when the short name is already taken.
 */
#include "quillfen/Commands.hpp"
#include "quillfen/PassThrough.hpp"

#include "QuillfenLook/ShellIntegration.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShellScript.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "platform/Clock.hpp"
#include "platform/UserPaths.hpp"

#include <chrono>
#include <variant>

namespace quillfen::tool {

namespace {

using InstallResult = shell::ShellInstaller::InstallResult;

// Every value other than Shell::zsh gets the bash installer, so a new shell would need its own
// case here.
shell::ShellInstaller installerFor(Shell which, const platform::UserPaths& paths) {
    return which == Shell::zsh ? shell::ShellInstaller::zsh(paths) : shell::ShellInstaller::bash(paths);
}

std::string installReport(const shell::ShellInstaller& installer, const InstallResult& result, Shell which) {
    // An unchanged install gets one line and none of the advice below, since there is nothing new
    // to load.
    if (result.kind == InstallResult::Kind::unchanged) {
        return "already installed (" + installer.rcFile.string() + ")\n";
    }
    std::string out = "installed: " + installer.scriptFile.string() + "\n";
    out += "sourced from the end of " + installer.rcFile.string();
    if (result.backup) {
        out += " (backup: " + result.backup->string() + ")";
    }
    out += "\n";
    if (installer.loginFile) {
        out += "and of " + installer.loginFile->string() + ", which login shells read instead\n";
    }
    if (which == Shell::bash) {
        out += "bash gets prompt themes and terminal colors; autocomplete needs zsh\n";
    }
    return out + "open a new terminal tab to load it\n";
}

// A short name that already means something in the user's zsh is worth a warning.
std::string shortNameWarning(const std::string& shortName, const shell::ShellInstaller& installer,
                             const platform::UserPaths& paths) {
    const auto verdict = shell::ShortName::check(shortName, installer.scriptFile.parent_path() / "bin", paths);
    const auto* taken = std::get_if<shell::ShortName::Taken>(&verdict);
    if (!taken) {
        return {};
    }
    std::string list;
    // The separator goes before every line but the first: two lines a and b give "a; b".
    for (size_t i = 0; i < taken->lines.size(); ++i) {
        list += (i ? "; " : "") + taken->lines[i];
    }
    return shortName + " is taken (" + list + "), so that one runs; pick another short name: " +
           "quillfen settings set terminals.short-name <name>, or Settings \u2192 Terminals\n";
}

} // namespace

int runInstall(Shell which, const ToolContext& context) {
    const shell::ShellInstaller installer = installerFor(which, context.paths);
    // A stored name that breaks the naming rules never becomes a link path.
    const std::string shortName = shell::ShortName::stored(settings::appUserDefaults());
    // Found before the installer runs, so a failure here stops the command with nothing installed;
    // its message goes out without the "install failed" prefix.
    const std::optional<std::filesystem::path> executable = ownExecutable();

    InstallResult result;
    try {
        result = look::ShellIntegration::install(installer, executable, shortName,
                                                     settings::SettingsContext::current(context.paths).appearance, context.paths,
                                                     context.clock.date());
    } catch (const std::exception& error) {
        throw ToolError::failure(std::string("install failed: ") + error.what());
    }
    context.out.write(installReport(installer, result, which));
    // Checked after the install and only as a warning: a taken name still ends in status 0.
    context.out.write(shortNameWarning(shortName, installer, context.paths));
    return 0;
}

int runUninstall(Shell which, const ToolContext& context) {
    const shell::ShellInstaller installer = installerFor(which, context.paths);
    shell::ShellInstaller::UninstallResult result;
    try {
        result = installer.uninstall(context.clock.date());
    } catch (const std::exception& error) {
        throw ToolError::failure(std::string("uninstall failed: ") + error.what());
    }
    const auto summary = result.summary(installer.shellFolder());
    // A summary can carry both output and a failure, so the output is written before the throw
    // below would skip it.
    context.out.write(summary.out);
    if (!summary.failure.empty()) {
        throw ToolError::failure("uninstall failed: " + summary.failure);
    }
    return 0;
}

int runHook(Shell which, const ToolContext& context) {
    std::string text;
    try {
        // The text is fetched whole before output starts, so a failure prints no partial script.
        text = shell::scriptText(which == Shell::zsh ? shell::ShellScript::zsh : shell::ShellScript::bash);
    } catch (const std::exception& error) {
        throw ToolError::failure(error.what());
    }
    context.out.write(text);
    return 0;
}

} // namespace quillfen::tool
