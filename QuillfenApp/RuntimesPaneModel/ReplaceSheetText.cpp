/*
 * Words the sheet that replaces a version manager, from the review through the run to the result
 * and the later restore. The title, note and button texts are derived afresh from the flow's
 * current phase and choices, while the result texts are built from the summary a finished run
 * leaves behind. Installer-type managers take their own wording throughout, because their shell
 * lines stay on and only the tool's program is removed. Nothing here changes the flow, so these
 * functions can be called on each redraw.
 */
#include "QuillfenApp/RuntimesPaneModel/ReplaceSheetText.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "QuillfenApp/RuntimesPaneModel/Languages.hpp"

namespace quillfen::runtimespane {

namespace {

std::string nameOf(const ManagerReplacement& flow) {
    return std::string(migration::Legacy::displayName(flow.install().manager));
}

bool showsRequest(const migration::LegacyVersion& version) {
    // The request is worth showing only when it adds something: it differs from the name the
    // manager uses and is a real version rather than "latest".
    return version.request != version.name && version.request != "latest";
}

} // namespace

std::string sheetTitle(const ManagerReplacement& flow) {
    const auto name = nameOf(flow);
    const auto& phase = *flow.phase;
    if (std::holds_alternative<ManagerReplacement::Reviewing>(phase)) {
        return "Replace " + name;
    }
    if (std::holds_alternative<ManagerReplacement::Running>(phase)) {
        return "Replacing " + name + "…";
    }
    if (std::holds_alternative<ManagerReplacement::Stopped>(phase)) {
        return name + " was not replaced";
    }
    // Done is the one phase left after the three tests above, so std::get can't throw here. A new
    // phase would need its own branch before this line.
    const auto& summary = std::get<ManagerReplacement::Done>(phase).summary;
    if (!summary.removal) {
        return name + " is replaced";
    }
    // A removal that reports even one failure counts as partial, whatever else it moved or
    // uninstalled.
    return summary.removal->failures.empty() ? name + " is replaced and removed" : name + " is partly removed";
}

std::string sheetNote(const ManagerReplacement& flow) {
    const auto name = nameOf(flow);
    const auto manager = flow.install().manager;
    const auto& phase = *flow.phase;
    if (std::holds_alternative<ManagerReplacement::Reviewing>(phase)) {
        // Tested before the installer case, so Xcodes gets this text whatever isInstaller says of
        // it: its versions are kept in place rather than installed again.
        if (manager == migration::LegacyManager::xcodes) {
            return "Quillfen keeps each checked Xcode where it is in /Applications and makes the selected one its "
                   "default. Xcodes itself stays unless you also remove it.";
        }
        if (migration::Legacy::isInstaller(manager)) {
            const auto tools = migration::Legacy::tools(manager);
            // front() on an empty list is undefined, so a manager without tools yields an empty
            // name instead. The same guard recurs in the other installer texts.
            return "Quillfen installs the latest " + (tools.empty() ? std::string() : tools.front()) +
                   " and makes it the default in new terminal tabs. " + name +
                   "'s shell lines stay on, so the commands you installed with it keep working.";
        }
        return "Quillfen installs the checked versions, makes " + name +
               "'s defaults its own, reinstalls their global packages into them and turns " + name +
               "'s shell lines off (they can come back). Its folders stay unless you also remove it.";
    }
    if (std::holds_alternative<ManagerReplacement::Running>(phase)) {
        // The promise about removal is made only when removal was asked for; otherwise the note
        // says that the folders stay.
        return *flow.alsoRemove ? "Nothing is removed until every checked version is installed and every global "
                                  "package reinstalled."
                                : name + "'s folders stay where they are.";
    }
    if (std::holds_alternative<ManagerReplacement::Stopped>(phase)) {
        return name + " works as before.";
    }
    // Shells read their startup files when they start, so a tab that is already open doesn't
    // notice the edited lines.
    return "Terminal tabs open now still have " + name +
           " loaded: open a new terminal tab to use Quillfen's versions.";
}

std::string primaryLabel(const ManagerReplacement& flow) {
    // With nothing left to install the button drops "Install", so the label follows the reviewer's
    // checks.
    return (flow.installs().empty() ? "Replace " : "Install and Replace ") + nameOf(flow);
}

std::string primaryHint(const ManagerReplacement& flow) {
    const auto name = nameOf(flow);
    // The parts follow the order of the run: install, move packages, turn lines off, remove. Each
    // begins with a lowercase verb so that it can stand anywhere in the joined sentence.
    std::vector<std::string> parts;
    if (const auto n = flow.installs().size(); n >= 1) {
        parts.push_back("installs " + (n == 1 ? std::string("1 version") : fmt::format("{} versions", n)) +
                        " with Quillfen");
    }
    const auto& globals = flow.install().globals;
    // An entry with an empty package list doesn't count, since there would be nothing to
    // reinstall.
    if (std::any_of(globals.begin(), globals.end(), [](const auto& entry) { return !entry.packages.empty(); })) {
        parts.emplace_back("reinstalls the global packages");
    }
    if (!migration::Legacy::isInstaller(flow.install().manager)) {
        parts.push_back("turns " + name + "'s shell lines off");
    }
    std::string sentence;
    if (*flow.alsoRemove) {
        parts.push_back("removes " + name);
    }
    // No parts are left only when nothing is to be installed, moved or removed and the manager is
    // an installer, whose lines stay on. The default is then the one thing that changes.
    sentence = parts.empty() ? std::string("makes Quillfen's version the default") : joinedList(parts);
    // Raises the first letter only if it is a lowercase ASCII one. Two installs for a manager
    // shown as nvm, with no packages or removal, give "Installs 2 versions with Quillfen and turns
    // nvm's shell lines off".
    if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') {
        sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    }
    return sentence;
}

std::string availabilityText(const Availability& availability, const migration::LegacyVersion& version) {
    if (const auto* installed = std::get_if<Availability::Installed>(&availability.value)) {
        // The installed version is spelled out when the request alone doesn't tell it: request
        // "22" met by 22.11.0 gives "already installed (22.11.0)", while request "22.11.0" gives
        // no number.
        return installed->version == version.request || version.request == "latest"
                   ? std::string("already installed")
                   : "already installed (" + installed->version + ")";
    }
    // The reason held in Unknown is left out here; this text says only that the check failed.
    if (std::holds_alternative<Availability::Unknown>(availability.value)) {
        return "could not check";
    }
    if (std::holds_alternative<Availability::Unavailable>(availability.value)) {
        return "no precompiled build";
    }
    if (std::holds_alternative<Availability::Checking>(availability.value)) {
        return "checking…";
    }
    // What remains is Available, the ordinary case, which needs no remark. checkHint relies on the
    // empty string to leave the status out.
    return "";
}

// A version named "lts/jod" with request "22" that is the default reads "Node.js lts/jod, as 22,
// default".
std::string checkLabel(const std::string& toolTitle, const migration::LegacyVersion& version) {
    std::string label = toolTitle + " " + version.name;
    if (showsRequest(version)) {
        label += ", as " + version.request;
    }
    if (version.isDefault) {
        label += ", default";
    }
    return label;
}

std::string checkHint(const Availability& availability, const migration::LegacyVersion& version) {
    std::vector<std::string> parts;
    if (auto status = availabilityText(availability, version); !status.empty()) {
        parts.push_back(std::move(status));
    }
    if (version.note && !version.note->empty()) {
        parts.push_back(*version.note);
    }
    // Status and note become two sentences when both exist. With neither, the result is empty.
    return fmt::format("{}", fmt::join(parts, ". "));
}

} // namespace quillfen::runtimespane

namespace quillfen::runtimespane {

namespace {

// The edits may sit in either of two places, because a removal turns the lines off itself and
// reports them in its own result. The run's own edits win when there are any. The reference points
// into the summary, which must outlive it.
const std::vector<migration::RcEdit>& shellEdits(const ReplacementSummary& summary) {
    return !summary.edits.empty() || !summary.removal ? summary.edits : summary.removal->edits;
}

} // namespace

// Takes the raw id rather than the enum, so tools Quillfen doesn't know can be named too; those
// show their id.
std::string toolTitle(const std::string& id) {
    auto tool = runtimesclient::runtimeToolFromRaw(id);
    return tool ? std::string(runtimesclient::displayName(*tool)) : id;
}

// Written for installer-type managers, the case in which primaryHint and resultLines say nothing
// of turning lines off.
std::string installerShellNote(migration::LegacyManager manager) {
    const auto tools = migration::Legacy::tools(manager);
    return std::string(migration::Legacy::displayName(manager)) +
           "'s lines stay on, so the commands you installed with it keep working; Quillfen's " +
           (tools.empty() ? std::string() : tools.front()) + " is used first.";
}

// Files the preview looked at but found nothing in are dropped. A file with only kept lines stays,
// since the user may have to edit those by hand.
std::vector<migration::RcEdit> relevantEdits(const std::vector<migration::RcEdit>& preview) {
    std::vector<migration::RcEdit> out;
    std::copy_if(preview.begin(), preview.end(), std::back_inserter(out),
                 [](const auto& edit) { return !edit.changed.empty() || !edit.kept.empty(); });
    return out;
}

std::string shellLinesNote(bool anyRelevant, migration::LegacyManager manager) {
    return anyRelevant ? std::string("Turned off, not deleted; they can come back.")
                       : "No line in your shell startup files loads " +
                             std::string(migration::Legacy::displayName(manager)) + ".";
}

std::string goesIntoLine(const migration::VersionGlobals& globals) {
    return "Goes into Quillfen's " + toolTitle(globals.tool) + " " + globals.request;
}

std::string skippedNote(const std::string& name, const std::string& tool) {
    return name + ": not moved; link it again with Quillfen's " + toolTitle(tool) + ".";
}

std::string unremovableNote(const std::filesystem::path& path, const platform::UserPaths& paths) {
    return paths.abbreviated(path.string()) + " stays: Quillfen can't move it (its folder is not writable).";
}

std::string homebrewPackages(const migration::LegacyInstall& install) {
    // A copy, so that adding the casks leaves the install untouched. Formulae come first, and an
    // install that didn't come from Homebrew gives an empty string.
    auto names = install.homebrewFormulae;
    names.insert(names.end(), install.homebrewCasks.begin(), install.homebrewCasks.end());
    return names.empty() ? std::string() : joinedList(names);
}

// Runtimes installed before a stop are not rolled back, so the user is told which ones remain. An
// empty string means there is nothing to tell.
std::string keptInstallsLine(const RunStop& stop) {
    return stop.installed.empty() ? std::string()
                                  : "Installed before it stopped, and kept: " + joinedList(stop.installed);
}

std::string countLines(std::size_t count) { return count == 1 ? std::string("1 line") : fmt::format("{} lines", count); }

std::string removalExplanation(migration::LegacyManager manager) {
    // Installers come first because far less is moved for them: the program alone, not the folders
    // holding the user's commands.
    if (migration::Legacy::isInstaller(manager)) {
        const auto tools = migration::Legacy::tools(manager);
        return "Moves only the old " + (tools.empty() ? std::string() : tools.front()) +
               " program to the Trash. The commands you installed with it stay where they are and keep working.";
    }
    // The general text below would promise checks on versions and packages; for Xcodes the point
    // to make is that the apps themselves stay.
    if (manager == migration::LegacyManager::xcodes) {
        return "Moves Xcodes' folders to the Trash and uninstalls it with Homebrew. The Xcodes in /Applications stay.";
    }
    return "Moves its folders to the Trash and uninstalls it with Homebrew, but only once every checked version is "
           "installed and every global package reinstalled; otherwise " +
           std::string(migration::Legacy::displayName(manager)) + " stays and you can remove it anyway.";
}

std::string foreignToolNote(const migration::ForeignTool& tool, migration::LegacyManager manager, bool alsoRemove) {
    const std::string name(migration::Legacy::displayName(manager));
    const std::string head = tool.name + " " + joinedList(tool.versions);
    // The choice decides what happens to the tool's files: with removal they go along with the
    // manager, without it they stay on disk but new shells stop loading them.
    return alsoRemove ? head + ": Quillfen doesn't manage it, so it goes with " + name + "."
                      : head + ": Quillfen doesn't manage it; with " + name +
                            "'s lines off, new shells no longer load it (its files stay).";
}

std::string keptLinesNote(std::size_t kept) {
    return kept == 1 ? "This line stays as it is; fix it by hand:" : "These lines stay as they are; fix them by hand:";
}

std::string packageLine(const migration::GlobalPackage& package) {
    std::string line = package.name + " " + package.version;
    if (!package.commands.empty()) {
        // Commands are joined with plain commas, as in "typescript 5.6.2 — tsc, tsserver"; a
        // package without commands gets no dash.
        line += " — " + fmt::format("{}", fmt::join(package.commands, ", "));
    }
    return line;
}

// Rows come in the order of the run, and a step with nothing to report is mostly left out. The
// install row is the exception: it is present even when nothing new was installed.
std::vector<ResultLine> resultLines(const ReplacementSummary& summary, migration::LegacyManager manager,
                                    const platform::UserPaths& paths) {
    using K = ResultLine::Kind;
    const std::string name(migration::Legacy::displayName(manager));
    std::vector<ResultLine> lines;
    lines.push_back({K::installed, summary.installed.empty()
                                       ? std::string("Nothing new installed: Quillfen had every checked version.")
                                       : "Installed " + joinedList(summary.installed) + "."});
    if (!summary.defaults.empty()) {
        lines.push_back({K::defaults, "Default now: " + joinedList(summary.defaults) + "."});
    }
    if (const auto moved = summary.movedPackages(); !moved.empty()) {
        std::vector<std::string> names;
        for (const auto& move : moved) {
            names.push_back(move.package.name + " " + move.package.version);
        }
        lines.push_back({K::moved, "Reinstalled in Quillfen: " + joinedList(names) + "."});
    }
    for (const auto& move : summary.failedMoves()) {
        // The failure text is read without a test, so failedMoves must return only moves that have
        // one.
        lines.push_back({K::failedMove, move.package.name + " " + move.package.version + " did not move into " +
                                            toolTitle(move.tool) + " " + move.request + ": " + *move.failure});
    }
    for (const auto& skipped : summary.skipped) {
        lines.push_back({K::skipped, skipped + ": not moved."});
    }
    // An installer's lines are never turned off, so even "No shell startup line needed turning
    // off" would mislead there.
    if (!migration::Legacy::isInstaller(manager)) {
        if (const auto off = summary.linesTurnedOff(); off != 0) {
            std::vector<std::string> files;
            // The count and the file names must describe the same edits, so the files come from
            // whichever list shellEdits picks. Files with only kept lines are not named.
            for (const auto& edit : shellEdits(summary)) {
                if (!edit.changed.empty()) {
                    files.push_back(paths.abbreviated(edit.file.string()));
                }
            }
            lines.push_back({K::linesOff, "Turned off " + countLines(off) + " in " + joinedList(files) + "."});
        } else {
            lines.push_back({K::linesOff, "No shell startup line needed turning off."});
        }
    }
    // Ends in a colon because the lines themselves are meant to follow it. This row is independent
    // of the one above: a run can turn some lines off and leave others.
    if (const auto kept = summary.linesKept(); kept >= 1) {
        lines.push_back({K::linesKept, "Left " + countLines(kept) + " that mention " + name +
                                           " as they were; fix them by hand:"});
    }
    if (summary.removal) {
        // The three parts are reported separately because a removal can succeed in one and fail in
        // another; folders may be in the Trash while failures are listed as well.
        if (!summary.removal->trashed.empty()) {
            std::vector<std::string> trashed;
            for (const auto& item : summary.removal->trashed) {
                trashed.push_back(paths.abbreviated(item.string()));
            }
            lines.push_back({K::trashed, "Moved to the Trash: " + joinedList(trashed) + "."});
        }
        if (!summary.removal->uninstalled.empty()) {
            lines.push_back({K::uninstalled, "Homebrew removed " + joinedList(summary.removal->uninstalled) + "."});
        }
        for (const auto& failure : summary.removal->failures) {
            lines.push_back({K::removalFailure, failure});
        }
        // Once a removal has reported, the rows below don't apply: they explain why the manager is
        // still there.
        return lines;
    }
    // NotRequested means removal was off; Keep means it was held back because packages did not
    // move. Another decision adds no row of its own, and removalError, if set, then tells what
    // went wrong.
    if (std::holds_alternative<migration::RemovalDecision::NotRequested>(summary.decision.value)) {
        lines.push_back({K::notRequested, name + "'s folders stay. To remove it later, replace it again with Also "
                                                 "remove " + name + " on."});
    } else if (std::holds_alternative<migration::RemovalDecision::Keep>(summary.decision.value)) {
        lines.push_back({K::kept, name + " stays: its folders still hold the packages that did not move. Fix them and "
                                         "replace again (reinstalling is safe to repeat), or remove " + name +
                                         " anyway."});
    }
    if (summary.removalError) {
        lines.push_back({K::removalError, *summary.removalError});
    }
    return lines;
}

std::string restoredLine(std::size_t count, const ReplacementSummary& summary, migration::LegacyManager manager) {
    const std::string name(migration::Legacy::displayName(manager));
    std::string followUp = "New terminal tabs load " + name + " again.";
    // Turning lines back on is not enough once the folders they load from are in the Trash, so the
    // follow-up changes to putting them back. With two lines, trashed folders and nothing
    // uninstalled: "Turned 2 lines back on. To use nvm again, put its folders back from the
    // Trash."
    if (summary.removal && !summary.removal->trashed.empty()) {
        followUp = "To use " + name + " again, put its folders back from the Trash" +
                   (summary.removal->uninstalled.empty() ? "." : " and install it again with Homebrew.");
    }
    return "Turned " + countLines(count) + " back on. " + followUp;
}

} // namespace quillfen::runtimespane
