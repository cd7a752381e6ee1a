#pragma once
#include <string>

#include "QuillfenApp/RuntimesPaneModel/ManagerReplacement.hpp"

namespace quillfen::runtimespane {

// The replace sheet's words for the state of a replacement.
std::string sheetTitle(const ManagerReplacement& flow);
std::string sheetNote(const ManagerReplacement& flow);
// The reviewing phase's main button: its label and what it will do, as a sentence.
std::string primaryLabel(const ManagerReplacement& flow);
std::string primaryHint(const ManagerReplacement& flow);
// What a found version's row says of it: "already installed (20.11.1)", "checking…".
std::string availabilityText(const Availability& availability, const migration::LegacyVersion& version);
// The version row's toggle, as assistive technologies read it.
std::string checkLabel(const std::string& toolTitle, const migration::LegacyVersion& version);
std::string checkHint(const Availability& availability, const migration::LegacyVersion& version);

} // namespace quillfen::runtimespane

namespace quillfen::runtimespane {

// "1 line", "2 lines".
std::string countLines(std::size_t count);

// The sections under the checklist.
std::string removalExplanation(migration::LegacyManager manager);
std::string foreignToolNote(const migration::ForeignTool& tool, migration::LegacyManager manager, bool alsoRemove);
std::string keptLinesNote(std::size_t kept);
std::string packageLine(const migration::GlobalPackage& package);

// A tool id for people: its display name, else the id itself.
std::string toolTitle(const std::string& id);
// The shell section of a runtime's own installer, whose lines stay on.
std::string installerShellNote(migration::LegacyManager manager);
// The preview's files in which the manager has a line, changed or kept.
std::vector<migration::RcEdit> relevantEdits(const std::vector<migration::RcEdit>& preview);
std::string shellLinesNote(bool anyRelevant, migration::LegacyManager manager);
// The global packages section: where an old version's packages go, and a package never moved.
std::string goesIntoLine(const migration::VersionGlobals& globals);
std::string skippedNote(const std::string& name, const std::string& tool);
// The removal section: a path that stays, and the Homebrew packages that go.
std::string unremovableNote(const std::filesystem::path& path, const platform::UserPaths& paths);
std::string homebrewPackages(const migration::LegacyInstall& install);
// The stopped sheet's line of what stays installed; empty when nothing was.
std::string keptInstallsLine(const RunStop& stop);

// The result's lines, one per outcome, in order; each with its kind of mark.
struct ResultLine {
    enum class Kind { installed, defaults, moved, failedMove, skipped, linesOff, linesKept, trashed, uninstalled,
                      removalFailure, notRequested, kept, removalError };
    Kind kind = Kind::installed;
    std::string text;
    bool operator==(const ResultLine&) const = default;
};
std::vector<ResultLine> resultLines(const ReplacementSummary& summary, migration::LegacyManager manager,
                                    const platform::UserPaths& paths);
// The restore card's line once lines came back on.
std::string restoredLine(std::size_t count, const ReplacementSummary& summary, migration::LegacyManager manager);

} // namespace quillfen::runtimespane
