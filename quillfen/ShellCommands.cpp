#include "quillfen/Commands.hpp"
#include "quillfen/PassThrough.hpp"

#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/ShellScript.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "platform/UserPaths.hpp"

#include <chrono>
#include <cstdlib>
#include <variant>

namespace quillfen::tool {

namespace {

shell::ShellInstaller installerFor(Shell which, const platform::Environment& environment) {
    return which == Shell::zsh ? shell::ShellInstaller::zsh(environment) : shell::ShellInstaller::bash(environment);
}

} // namespace

void runInstall(Shell which) {
    const platform::Environment environment = platform::processEnvironment();
    const shell::ShellInstaller installer = installerFor(which, environment);
    // A stored name that breaks the naming rules never becomes a link path.
    const std::string shortName = shell::ShortName::stored(settings::appUserDefaults());
    const std::optional<std::filesystem::path> executable = ownExecutable();

    shell::ShellInstaller::InstallResult result;
    try {
        result = installer.install(executable, shortName, std::chrono::system_clock::now());
    } catch (const std::exception& error) {
        fail(std::string("install failed: ") + error.what());
    }

    std::string out;
    if (result.kind == shell::ShellInstaller::InstallResult::Kind::unchanged) {
        out += "already installed (" + installer.rcFile.string() + ")\n";
    } else {
        out += "installed: " + installer.scriptFile.string() + "\n";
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
        out += "open a new terminal tab to load it\n";
    }
    printOut(out);

    const auto verdict = shell::ShortName::check(shortName, installer.scriptFile.parent_path() / "bin", environment);
    if (const auto* taken = std::get_if<shell::ShortName::Taken>(&verdict)) {
        std::string list;
        for (size_t i = 0; i < taken->lines.size(); ++i) {
            list += (i ? "; " : "") + taken->lines[i];
        }
        printOut(shortName + " is taken (" + list + "), so that one runs; pick another short name: " +
                 "quillfen settings set terminals.short-name <name>, or Settings \u2192 Terminals\n");
    }
    std::exit(0);
}

void runUninstall(Shell which) {
    const shell::ShellInstaller installer = installerFor(which, platform::processEnvironment());
    bool removed = false;
    try {
        removed = installer.uninstall(std::chrono::system_clock::now());
    } catch (const std::exception& error) {
        fail(std::string("uninstall failed: ") + error.what());
    }
    printOut(removed ? "removed from " + installer.rcFile.string() + "; open a new tab\n" : "not installed\n");
    std::exit(0);
}

void runHook(Shell which) {
    std::string text;
    try {
        text = shell::scriptText(which == Shell::zsh ? shell::ShellScript::zsh : shell::ShellScript::bash);
    } catch (const std::exception& error) {
        fail(error.what());
    }
    printOut(text);
    std::exit(0);
}

} // namespace quillfen::tool
