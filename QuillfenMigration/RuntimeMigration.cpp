/*
 * Keeps the fixed facts about the supported version managers in one table, and turns a manager
 * off, on again, or removes it. The Legacy functions answer from that table, by enum value, by
 * name or by environment variable. Turning shell lines off and on shares one pass over the startup
 * files, which can also run as a preview that writes nothing. Removal starts with that pass, then
 * uninstalls the Homebrew packages, then moves each folder that is not guarded to the Trash. A
 * failed Homebrew or folder step is noted in the report, and the steps after it still run.
 */
#include "QuillfenMigration/RuntimeMigration.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "QuillfenMigration/Homebrew.hpp"
#include "QuillfenShellScripts/RuntimeTools.hpp"

namespace fs = std::filesystem;

namespace quillfen::migration {

namespace {

// The facts about one manager. raw is the exact text that fromRawValue matches, and variables
// holds the environment names that fromVariable recognises. Both formulae and variables may be
// empty, as they are for RVM.
struct ManagerRow {
    LegacyManager manager;
    std::string_view raw;
    std::string_view display;
    std::string_view command;
    std::vector<std::string> tools; // empty: every runtime tool but xcode
    bool installer;
    std::vector<std::string> formulae;
    std::vector<std::string_view> variables;
};

// The rows must stand in the order of the LegacyManager values, because row() uses the enum value
// as an index. A new manager needs its row at the matching place and an entry in allCases, whose
// size is fixed. The rows are built once and stay for the life of the program, so the views and
// references handed out from them remain valid.
const std::vector<ManagerRow>& table() {
    static const std::vector<ManagerRow> rows{
        {LegacyManager::nvm, "nvm", "nvm", "nvm", {"node"}, false, {"nvm"}, {"NVM_DIR"}},
        {LegacyManager::fnm, "fnm", "fnm", "fnm", {"node"}, false, {"fnm"}, {"FNM_PATH", "FNM_DIR"}},
        {LegacyManager::volta, "volta", "Volta", "volta", {"node"}, false, {"volta"}, {"VOLTA_HOME"}},
        {LegacyManager::nodenv, "nodenv", "nodenv", "nodenv", {"node"}, false, {"nodenv", "node-build"}, {"NODENV_ROOT"}},
        {LegacyManager::rvm, "rvm", "RVM", "rvm", {"ruby"}, false, {}, {}},
        {LegacyManager::rbenv, "rbenv", "rbenv", "rbenv", {"ruby"}, false, {"rbenv", "ruby-build"}, {"RBENV_ROOT"}},
        {LegacyManager::chruby, "chruby", "chruby", "chruby", {"ruby"}, false, {"chruby", "ruby-install"}, {}},
        {LegacyManager::pyenv, "pyenv", "pyenv", "pyenv", {"python"}, false, {"pyenv", "pyenv-virtualenv"},
         {"PYENV_ROOT", "PYENV_VIRTUALENV_DISABLE_PROMPT"}},
        {LegacyManager::goenv, "goenv", "goenv", "goenv", {"go"}, false, {"goenv"}, {"GOENV_ROOT"}},
        {LegacyManager::jenv, "jenv", "jEnv", "jenv", {"java"}, false, {"jenv"}, {}},
        {LegacyManager::sdkman, "sdkman", "SDKMAN!", "sdk", {"java"}, false, {}, {"SDKMAN_DIR"}},
        {LegacyManager::asdf, "asdf", "asdf", "asdf", {}, false, {"asdf"}, {"ASDF_DATA_DIR", "ASDF_DIR"}},
        {LegacyManager::mise, "mise", "mise", "mise", {}, false, {"mise"}, {}},
        {LegacyManager::bun, "bun", "Bun installer", "bun", {"bun"}, true, {}, {}},
        {LegacyManager::deno, "deno", "Deno installer", "deno", {"deno"}, true, {}, {}},
        {LegacyManager::xcodes, "xcodes", "Xcodes", "xcodes", {"xcode"}, false, {"xcodes"}, {}},
    };
    return rows;
}

// There is no range check, so the value has to be one of the enum's own members.
const ManagerRow& row(LegacyManager manager) { return table()[static_cast<size_t>(manager)]; }

// Compares whole path parts, not characters, so "/usr/lo" is no ancestor of "/usr/local". A path
// counts as its own ancestor, which the callers rely on to cover a folder together with everything
// below it.
bool isPrefixOf(const fs::path& ancestor, const fs::path& path) {
    auto a = ancestor.begin();
    auto p = path.begin();
    for (; a != ancestor.end(); ++a, ++p) {
        if (a->empty()) {
            continue;
        }
        if (p == path.end() || *a != *p) {
            return false;
        }
    }
    return true;
}

// Brings paths to one form so that they can be compared. Links are resolved in the part of the
// path that exists, so a link to the home folder compares equal to the home folder; the part that
// does not exist is kept as it is. If resolving fails, the given path is only tidied as text.
fs::path normalized(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    fs::path out = (ec ? path : resolved).lexically_normal();
    std::string text = out.string();
    // A trailing slash would make "/a/b/" differ from "/a/b". The size test keeps the root "/"
    // from becoming empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace

namespace Legacy {

const std::array<LegacyManager, 16>& allCases() {
    static const std::array<LegacyManager, 16> cases{
        LegacyManager::nvm,   LegacyManager::fnm,   LegacyManager::volta,  LegacyManager::nodenv,
        LegacyManager::rvm,   LegacyManager::rbenv, LegacyManager::chruby, LegacyManager::pyenv,
        LegacyManager::goenv, LegacyManager::jenv,  LegacyManager::sdkman, LegacyManager::asdf,
        LegacyManager::mise,  LegacyManager::bun,   LegacyManager::deno,   LegacyManager::xcodes};
    return cases;
}

std::string_view rawValue(LegacyManager manager) { return row(manager).raw; }

std::optional<LegacyManager> fromRawValue(std::string_view raw) {
    for (const auto& r : table()) {
        if (r.raw == raw) {
            return r.manager;
        }
    }
    return std::nullopt;
}

std::string_view displayName(LegacyManager manager) { return row(manager).display; }

// An empty list in the table stands for every runtime tool except xcode. It is filled in here at
// each call, so tools added to RuntimeTools are included without a change to the table.
std::vector<std::string> tools(LegacyManager manager) {
    if (!row(manager).tools.empty()) {
        return row(manager).tools;
    }
    std::vector<std::string> out;
    for (const auto& tool : shell::RuntimeTools::all()) {
        if (tool.name != "xcode") {
            out.push_back(tool.name);
        }
    }
    return out;
}

bool isInstaller(LegacyManager manager) { return row(manager).installer; }
const std::vector<std::string>& homebrewFormulae(LegacyManager manager) { return row(manager).formulae; }
std::string_view command(LegacyManager manager) { return row(manager).command; }

std::optional<LegacyManager> fromVariable(std::string_view name) {
    for (const auto& r : table()) {
        if (std::find(r.variables.begin(), r.variables.end(), name) != r.variables.end()) {
            return r.manager;
        }
    }
    // The mise row lists no variables; any name with this prefix belongs to it instead, such as
    // MISE_DATA_DIR.
    if (name.starts_with("MISE_")) {
        return LegacyManager::mise;
    }
    return std::nullopt;
}

} // namespace Legacy

RuntimeMigration::RuntimeMigration(platform::UserPaths userPaths, fs::path applicationsFolder, fs::path link)
    : paths(std::move(userPaths)), applications(std::move(applicationsFolder)), xcodeSelectLink(std::move(link)) {
    // Reads the paths member and not the userPaths parameter, which has been moved from by now.
    // The order of this list is the order in which pass edits and reports the files.
    rcFiles = {paths.zdotdir() / ".zshrc", paths.zdotdir() / ".zprofile", paths.home() / ".bash_profile",
               paths.home() / ".bashrc", paths.home() / ".profile"};
}

// A variable that is set wins over the fallback, and the folder is not checked for existence. The
// fallback is relative to the home folder.
fs::path RuntimeMigration::root(std::string_view variable, std::string_view fallback) const {
    if (!variable.empty()) {
        if (auto url = paths.environmentURL(variable)) {
            return *url;
        }
    }
    return paths.home() / fallback;
}

// True means that the folder must stay where it is. The checks run from the home folder to shared
// folders, system folders and finally ownership. Paths are normalized before they are compared, so
// a link or a trailing slash does not hide what a folder really is.
bool RuntimeMigration::isGuardedFolder(const fs::path& folder, const std::vector<fs::path>& homebrewPrefixes) const {
    const fs::path target = normalized(folder);
    const fs::path home = normalized(paths.home());
    // Covers the home folder and all above it: for a home of /home/me, both /home/me and /home are
    // guarded, while /home/me/.nvm goes on to the next checks.
    if (target == "/" || isPrefixOf(target, home)) {
        return true;
    }
    std::vector<fs::path> shared{paths.home() / ".local", paths.home() / ".local/share", paths.home() / ".config",
                                 paths.xdgData(), paths.xdgConfig(), "/usr/local"};
    shared.insert(shared.end(), homebrewPrefixes.begin(), homebrewPrefixes.end());
    // Only an exact match is guarded here, as managers keep their own folders inside these:
    // .local/share is kept, but .local/share/fnm may go.
    if (std::any_of(shared.begin(), shared.end(), [&](const fs::path& s) { return normalized(s) == target; })) {
        return true;
    }
    // The system's own folders, which root owns and so could otherwise move: the top-level
    // ones, and everything in those that only the system fills (/usr/local is the admin's).
    static const std::vector<fs::path> topLevel{"/bin",  "/boot", "/dev", "/etc",  "/home", "/lib", "/lib32",
                                                "/lib64", "/libx32", "/media", "/mnt", "/opt", "/proc", "/root",
                                                "/run",  "/sbin", "/srv", "/sys",  "/tmp",  "/usr", "/var"};
    static const std::vector<fs::path> systemOnly{"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                                  "/libx32", "/proc", "/run", "/sbin", "/sys"};
    // /usr/share/x is guarded by this, while /usr/local/x is left to the ownership test.
    // /usr/local itself was already caught among the shared folders.
    const bool underUsr = isPrefixOf("/usr", target) && !isPrefixOf("/usr/local", target);
    // topLevel guards only the named folders, systemOnly their contents as well: /opt is guarded
    // but /opt/tool goes on to the ownership test, whereas /etc/tool is guarded outright.
    if (std::find(topLevel.begin(), topLevel.end(), target) != topLevel.end() || underUsr ||
        std::any_of(systemOnly.begin(), systemOnly.end(), [&](const fs::path& top) { return isPrefixOf(top, target); })) {
        return true;
    }
    // Outside the home folder only what the user owns is theirs to move.
    struct stat status {};
    // A path that lstat cannot read, such as one that does not exist, counts as guarded. Folders
    // inside the home folder skip the ownership test.
    return !isPrefixOf(home, target) && (::lstat(target.c_str(), &status) != 0 || status.st_uid != ::geteuid());
}

// Goes through the startup files and returns an edit for each one that has something to report;
// files with nothing to report are left out. A preview works out the same changes but makes no
// backup and writes nothing, so its edits carry no backup path.
std::vector<RcEdit> RuntimeMigration::pass(const ManagerSet& managers, bool preview, shell::Date date, bool off) const {
    std::set<fs::path> seen;
    std::vector<RcEdit> result;
    for (const fs::path& location : rcFiles) {
        // Two startup files may be links to one real file. It is handled once, under the first
        // name in the list, so it is not edited or reported twice.
        if (!seen.insert(shell::resolveLinks(location)).second) {
            continue;
        }
        shell::UserFile file(location);
        const bool existed = file.exists();
        auto read = file.read();
        if (!read.ok()) {
            // A missing startup file is normal and passed over silently. Any other reading problem
            // is reported with its reason, and the file is left as it is.
            if (read.problem != shell::TextRead::Problem::missing) {
                result.push_back({.file = location, .changed = {}, .kept = {}, .backup = std::nullopt,
                                  .notRead = read.reason});
            }
            continue;
        }
        const std::optional<std::string> text = std::move(read.text);
        LineChange change = off ? turnOff(*text, managers) : turnOn(*text, managers);
        // When turning off, lines that were kept are worth reporting even if nothing changed. When
        // turning on, only changed lines count.
        if (change.changed.empty() && (!off || change.kept.empty())) {
            continue;
        }
        std::optional<fs::path> backup;
        // The backup has to come before the write, or it would hold the new text. Nothing is
        // written when the text comes out the same.
        if (!preview && change.text != *text) {
            if (existed) {
                backup = file.backUp(date);
            }
            file.write(change.text);
        }
        result.push_back({.file = location, .changed = std::move(change.changed), .kept = std::move(change.kept),
                          .backup = backup, .notRead = std::nullopt});
    }
    return result;
}

std::vector<RcEdit> RuntimeMigration::turnOffShellLines(const ManagerSet& managers, bool preview, shell::Date date) const {
    return pass(managers, preview, date, true);
}

std::vector<RcEdit> RuntimeMigration::turnOnShellLines(const ManagerSet& managers, bool preview, shell::Date date) const {
    return pass(managers, preview, date, false);
}

// The shell lines are turned off first, before anything they refer to is uninstalled or moved. The
// Homebrew and folder steps catch their own errors and record them, so one failure does not stop
// the others.
RemovalReport RuntimeMigration::remove(const LegacyInstall& install, const Homebrew* homebrew, shell::Date date,
                                       const TrashOperation& trash) const {
    RemovalReport report;
    report.edits = turnOffShellLines({install.manager}, false, date);
    // Handles formulae and casks alike. All names go to Homebrew in one call, so a failure is
    // reported for the whole group, and the labels are added to uninstalled only after the call
    // returns without an exception.
    auto brewStep = [&](const std::vector<std::string>& names, bool casks) {
        if (names.empty()) {
            return;
        }
        std::string shown;
        std::vector<std::string> labels;
        for (const auto& name : names) {
            labels.push_back(casks ? name + " (cask)" : name);
            shown += (shown.empty() ? "" : ", ") + labels.back();
        }
        // Without Homebrew the packages cannot be removed; that is recorded as a failure and the
        // folders are still dealt with.
        if (homebrew == nullptr) {
            report.failures.push_back("Homebrew was not found, so " + shown + " stayed installed.");
            return;
        }
        try {
            casks ? homebrew->uninstallCasks(names, paths) : homebrew->uninstallFormulae(names, paths);
            report.uninstalled.insert(report.uninstalled.end(), labels.begin(), labels.end());
        } catch (const std::exception& error) {
            report.failures.push_back("Homebrew could not remove " + shown + ": " + error.what());
        }
    };
    brewStep(install.homebrewFormulae, false);
    brewStep(install.homebrewCasks, true);
    std::vector<fs::path> prefixes = Homebrew::standardPrefixes();
    // The prefix in use may differ from the standard ones, so it is added to the folders that must
    // not be moved.
    if (homebrew != nullptr) {
        prefixes.push_back(homebrew->prefix);
    }
    for (const fs::path& folder : install.folders) {
        try {
            if (isGuardedFolder(folder, prefixes)) {
                // Thrown inside the try so that a guarded folder is reported in the same way as
                // one that could not be moved, and the loop goes on to the next.
                throw platform::MessageError("it is the home folder, a folder above it or a shared folder");
            }
            trash(folder);
            // Reached only when trash did not throw, so trashed lists just the folders whose move
            // raised no error.
            report.trashed.push_back(folder);
        } catch (const std::exception& error) {
            report.failures.push_back("Could not move " + paths.abbreviated(folder.string()) + " to the Trash: " +
                                      error.what());
        }
    }
    return report;
}

} // namespace quillfen::migration
