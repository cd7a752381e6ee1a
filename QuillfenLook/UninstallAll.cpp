/*
 * Undoes what Quillfen changed outside its own folders, one area at a time, and then lists what is
 * left. runSteps calls one helper per area in a fixed order; each answers with a Done, Failed or
 * Nothing outcome, which is stored under the step's name and passed to the report callback
 * straight away. Helpers turn the errors they catch into Failed values, so the later steps still
 * get their turn. whatStays only reads paths and backups, and belongs after runSteps because the
 * steps both create and tidy away backups.
 */
#include "QuillfenLook/UninstallAll.hpp"

#include <chrono>

#include <fmt/format.h>
#include <filesystem>
#include <system_error>

#include "QuillfenColors/ColorActions.hpp"
#include "QuillfenColors/ColorStore.hpp"
#include "QuillfenColors/NativeColors.hpp"
#include "QuillfenCompletion/UsageIndex.hpp"
#include "QuillfenIcons/TerminalIcons.hpp"
#include "QuillfenLook/AppTerminalSettings.hpp"
#include "QuillfenLook/IconsSetup.hpp"
#include "QuillfenLook/SettingsSession.hpp"
#include "QuillfenSettings/AppDefaults.hpp"
#include "QuillfenShellScripts/ConfigLibrary.hpp"
#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "platform/Bundle.hpp"
#include "platform/Desktop/AccessibilityBus.hpp"
#include "platform/Desktop/LoginItem.hpp"
#include "platform/UserPaths.hpp"
#include "quillfen_input/InputMethodInstall.hpp"
#include "platform/PathChecks.hpp"

namespace fs = std::filesystem;

namespace quillfen::look::UninstallAll {

using settings::AppDefaults;
using settings::NativeTerminal;
using settings::SettingsContext;

namespace {

// Runs a step's body and turns a std::exception into a Failed outcome with its message, so
// runSteps can go on to the next step. Anything thrown that does not derive from std::exception
// still passes through.
template <class F>
Step::Outcome guarded(F&& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return Step::Failed{error.what()};
    }
}

// Cleans the terminals' own configs first and clears the stored selection only if every one of
// them succeeded. The outcome is Done if a config changed or the selection still named a terminal,
// and Nothing if neither was the case.
Step::Outcome terminalColorsStep(const SettingsContext& context, const SettingsHooks& hooks) {
    return guarded([&]() -> Step::Outcome {
        const platform::UserPaths& paths = context.paths;
        std::set<NativeTerminal> remembered;
        std::vector<std::string> names;
        std::vector<std::string> failures;
        bool backedUp = false;
        for (auto terminal : colors::nativeterminal::allCases()) {
            // The try sits inside the loop so that one config that cannot be changed does not keep
            // the remaining terminals from being cleaned.
            try {
                if (const auto removal = colors::NativeColors(terminal, paths).remove()) {
                    remembered.insert(terminal);
                    names.emplace_back(colors::nativeterminal::rawValue(terminal));
                    // One backup among the terminals is enough for the note, and the note then
                    // follows the whole list of names.
                    backedUp = backedUp || removal.backup.has_value();
                }
            } catch (const std::exception& error) {
                failures.emplace_back(error.what());
            }
        }
        // Said only when a config was rewritten: one that held nothing else is deleted.
        const std::string backupNote = backedUp ? " (backed up first)" : "";
        if (!failures.empty()) {
            // The selection keeps naming the terminals whose block stayed.
            std::string line = fmt::format("{}", fmt::join(failures, "; "));
            if (!names.empty()) {
                line += "; taken out of the config of " + fmt::format("{}", fmt::join(names, ", ")) + backupNote;
            }
            // Announced on failure too, because the terminals in remembered have already changed.
            // The key list is empty since the stored selection was not touched.
            hooks.announce({}, remembered, false, shell::ShellInstaller::zsh(context.paths));
            return Step::Failed{line};
        }
        std::vector<std::string> keys;
        if (auto selection = colors::ColorStore(context.paths).readSelection(); selection && !selection->native.empty()) {
            auto next = *selection;
            next.native.clear();
            colors::applyColors(next, selection, context);
            // The keys come from the old selection, as next.native is already empty here. They are
            // collected after applyColors, so if that throws, guarded reports the failure and no
            // key is announced as changed.
            for (auto terminal : selection->native) {
                keys.push_back("colors.native." + std::string(colors::nativeterminal::rawValue(terminal)));
            }
        }
        hooks.announce(keys, remembered, false, shell::ShellInstaller::zsh(context.paths));
        if (!names.empty()) {
            return Step::Done{"taken out of the config of " + fmt::format("{}", fmt::join(names, ", ")) + backupNote};
        }
        // Covers a selection that named terminals whose configs held nothing to remove, for
        // example after the user deleted the blocks by hand: names is empty, but clearing the
        // stored choice still counts as done.
        if (!keys.empty()) {
            return Step::Done{"taken out of the config"};
        }
        return Step::Nothing{};
    });
}

// Puts back each terminal that the icons object lists as changed. Errors are collected per
// terminal, prefixed with its name, so one failure does not stop the others.
Step::Outcome terminalIconsStep(const icons::TerminalIcons& icons) {
    return guarded([&]() -> Step::Outcome {
        const auto terminals = icons.changedTerminals();
        if (terminals.empty()) {
            return Step::Nothing{};
        }
        std::vector<std::string> lines;
        std::vector<std::string> failures;
        for (const auto& terminal : terminals) {
            try {
                for (auto& line : icons.putBack(terminal)) {
                    lines.push_back(std::move(line));
                }
            } catch (const std::exception& error) {
                failures.push_back(terminal.name + ": " + error.what());
            }
        }
        // Runs before the failure check because some terminals may have been put back even when
        // others failed.
        IconsSetup::syncAfterChange(icons, false, false);
        if (!failures.empty()) {
            // Failures come first and the lines of the successful terminals follow, so a single
            // Failed message tells both what went wrong and what was done.
            failures.insert(failures.end(), lines.begin(), lines.end());
            return Step::Failed{fmt::format("{}", fmt::join(failures, "; "))};
        }
        return Step::Done{fmt::format("{}", fmt::join(lines, "; "))};
    });
}

// Shared by zsh and bash; the installer passed in decides which files are meant. What was there is
// noted first, then the uninstall runs, then the message is put together from the results, so it
// names only real changes.
Step::Outcome shellStep(const shell::ShellInstaller& installer, const platform::UserPaths& paths, shell::Date date) {
    return guarded([&]() -> Step::Outcome {
        using Outcome = shell::ShellInstaller::UninstallResult::StartupFile::Outcome;
        // This and hadScript have to be read before uninstall, which removes the very things they
        // look for. Read afterwards, the message would lose the --instant wording and the script.
        const bool instant = installer.hasInstantPrompt();
        const bool hadScript = platform::existsNoFollow(installer.scriptFile);
        const auto result = installer.uninstall(date);
        // One backup per file stays: the one from before Quillfen first changed it (and any
        // that holds something of the user's not kept elsewhere); whatStays names them.
        installer.tidyBackups();
        // Only what really changed is named.
        std::vector<std::string> removedFrom;
        std::vector<std::string> failures;
        // A file with any other outcome adds nothing to the message. An unreadable one is a
        // failure, because its block may still be in place.
        for (const auto& file : result.startupFiles) {
            if (file.outcome == Outcome::blockRemoved) {
                removedFrom.push_back(paths.abbreviated(file.path.string()));
            } else if (file.outcome == Outcome::unreadable) {
                failures.push_back(paths.abbreviated(file.path.string()) + " was not changed: " + file.reason);
            }
        }
        std::vector<std::string> done;
        // With one file and no instant prompt this reads "block taken out of ~/.bashrc (backed up
        // first)"; two files are joined with "and".
        if (!removedFrom.empty()) {
            done.push_back(std::string(instant ? "blocks (with the --instant one)" : "block") + " taken out of " +
                           fmt::format("{}", fmt::join(removedFrom, " and ")) + " (backed up first)");
        }
        if (hadScript) {
            // Reached when uninstall changed something although there was neither a script nor a
            // start-up block, which leaves only other files in the shell folder to name.
            done.emplace_back("script removed");
        } else if (result.changed && removedFrom.empty()) {
            done.push_back("the files left in " + paths.abbreviated(installer.shellFolder().string()) + " removed");
        }
        const std::string line = fmt::format("{}", fmt::join(done, ", "));
        // One unreadable file makes the whole step Failed, but what did get removed is still
        // appended after the failures.
        if (!failures.empty()) {
            return Step::Failed{fmt::format("{}", fmt::join(failures, "; ")) + (line.empty() ? "" : "; " + line)};
        }
        if (done.empty()) {
            return Step::Nothing{};
        }
        return Step::Done{line};
    });
}

// The links are passed in because runSteps listed them before the zsh step ran; by now they may be
// gone and their names could not be found out any more.
Step::Outcome pathLinksStep(const shell::ShellInstaller& zsh, const std::vector<fs::path>& links,
                            const platform::UserPaths& paths) {
    return guarded([&]() -> Step::Outcome {
        const bool removed = zsh.removeCommandLinks();
        // Nothing needs both to hold: no link removed by this call and none on the earlier list.
        // Links that already went with the zsh step are therefore still reported here.
        if (!removed && links.empty()) {
            return Step::Nothing{};
        }
        std::vector<std::string> names;
        for (const auto& link : links) {
            names.push_back(link.filename().string());
        }
        return Step::Done{fmt::format("{}", fmt::join(names, ", ")) + " removed from " +
                          paths.abbreviated((zsh.shellFolder() / "bin").string())};
    });
}

// Turns one setting off through its own action, quietly.
Step::Outcome settingOffStep(const SettingsContext& context, const SettingsHooks& hooks, const std::string& key,
                             std::string done) {
    // Works on a copy of the hooks whose output is dropped, so the action's own lines do not mix
    // with the step report. The other hooks stay as the caller set them.
    SettingsHooks quiet = hooks;
    quiet.out = [](const std::string&) {};
    SettingsSession session({}, context, quiet);
    try {
        session.run({"set", key, "off"});
    } catch (const std::exception& error) {
        return Step::Failed{errorMessage(error)};
    }
    return Step::Done{std::move(done)};
}

// Looks for a registration whatever the stored setting says, so runSteps can clean one up even
// when the setting already reads off.
bool inputMethodLinked(const platform::UserPaths& paths) { return input::InputMethodInstall::isLinked(paths); }

// The autostart entries of both flavours: left behind, they start a deleted program at
// every login. The running app is told, so its window shows the truth.
Step::Outcome loginItemStep(const SettingsContext& context, const SettingsHooks& hooks) {
    const platform::UserPaths& paths = context.paths;
    std::vector<std::string> removed;
    std::vector<std::string> failures;
    for (const std::string& id : settings::DefaultsKey::appIDs) {
        const platform::LoginItem item(paths, id);
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link whose target is gone is still found
        // and removed.
        if (!fs::exists(fs::symlink_status(item.file(), ec))) {
            continue;
        }
        if (fs::remove(item.file(), ec) && !ec) {
            removed.push_back(paths.abbreviated(item.file().string()));
        } else {
            failures.push_back(paths.abbreviated(item.file().string()) + ": " + ec.message());
        }
    }
    // Comes before the failure check: if one flavour's entry went and the other's did not, the app
    // must still hear about the first.
    if (!removed.empty()) {
        hooks.announce({"app.open-at-login"}, {}, false, shell::ShellInstaller::zsh(paths));
    }
    if (!failures.empty()) {
        return Step::Failed{fmt::format("{}", fmt::join(failures, "; "))};
    }
    if (removed.empty()) {
        return Step::Nothing{};
    }
    return Step::Done{"off, " + fmt::format("{}", fmt::join(removed, " and ")) + " removed"};
}

// Only a switch that Quillfen's Allow… turned on is turned off again.
Step::Outcome accessibilityStep(const platform::UserPaths& paths) {
    // notOurs leaves the switch and ends in Nothing below, which makes runSteps omit the step from
    // the output. noAnswer counts as a failure because Quillfen did turn the switch on and could
    // not turn it back.
    switch (platform::undoAllowAccessibility(paths)) {
    case platform::AccessibilityUndo::notOurs:
        break;
    case platform::AccessibilityUndo::turnedOff:
        return Step::Done{"turned off again in the desktop's settings (toolkit-accessibility), which Allow… had turned on"};
    case platform::AccessibilityUndo::noAnswer:
        return Step::Failed{"the desktop's accessibility bus did not answer; Allow… had turned accessibility on, so turn "
                            "it off in the desktop's settings (toolkit-accessibility) unless another program needs it"};
    }
    return Step::Nothing{};
}

// Deletes the learned ranking without exceptions: a missing file is Nothing, and other results are
// told through the error code.
Step::Outcome usageStep(const fs::path& file, const platform::UserPaths& paths) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) {
        return Step::Nothing{};
    }
    // remove answers false without an error when the file vanished after the check above. There is
    // no system message then, so the text names the path instead.
    if (!fs::remove(file, ec) || ec) {
        return Step::Failed{ec ? ec.message() : "could not delete " + paths.abbreviated(file.string())};
    }
    return Step::Done{"deleted " + paths.abbreviated(file.string())};
}

} // namespace

// Nothing is what remains when neither get_if matches. For example, Failed with "Permission
// denied" under "learned ranking" gives "learned ranking: failed: Permission denied".
std::string Step::line() const {
    if (const auto* done = std::get_if<Done>(&outcome)) {
        return name + ": " + done->text;
    }
    if (const auto* failure = std::get_if<Failed>(&outcome)) {
        return name + ": failed: " + failure->text;
    }
    return name + ": nothing to do";
}

// The order matters: links are listed before the zsh step can remove them, and the settings are
// turned off after the shell steps. The returned steps are in the order in which they were
// reported.
std::vector<Step> runSteps(const SettingsContext& context, const SettingsHooks& hooks, const icons::TerminalIcons& icons,
                           const Report& report) {
    const platform::UserPaths& paths = context.paths;
    const auto zsh = shell::ShellInstaller::zsh(paths);
    std::vector<fs::path> links;
    // A failure to list the links must not stop the uninstall. The list then stays empty and the
    // PATH step relies on removeCommandLinks alone.
    try {
        links = zsh.commandLinks();
    } catch (const std::exception&) {
    }
    std::vector<Step> steps;
    // The outcome is an argument, so the work is finished before add runs and reports it. An empty
    // report is allowed. The reference given to the callback holds only during the call, since the
    // next push_back may move the steps.
    auto add = [&](std::string name, Step::Outcome outcome) {
        steps.push_back(Step{std::move(name), std::move(outcome)});
        if (report) {
            report(steps.back());
        }
    };
    add("terminal colors", terminalColorsStep(context, hooks));
    add("terminal icons and fonts", terminalIconsStep(icons));
    // The clock is read once, so the backups of both shells are made with the same date.
    const auto date = context.clock->date();
    add("zsh", shellStep(zsh, paths, date));
    add("bash", shellStep(shell::ShellInstaller::bash(paths), paths, date));
    add("PATH links", pathLinksStep(zsh, links, paths));

    const AppDefaults defaults(context.defaults);
    // The off action would take the zsh block out by itself. Running it after the shell steps lets
    // the zsh line report that removal and leaves this step mainly the stored choice to change.
    add("terminals.integration",
        defaults.shellIntegrationEnabled()
            ? settingOffStep(context, hooks, "terminals.integration", "off, so Quillfen.app does not add the zsh block back")
            : Step::Nothing{});
    // Either sign is enough: a registration can remain while the setting is off, and the off
    // action removes it in that case too.
    add("terminals.zed-input",
        defaults.zedInputMethod() || inputMethodLinked(paths)
            ? settingOffStep(context, hooks, "terminals.zed-input",
                             "off, Zed's input method turned off and its registration removed from " +
                                 paths.abbreviated(AppTerminalSettings::inputMethodFolder(paths).string()))
            : Step::Nothing{});
    add("learned ranking", usageStep(completion::UsageIndex::defaultFile(paths), paths));
    // What the desktop keeps for Quillfen, reported only when there was something.
    auto addIfAny = [&](std::string name, Step::Outcome outcome) {
        if (!std::holds_alternative<Step::Nothing>(outcome)) {
            add(std::move(name), std::move(outcome));
        }
    };
    addIfAny("app.open-at-login", loginItemStep(context, hooks));
    addIfAny("app.accessibility", accessibilityStep(paths));
    return steps;
}

namespace {

// One backup for whatStays to print; what is the finished text shown after the path.
struct KeptBackup {
    fs::path copy;
    std::string what;
};

// The backups beside the files Quillfen edits: the start-up files and the terminals'
// own configs. The oldest of a file is the file from before Quillfen first changed it.
std::vector<KeptBackup> keptBackups(const platform::UserPaths& paths) {
    std::vector<fs::path> files{shell::ShellInstaller::zsh(paths).rcFile, shell::ShellInstaller::bash(paths).rcFile};
    // rcFile gives one file per shell, so bash's login files are added by name. A file without
    // backups adds no line.
    for (const char* login : {".bash_profile", ".bash_login", ".profile"}) {
        files.push_back(paths.home() / login);
    }
    for (auto terminal : colors::nativeterminal::allCases()) {
        files.push_back(colors::NativeColors(terminal, paths).configFile());
    }
    std::vector<KeptBackup> kept;
    for (const fs::path& file : files) {
        // Relies on backups() giving the oldest first. With three backups, index 0 is described as
        // the file from before Quillfen and the other two as later copies.
        const auto backups = shell::UserFile(file).backups();
        for (size_t i = 0; i < backups.size(); ++i) {
            kept.push_back({backups[i], i == 0 ? "your " + paths.abbreviated(file.string()) +
                                                     " from before Quillfen first changed it"
                                               : "a later copy of " + paths.abbreviated(file.string())});
        }
    }
    return kept;
}

} // namespace

std::vector<std::string> whatStays(const platform::UserPaths& paths) {
    const auto bundle = platform::Bundle::main();
    // In a running bundle the app folder is the one above its contents; without a bundle the path
    // under the home folder is assumed.
    const fs::path app = bundle ? bundle->contents().parent_path() : paths.home() / ".local/opt/Quillfen.app";
    std::vector<std::string> lines{
        "These stay (remove them by hand if you want them gone):",
        "  " + paths.abbreviated(paths.configDirectory().string()) + "  settings, themes, color schemes",
        "  " + paths.abbreviated(paths.dataDirectory().string()) + "  runtimes installed with Quillfen",
        "  " + paths.abbreviated((paths.directory("XDG_CACHE_HOME", ".cache") / "quillfen").string()) + "  downloads and caches",
        "  the Nerd Fonts Quillfen installed (quillfen icons remove <font>)",
    };
    // Reads the disk as it is now, so calling this before runSteps would miss the backups the
    // steps make and could list some that they tidy away.
    for (const auto& backup : keptBackups(paths)) {
        lines.push_back("  " + paths.abbreviated(backup.copy.string()) + "  " + backup.what);
    }
    // Quitting comes before deleting. The quoted $USER is left for the user's shell to fill in,
    // and -x limits pkill to processes with exactly that name.
    lines.push_back("Next: quit Quillfen (pkill -u \"$USER\" -x Quillfen) and delete " + paths.abbreviated(app.string()) +
                    ".");
    return lines;
}

} // namespace quillfen::look::UninstallAll
