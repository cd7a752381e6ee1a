// The Ruby managers' folders: RVM, rbenv and chruby.
#include "QuillfenMigration/FinderTable.hpp"

#include "QuillfenMigration/MigrationText.hpp"
#include "QuillfenShellScripts/UserFile.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration::Finders {

using namespace MigrationNames;
using MigrationText::trimBlanks;

// Looks for the default in config/alias first and falls back to the rubies/default link only when
// that file has no "default=" line. Having found neither, it still lists the rubies, with no
// default marked.
ManagerFindings rvm(const RuntimeMigration& run) {
    fs::path r = run.root("rvm_path", ".rvm");
    if (!isDirectory(r)) {
        return {};
    }
    std::optional<std::string> value;
    if (auto text = shell::UserFile(r / "config/alias").text()) {
        for (const auto& line : lines(*text)) {
            if (line.starts_with("default=")) {
                // Eight is the length of "default=".
                value = std::string(trimBlanks(std::string_view(line).substr(8)));
                break;
            }
        }
    }
    if (!value && isLink(r / "rubies/default")) {
        value = lastComponentOfLink(r / "rubies/default");
    }
    std::optional<std::string> def;
    if (value) {
        size_t start = 0;
        // Takes the first non-empty piece between "@" signs, which cuts off the gemset:
        // "ruby-3.2.2@rails" gives "ruby-3.2.2". An empty value leaves no default.
        while (start <= value->size() && !def) {
            size_t at = value->find('@', start);
            std::string piece = value->substr(start, at == std::string::npos ? std::string::npos : at - start);
            if (!piece.empty()) {
                def = piece;
            }
            if (at == std::string::npos) {
                break;
            }
            start = at + 1;
        }
    }
    // Links are left out because rubies/default is itself a link in this folder and would repeat
    // the version it points to.
    return collect({r}, "ruby", folderNames(r / "rubies", false), def);
}

ManagerFindings rbenv(const RuntimeMigration& run) {
    return versionsFolder(run.root("RBENV_ROOT", ".rbenv"), "ruby");
}

ManagerFindings chruby(const RuntimeMigration& run) {
    fs::path r = run.paths.home() / ".rubies";
    if (!isDirectory(r)) {
        return {};
    }
    // No default is passed, so none of these versions is marked as one. Links to folders are
    // accepted here, unlike for RVM.
    return collect({r}, "ruby", folderNames(r, true), std::nullopt);
}

std::vector<fs::path> rbenvInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return {run.root("RBENV_ROOT", ".rbenv") / "versions" / version.name};
}

std::vector<fs::path> chrubyInstallFolders(const RuntimeMigration& run, const LegacyVersion& version) {
    return {run.paths.home() / ".rubies" / version.name};
}

} // namespace quillfen::migration::Finders
