// quillfen runtime migrate: takes over the versions other version managers installed,
// through quillfen-runtimes, and turns those managers off (or back on with --undo).
#include <algorithm>
#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenMigration/RuntimeMigration.hpp"
#include "QuillfenMigration/Trash.hpp"
#include "QuillfenMigration/VersionRules.hpp"
#include "platform/Clock.hpp"
#include "platform/Subprocess.hpp"
#include "platform/SystemError.hpp"
#include "platform/Desktop/Text.hpp"
#include "quillfen/Commands.hpp"
#include "quillfen/PassThrough.hpp"
#include "platform/Strings.hpp"

namespace fs = std::filesystem;

namespace quillfen::tool {

namespace {

using migration::GlobalMove;
using migration::LegacyInstall;
using migration::LegacyManager;
using migration::LegacyVersion;
using migration::ManagerSet;
using migration::RcEdit;
using migration::RuntimeMigration;
namespace Legacy = migration::Legacy;
namespace GlobalPackages = migration::GlobalPackages;

std::string escaped(std::string_view text) { return platform::escapeControl(text); }

std::vector<std::string> pathTexts(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        out.push_back(p.string());
    }
    return out;
}

// An empty `requested` stands for all managers found, not for none.
struct Options {
    bool dryRun = false;
    bool undo = false;
    bool remove = false;
    ManagerSet requested;
};

// The flags are taken out first, since each word left over is read as a manager name. A mistyped
// flag therefore ends up in the unknown manager error, which lists the valid names.
Options parseOptions(Words words) {
    Options options;
    options.dryRun = removeFlag("--dry-run", words);
    options.undo = removeFlag("--undo", words);
    options.remove = removeFlag("--remove", words);
    for (const auto& word : words) {
        auto manager = Legacy::fromRawValue(word);
        if (!manager) {
            std::vector<std::string> names;
            for (LegacyManager m : Legacy::allCases()) {
                names.emplace_back(Legacy::rawValue(m));
            }
            throw ToolError::usage({"runtime", "migrate"},
                                   "unknown manager " + word + " (one of: " + platform::joined(names, " ") + ")");
        }
        options.requested.insert(*manager);
    }
    // --dry-run is still accepted together with --undo and shows which lines would come back.
    if (options.undo && (options.remove || !options.requested.empty())) {
        throw ToolError::usage({"runtime", "migrate"}, "--undo turns every line back on; it takes no manager and no --remove");
    }
    return options;
}

// One run of the command, used once: the steps pass their results on through the fields, so their
// order in run matters. Detected installs are narrowed to selected_, those whose defaults could be
// taken over become migrated_, and decide splits these into keptOn_ and toRemove_. Shell files are
// edited only in the last step before close, or in undo.
class Migrate {
public:
    // The context is held by reference and must outlive the object; runMigrate uses the object
    // within a single call.
    Migrate(Options options, const ToolContext& context)
        : options_(std::move(options)), context_(context),
          migration_(context.paths, "/Applications", "/var/db/xcode_select_link"),
          homebrew_(migration::Homebrew::find(migration::Homebrew::standardPrefixes(), context.processes)) {}

    int run() {
        // Detection comes before the undo branch because undo also needs to know which managers
        // are still installed.
        auto installs = migration_.legacyInstalls(homebrew());
        if (options_.undo) {
            return undo(installs);
        }
        for (auto& install : installs) {
            // The chosen installs are moved out, so `installs` must not be read after this loop.
            if (options_.requested.empty() || options_.requested.contains(install.manager)) {
                selected_.push_back(std::move(install));
            }
        }
        if (selected_.empty()) {
            return nothingSelected();
        }
        // The plan is printed in a real run too, before anything is installed.
        printPlan();
        if (options_.dryRun) {
            return 0;
        }
        // Looked up after the dry run has returned, so showing the plan does not depend on finding
        // the executable.
        runtimes_ = runtimesExecutable(context_.paths);
        installVersions();
        // Stops before any shell line is edited. Versions that did install stay installed; only
        // the managers are left as they were.
        if (migrated_.empty()) {
            throw ToolError::failure("nothing migrated; the shell files are unchanged");
        }
        // moveGlobals fills moves_, decide reads it to choose between keeping and removing, and
        // turnOffAndRemove acts on that choice. Turning lines off comes last, so an error thrown
        // in an earlier step leaves the old managers active.
        moveGlobals();
        decide();
        turnOffAndRemove();
        return close();
    }

private:
    // Null when no Homebrew was found. The pointer refers to this object's own field.
    const migration::Homebrew* homebrew() const { return homebrew_ ? &*homebrew_ : nullptr; }
    void say(const std::string& line) { context_.out.write(line + "\n"); }
    shell::Date now() const { return context_.clock.date(); }

    // Runs a pass over the shell files and turns unexpected exceptions into a ToolError with a
    // common prefix. The ToolError handler has to stand first, so that an error already worded for
    // the user passes through unchanged.
    template <typename Pass>
    std::vector<RcEdit> guarded(Pass pass) {
        try {
            return pass();
        } catch (const ToolError&) {
            throw;
        } catch (const std::exception& error) {
            throw ToolError::failure(std::string("migrate failed: ") + error.what());
        }
    }

    // Reports one shell file in up to three parts: why it was not read, which lines changed, and
    // which were left alone. The verb carries the tense, so the plan says "would turn off" where
    // the real run says "turned off".
    void printRcEdit(const RcEdit& edit, std::string_view verb) {
        if (edit.notRead) {
            say(edit.file.string() + ": not read (" + *edit.notRead + "), so none of its lines are turned off; edit "
                                     "it by hand if needed");
        }
        if (!edit.changed.empty()) {
            std::string head = edit.file.string() + ": " + std::string(verb) + " " + std::to_string(edit.changed.size()) + " line(s)";
            if (edit.backup) {
                head += " (backup: " + edit.backup->string() + ")";
            }
            say(head);
            for (const auto& line : edit.changed) {
                say("  " + std::to_string(line.number) + ": " + line.text);
            }
        }
        if (!edit.kept.empty()) {
            say(edit.file.string() + ": lines left as they are (not safe to turn off alone; edit by hand if needed):");
            for (const auto& line : edit.kept) {
                say("  " + std::to_string(line.number) + ": " + line.text);
            }
        }
    }

    // Collects the managers still installed and turns on the lines that belong to them. Lines of a
    // manager that is gone stay off, since loading it would have nothing to load.
    int undo(const std::vector<LegacyInstall>& installs) {
        ManagerSet managers;
        for (const auto& install : installs) {
            managers.insert(install.manager);
        }
        auto edits = guarded([&] { return migration_.turnOnShellLines(managers, options_.dryRun, now()); });
        // Files without a changed line are dropped, so an empty list below means that no line came
        // back on in any file.
        std::erase_if(edits, [](const RcEdit& e) { return e.changed.empty(); });
        if (edits.empty()) {
            say("nothing to undo: no line starts with \"" + std::string(RuntimeMigration::offMarker) +
                "\" for a manager still installed");
            return 0;
        }
        for (const auto& edit : edits) {
            printRcEdit(edit, options_.dryRun ? "would turn back on" : "turned back on");
        }
        if (!options_.dryRun) {
            say("open a new terminal tab to load the managers again; lines of managers that are gone stay off; the "
                "versions quillfen-runtimes installed stay");
        }
        return 0;
    }

    // Finding nothing is not an error: the exit status is 0 whether or not managers were named.
    int nothingSelected() {
        if (options_.requested.empty()) {
            say("no other version manager found; nothing to migrate");
        } else {
            std::vector<std::string> names;
            for (LegacyManager m : options_.requested) {
                names.emplace_back(Legacy::rawValue(m));
            }
            // Sorted so that the message does not depend on the iteration order of the set.
            std::sort(names.begin(), names.end());
            say("no " + platform::joined(names, ", ") + " found; nothing to migrate");
        }
        return 0;
    }

    // Prints what was found for one manager without changing anything. Versions are grouped in the
    // order of Legacy::tools, and a tool without versions gets no line.
    void printMigrationPlan(const LegacyInstall& install) {
        say(std::string(Legacy::displayName(install.manager)) + " (" + std::string(Legacy::rawValue(install.manager)) + "):");
        if (install.versions.empty()) {
            say("  no versions");
        }
        for (const auto& tool : Legacy::tools(install.manager)) {
            std::vector<std::string> items;
            std::vector<const LegacyVersion*> noted;
            for (const auto& v : install.versions) {
                if (v.tool != tool) {
                    continue;
                }
                std::string item = v.name;
                // The arrow appears only when the version asked of quillfen-runtimes differs from
                // the old manager's name for it: name v20.1.0 with request 20.1.0, if it is the
                // default, prints as "v20.1.0 → 20.1.0 (default)".
                if (v.request != v.name) {
                    item += " \u2192 " + v.request;
                }
                if (v.isDefault) {
                    item += " (default)";
                }
                items.push_back(escaped(item));
                if (v.note) {
                    // Notes wait until the tool's versions are printed on their one line, then
                    // follow below it. The pointers stay valid because install.versions does not
                    // change here.
                    noted.push_back(&v);
                }
            }
            if (items.empty()) {
                continue;
            }
            say("  " + tool + ": " + platform::joined(items, ", "));
            for (const auto* v : noted) {
                say("    " + escaped(v->name + ": " + *v->note));
            }
        }
        for (const auto& foreign : install.foreign) {
            say("  not moved, goes with it: " + escaped(foreign.name + " " + platform::joined(foreign.versions, ", ")));
        }
        for (const auto& g : install.globals) {
            say("  global packages of " + g.tool + " " + escaped(g.name) + " (into Quillfen's " + g.tool + " " +
                escaped(g.request) + "):");
            for (const auto& p : g.packages) {
                std::string item = p.name + " " + p.version;
                if (!p.commands.empty()) {
                    item += " \u2014 " + platform::joined(p.commands, ", ");
                }
                say("    " + escaped(item));
            }
            // The line shows the command with its exec arguments. It is left out when
            // installCommand gives none for these packages.
            if (auto command = GlobalPackages::installCommand(g.tool, g.packages)) {
                say("    reinstall: quillfen runtime " +
                    escaped(platform::joined(GlobalPackages::execArguments(g.tool, g.request, *command), " ")));
            }
            for (const auto& name : g.skipped) {
                say("    not moved: " + escaped(name));
            }
        }
        if (Legacy::isInstaller(install.manager)) {
            say("  its shell lines stay on: its bin folder holds the commands installed with it");
        }
        if (std::string folders = platform::joined(pathTexts(install.folders), ", "); !folders.empty()) {
            // The same folders are listed either way; the wording tells whether --remove would
            // take them or leave them.
            say(std::string("  ") + (options_.remove ? "to the Trash once everything moved: " : "folders (stay): ") + folders);
        }
        if (!install.unremovable.empty()) {
            say("  cannot be moved (folder not writable), stays: " + platform::joined(pathTexts(install.unremovable), ", "));
        }
        if (!install.homebrewFormulae.empty()) {
            say(std::string("  ") + (options_.remove ? "brew uninstall: " : "installed with Homebrew (stays): ") +
                platform::joined(install.homebrewFormulae, " "));
        }
        if (!install.homebrewCasks.empty()) {
            say(std::string("  ") + (options_.remove ? "brew uninstall --cask: " : "cask installed with Homebrew (stays): ") +
                platform::joined(install.homebrewCasks, " "));
        }
    }

    ManagerSet managersOf(const std::vector<LegacyInstall>& installs) {
        ManagerSet out;
        for (const auto& i : installs) {
            out.insert(i.manager);
        }
        return out;
    }

    // Describes each selected manager, then previews the shell lines that would be turned off. The
    // preview covers all selected managers, while the real run turns off lines only for those that
    // reach migrated_, hence the remark about defaults in the heading.
    void printPlan() {
        for (const auto& install : selected_) {
            printMigrationPlan(install);
        }
        std::string line = "plan: install these versions with quillfen-runtimes, make the defaults its global ones, "
                           "reinstall the global packages into them, then turn off these lines";
        if (options_.remove) {
            line += ", uninstall the formulae and move the folders to the Trash (only for a manager whose versions all "
                    "installed and whose global packages all moved)";
        }
        say(line + " (a manager stays on if its default does not install):");
        // The `true` asks for a dry run: the edits are worked out and returned but not written.
        auto edits = guarded([&] { return migration_.turnOffShellLines(managersOf(selected_), true, now()); });
        bool anyChanged = false;
        for (const auto& edit : edits) {
            printRcEdit(edit, "would turn off");
            anyChanged = anyChanged || !edit.changed.empty();
        }
        // Tests for changed lines, not for an empty list, because an edit can hold nothing but
        // kept lines.
        if (!anyChanged) {
            say("(no line to turn off)");
        }
    }

    // Runs quillfen-runtimes, showing the command first; its exit status.
    int runRuntimes(const Words& arguments, bool forPackages) {
        say("$ " + context_.programName + " runtime " + platform::joined(arguments, " "));
        platform::Environment environment = forPackages ? GlobalPackages::installEnvironment(context_.paths.environment())
                                                        : context_.paths.environment();
        environment["QUILLFEN_RUNTIMES_BIN_NAME"] = context_.programName + " runtime";
        platform::SubprocessOptions options;
        options.argv = {runtimes_.string()};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        options.environment = platform::environmentEntries(environment);
        // The package variant also starts from installEnvironment instead of the user's plain
        // environment, for the same reason.
        if (forPackages) {
            // The old manager's or a project's folders must not steer the package installer.
            options.workingDirectory = context_.paths.temporaryDirectory();
        }
        platform::SubprocessResult result;
        try {
            result = context_.processes.run(options);
        } catch (const platform::SystemError& error) {
            // A process that cannot be started ends the whole migration, while one that runs and
            // fails is reported through the returned status, and the callers carry on from there.
            throw ToolError::failure("cannot run " + runtimes_.string() + ": " + error.what());
        }
        // The output is shown after the process has ended, standard output first and then standard
        // error, so the two are not interleaved as they were produced.
        context_.out.write(result.stdoutData);
        context_.err.write(result.stderrData);
        // A process ended by a signal gets the shell's usual status: signal 15 gives 143. The
        // result is then never 0, so callers treat it as a failure.
        return result.exitCode ? *result.exitCode : 128 + result.termSignal.value_or(0);
    }

    // Tries each version of each selected manager and goes on after a failure. A manager enters
    // migrated_ when defaultsHold accepts it, and also complete_ when none of its versions failed.
    // So one missing old version does not block the migration, but it does count against removing
    // the manager.
    void installVersions() {
        for (auto& install : selected_) {
            // Points into install.versions. defaultsHold compares these addresses, so the vector
            // must not be copied or resized in between.
            std::vector<const LegacyVersion*> failed;
            for (const auto& v : install.versions) {
                // A request is a version, never an option of the installer.
                if (v.request.starts_with("-") || v.tool.starts_with("-")) {
                    // Counted as failed without running anything, so it shows up in the message
                    // below and keeps the manager out of complete_.
                    failed.push_back(&v);
                    continue;
                }
                Words args{"install", v.tool, v.request};
                // A version that comes with an app is installed from that app's path.
                if (v.app) {
                    args.push_back("--from");
                    args.push_back(v.app->string());
                }
                if (runRuntimes(args, false) != 0) {
                    failed.push_back(&v);
                }
            }
            const std::string display(Legacy::displayName(install.manager));
            // Failures are gathered by tool, so several missing versions of one tool share a
            // single line.
            for (const auto& tool : Legacy::tools(install.manager)) {
                std::vector<std::string> requests;
                for (const auto* v : failed) {
                    if (v->tool == tool) {
                        requests.push_back(v->request);
                    }
                }
                if (!requests.empty()) {
                    say(tool + " " + platform::joined(requests, ", ") + " not installed" +
                        (tool == "ruby" ? " (no precompiled build for it?)" : "") + "; " + display + "'s copies stay");
                }
            }
            // Has to follow the install loop, because it makes the defaults global and that needs
            // them installed.
            if (defaultsHold(install, failed)) {
                if (failed.empty()) {
                    complete_.insert(install.manager);
                }
                migrated_.push_back(install);
            }
        }
    }

    // More than a test: it also makes each tool's default the global one, and returns at the first
    // tool where that is not possible. A false result keeps the manager out of migrated_, so its
    // shell lines stay on.
    bool defaultsHold(const LegacyInstall& install, const std::vector<const LegacyVersion*>& failed) {
        const std::string display(Legacy::displayName(install.manager));
        // Compares addresses, not names, so it works only for references into this install's own
        // versions.
        auto isFailed = [&](const LegacyVersion& v) { return std::find(failed.begin(), failed.end(), &v) != failed.end(); };
        for (const auto& tool : Legacy::tools(install.manager)) {
            std::vector<const LegacyVersion*> versions;
            for (const auto& v : install.versions) {
                if (v.tool == tool) {
                    versions.push_back(&v);
                }
            }
            if (versions.empty()) {
                continue;
            }
            // A tool with a default needs that very version installed. Without one, a single
            // installed version is enough: with three versions and two failures the manager still
            // passes, with three failures it does not.
            auto def = std::find_if(versions.begin(), versions.end(), [](const LegacyVersion* v) { return v->isDefault; });
            if (def != versions.end()) {
                const LegacyVersion& d = **def;
                if (isFailed(d)) {
                    say(display + " stays on: its default " + tool + " " + escaped(d.name) + " is not installed");
                    return false;
                }
                if (runRuntimes({"use", "-g", tool, d.request}, false) != 0) {
                    say(display + " stays on: " + tool + " " + d.request + " could not be made the default");
                    return false;
                }
            } else if (std::all_of(versions.begin(), versions.end(), [&](const LegacyVersion* v) { return isFailed(*v); })) {
                say(display + " stays on: none of its " + tool + " versions installed");
                return false;
            }
        }
        return true;
    }

    // Asks quillfen-runtimes for its versions by tool, with the defaults in front. A process that
    // fails, or output of the wrong shape, gives an empty map instead of an error; moveGlobals
    // then finds no target and records the packages as not moved.
    std::map<std::string, std::vector<std::string>> installedRuntimeVersions() {
        platform::SubprocessOptions options;
        options.argv = {runtimes_.string(), "--json", "list"};
        platform::Environment environment = context_.paths.environment();
        environment["QUILLFEN_RUNTIMES_BIN_NAME"] = context_.programName + " runtime";
        options.environment = platform::environmentEntries(environment);
        std::map<std::string, std::vector<std::string>> out;
        platform::SubprocessResult result;
        try {
            result = context_.processes.run(options);
        } catch (const std::exception&) {
            return out;
        }
        if (!result.succeeded()) {
            return out;
        }
        // With exceptions switched off, a parse error comes back as a discarded value, which the
        // next check catches.
        auto json = nlohmann::json::parse(result.stdoutData, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            return out;
        }
        for (const auto& [tool, list] : json.items()) {
            if (!list.is_array()) {
                // A wrong shape throws away the tools read so far as well, so callers do not work
                // with half a list. An entry that merely lacks a version string is skipped.
                return {};
            }
            std::vector<std::string> defaults;
            std::vector<std::string> others;
            for (const auto& entry : list) {
                if (!entry.is_object()) {
                    return {};
                }
                auto version = entry.find("version");
                if (version == entry.end() || !version->is_string()) {
                    continue;
                }
                auto isDefault = entry.find("default");
                bool d = isDefault != entry.end() && isDefault->is_boolean() && isDefault->get<bool>();
                (d ? defaults : others).push_back(version->get<std::string>());
            }
            // Puts the defaults first and otherwise keeps the listed order: 20, 22 (default), 18
            // becomes 22, 20, 18. moveGlobals takes the first match, so a default wins over other
            // versions that fit the same request.
            defaults.insert(defaults.end(), others.begin(), others.end());
            out[tool] = defaults;
        }
        return out;
    }

    // Reinstalls the global packages of the migrated managers and records each outcome in moves_,
    // failures included. It runs after installVersions because the target has to be one of the
    // versions now installed.
    void moveGlobals() {
        auto installed = installedRuntimeVersions();
        for (const auto& install : migrated_) {
            const std::string display(Legacy::displayName(install.manager));
            // Creates the manager's entry even when it has no packages; decide then sees an empty
            // list of moves.
            auto& list = moves_[install.manager];
            for (const auto& g : install.globals) {
                if (g.packages.empty()) {
                    continue;
                }
                std::optional<std::string> target;
                // A tool missing from the map yields an empty list here, which leaves `target`
                // unset.
                for (const auto& version : installed[g.tool]) {
                    if (migration::VersionRules::matches(g.request, version)) {
                        target = version;
                        break;
                    }
                }
                if (target) {
                    // Tells reinstall how a command went: no value means success, a string is the
                    // reason for the failure. It captures the loop's variables by reference, so it
                    // must not be kept beyond this iteration.
                    auto runner = [&](const std::vector<std::string>& command) -> std::optional<std::string> {
                        // Uses the exact version found, not the request, so the packages go into
                        // the version that was matched.
                        int status = runRuntimes(GlobalPackages::execArguments(g.tool, *target, command), true);
                        if (status == 0) {
                            return std::nullopt;
                        }
                        return command.front() + " exited with status " + std::to_string(status);
                    };
                    auto moves = GlobalPackages::reinstall(g, runner);
                    list.insert(list.end(), moves.begin(), moves.end());
                } else {
                    say(g.tool + " " + g.request + " is not installed with Quillfen: " + display +
                        "'s global packages for it stay where they are");
                    // Packages without a target are recorded as failed moves instead of being
                    // passed over, so decide takes them into account and the exit status becomes
                    // 1.
                    auto moves = GlobalPackages::failedMoves(g, g.tool + " " + g.request + " is not installed with Quillfen");
                    list.insert(list.end(), moves.begin(), moves.end());
                }
            }
            // A loop of its own, because the one above passes over globals without packages, and
            // these can still have skipped names to report.
            for (const auto& g : install.globals) {
                for (const auto& name : g.skipped) {
                    say(display + ": not moved: " + escaped(name));
                }
            }
        }
    }

    // Sorts each migrated manager into toRemove_ or keptOn_ and explains to the user why folders
    // stay. Nothing is changed on disk here; turnOffAndRemove does that.
    void decide() {
        for (const auto& install : migrated_) {
            const std::string display(Legacy::displayName(install.manager));
            const auto& moves = moves_[install.manager];
            std::vector<std::string> moved;
            for (const auto& m : moves) {
                if (!m.failure) {
                    moved.push_back(escaped(m.package.name + " " + m.package.version));
                } else {
                    // Collected for all migrated managers, whatever is decided about them, since
                    // close derives the exit status from this list.
                    failedMoves_.push_back(m);
                }
            }
            if (!moved.empty()) {
                say(display + ": global packages reinstalled: " + platform::joined(moved, ", "));
            }
            // Weighs whether removal was asked for, whether all versions installed and how the
            // package moves went.
            migration::RemovalDecision decision(options_.remove, false, complete_.contains(install.manager), moves);
            if (std::holds_alternative<migration::RemovalDecision::Remove>(decision.value)) {
                toRemove_.push_back(install);
                continue;
            }
            // "Kept" refers to the folders: the shell lines of these managers are still turned
            // off. Any decision other than Remove ends up here, and only a Keep has reasons to
            // print.
            keptOn_.insert(install.manager);
            if (const auto* keep = std::get_if<migration::RemovalDecision::Keep>(&decision.value)) {
                if (keep->versionsMissing) {
                    say(display + ": only its lines are turned off; its folders stay, as some versions did not install");
                }
                if (!keep->notMoved.empty()) {
                    say(display + ": only its lines are turned off; its folders stay, as these global packages did not move:");
                    for (const auto& m : keep->notMoved) {
                        say("  " + m.tool + " " +
                            escaped(m.name + ": " + m.package.name + " " + m.package.version + " (" + *m.failure + ")"));
                    }
                    say("  fix them, then run `quillfen runtime migrate --remove " +
                        std::string(Legacy::rawValue(install.manager)) + "` again: it reinstalls what is missing and then removes " +
                        display);
                }
            }
        }
    }

    // Carries out what decide chose. Kept managers have their lines turned off in a single pass;
    // removed ones are handled one at a time, and `remove` reports the shell edits it made for
    // each, so they are not part of the first pass.
    void turnOffAndRemove() {
        if (!keptOn_.empty()) {
            // The `false` makes this the real edit, where printPlan only asked for a preview.
            for (const auto& edit : guarded([&] { return migration_.turnOffShellLines(keptOn_, false, now()); })) {
                printRcEdit(edit, "turned off");
            }
        }
        const platform::UserPaths& paths = context_.paths;
        // Gives `remove` its way to dispose of a folder: the Trash, not deletion.
        auto trashItem = [this, &paths](const fs::path& item) { migration::Trash::moveToTrash(item, paths, now()); };
        for (const auto& install : toRemove_) {
            migration::RemovalReport report;
            try {
                report = migration_.remove(install, homebrew(), now(), trashItem);
            } catch (const std::exception& error) {
                // An exception ends the run at this manager, and those handled before it stay
                // removed. Failures that `remove` only reports are collected below, and the loop
                // goes on to the next manager.
                throw ToolError::failure(std::string("migrate failed: ") + error.what());
            }
            for (const auto& edit : report.edits) {
                printRcEdit(edit, "turned off");
            }
            if (!report.uninstalled.empty()) {
                say("brew uninstalled: " + platform::joined(report.uninstalled, " "));
            }
            for (const auto& folder : report.trashed) {
                say("moved to the Trash: " + folder.string());
            }
            removalFailures_.insert(removalFailures_.end(), report.failures.begin(), report.failures.end());
        }
    }

    // Prints what is left to report and gives the exit status: 1 if a removal step or a package
    // move failed, otherwise 0.
    int close() {
        for (const auto& failure : removalFailures_) {
            say("failed: " + failure);
        }
        // This only decides whether the moves are listed here. With --remove they still count in
        // the exit status below.
        if (!options_.remove) {
            for (const auto& m : failedMoves_) {
                say("not moved: " + m.tool + " " + m.name + ": " + m.package.name + " " + m.package.version + " (" +
                    *m.failure + ")");
            }
        }
        say("open a new terminal tab to use them; undo the shell lines: quillfen runtime migrate --undo");
        return removalFailures_.empty() && failedMoves_.empty() ? 0 : 1;
    }

    Options options_;
    const ToolContext& context_;
    RuntimeMigration migration_;
    // Found once in the constructor and used for both detection and removal.
    std::optional<migration::Homebrew> homebrew_;
    // Empty until run gets past the dry-run return, so runRuntimes and installedRuntimeVersions
    // must not be called earlier.
    fs::path runtimes_;
    std::vector<LegacyInstall> selected_;
    // Copies of the selected installs whose defaults were taken over; the later steps work from
    // these.
    std::vector<LegacyInstall> migrated_;
    // Managers whose versions all installed. Each of them is in migrated_ too, but not the other
    // way round.
    ManagerSet complete_;
    // Filled by moveGlobals, with one entry for each migrated manager.
    std::map<LegacyManager, std::vector<GlobalMove>> moves_;
    // Managers that lose their shell lines but keep their folders.
    ManagerSet keptOn_;
    std::vector<LegacyInstall> toRemove_;
    std::vector<std::string> removalFailures_;
    std::vector<GlobalMove> failedMoves_;
};

} // namespace

// The words are checked before Migrate is built, so a usage error comes before any search for
// installs. A ToolError from either step passes on to the caller.
int runMigrate(Words words, const ToolContext& context) {
    Options options = parseOptions(std::move(words));
    return Migrate(std::move(options), context).run();
}

} // namespace quillfen::tool
