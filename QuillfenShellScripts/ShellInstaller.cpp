/*
 * Puts Quillfen's source lines into a shell's start-up files and takes them out again, along with
 * the script, command links and side files that go with them. Both directions plan first and write
 * second: planInstall() and planUninstall() read the files and return StartupEdit values holding
 * whole new texts, and the apply functions back up and write them. A record of files an install
 * created links the two, since applyUninstall() deletes an emptied file only when that record
 * names it. setInstantPrompt() edits a second block in the rc file, and bumpGeneration() writes a
 * stamp on its own.
 */
#include "QuillfenShellScripts/ShellInstaller.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "QuillfenShellScripts/PrivateFile.hpp"
#include "QuillfenShellScripts/ShellQuote.hpp"
#include "QuillfenShellScripts/ShortName.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Posix.hpp"
#include "platform/SystemError.hpp"
#include "platform/PathChecks.hpp"

namespace fs = std::filesystem;
using quillfen::platform::throwSystemError;

namespace quillfen::shell {

namespace {

// Editing around a start line without its own end line would take the user's lines
// between it and the real block with it.
void refuseStrayMarker(const fs::path& file, std::string_view text, const MarkedBlock& block) {
    // Both planning steps call this before their first write, which is what makes the message's
    // "nothing was changed" true; keep it ahead of any write.
    if (auto line = block.strayStartLine(text)) {
        throw InstallerError::strayMarker(file, *line, block);
    }
}

// unlink takes a symbolic link itself and not its target. A missing path is an error here, so
// callers look for the entry first.
void removeEntry(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) {
        throwSystemError("remove", path.string());
    }
}

// The start-up files an install created, one path a line: only those are deleted when
// the uninstall leaves them empty (an empty file of the user's stays, as zsh's first-run
// questions wait for a missing ~/.zshrc).
std::vector<std::string> readCreated(const fs::path& record) {
    std::vector<std::string> paths;
    const TextRead read = UserFile(record).read();
    const auto lines = splitLines(read.text);
    for (const TextLine& line : lines) {
        if (line.end > line.begin) {
            paths.emplace_back(read.text.substr(line.begin, line.end - line.begin));
        }
    }
    return paths;
}

void writeCreated(const fs::path& record, const std::vector<std::string>& paths) {
    if (paths.empty()) {
        ::unlink(record.c_str());
        return;
    }
    std::string text;
    for (const std::string& path : paths) {
        text += path + "\n";
    }
    PrivateFile::write(text, record);
}

} // namespace

InstallerError InstallerError::missingHome(const fs::path& home) {
    return InstallerError(Kind::missingHome, home, 0,
                          "the home folder " + home.string() + " does not exist; nothing was changed");
}

InstallerError InstallerError::strayMarker(const fs::path& file, size_t line, const MarkedBlock& block) {
    return InstallerError(Kind::strayMarker, file, line,
                          file.string() + " line " + std::to_string(line) + ": \"" + block.start() +
                              "\" has no \"" + block.end() + "\" of its own; nothing was changed (remove that "
                              "line or end its block)");
}

// One start-up file that has to change, with its complete new text. existed chooses between a
// backup and an entry in the created record, and hadBlock between reporting an update and a first
// install.
struct ShellInstaller::StartupEdit {
    fs::path path;
    bool existed = false;
    bool hadBlock = false;
    std::string updated;
};

ShellInstaller::ShellInstaller(ShellScript shell, fs::path rcFile, std::optional<fs::path> loginFile, fs::path scriptFile,
                               ResourceBundle resources)
    : shell(shell), rcFile(std::move(rcFile)), loginFile(std::move(loginFile)), scriptFile(std::move(scriptFile)),
      resources(std::move(resources)) {}

ShellInstaller ShellInstaller::zsh(const platform::UserPaths& paths) {
    ShellInstaller installer(ShellScript::zsh, paths.zshStartupFile(), std::nullopt,
                             paths.shellDirectory() / "quillfen.zsh");
    installer.home = paths.home();
    return installer;
}

ShellInstaller ShellInstaller::bash(const platform::UserPaths& paths) {
    ShellInstaller installer(ShellScript::bash, paths.bashStartupFile(), paths.bashLoginFile(),
                             paths.shellDirectory() / "quillfen.bash");
    installer.home = paths.home();
    return installer;
}

ShellInstaller ShellInstaller::installer(ShellScript shell, const platform::UserPaths& paths) {
    return shell == ShellScript::bash ? bash(paths) : zsh(paths);
}

fs::path ShellInstaller::promptFile() const {
    return shellFolderFile("prompt." + std::string(rawValue(shell)));
}

fs::path ShellInstaller::plainVariant(const fs::path& url) {
    fs::path name = url.filename();
    std::string stem = name.stem().string();
    std::string extension = name.extension().string();
    // The marker goes before the extension: prompt.zsh becomes prompt.plain.zsh. A leading dot
    // alone makes no extension, so .zshrc becomes .zshrc.plain.
    std::string plain = extension.empty() ? name.string() + ".plain" : stem + ".plain" + extension;
    return url.parent_path() / plain;
}

fs::path ShellInstaller::asciiVariant(const fs::path& url) {
    const fs::path name = url.filename();
    const std::string extension = name.extension().string();
    return url.parent_path() /
           (extension.empty() ? name.string() + ".ascii" : name.stem().string() + ".ascii" + extension);
}

const MarkedBlock& ShellInstaller::mainBlock() {
    static const MarkedBlock block("#", "quillfen");
    return block;
}

const MarkedBlock& ShellInstaller::firstBlock() {
    static const MarkedBlock block("#", "quillfen first");
    return block;
}

// The text between the markers of the main block. onlyOwnBlocks() compares backups with it byte
// for byte, so after a change of wording, backups holding the old text no longer count as
// redundant and are kept.
std::string ShellInstaller::blockBody() const {
    const std::string q = ShellQuote::quote(scriptFile.native());
    if (shell == ShellScript::bash) {
        // The bash lines can sit in a login file that other shells read, hence the plain [ and .
        // commands and the BASH_VERSION test; the - in the expansion keeps an unset variable from
        // failing under set -u.
        return "# Added by Quillfen (prompt themes and terminal colors). Remove: `quillfen uninstall bash`. Keep it last.\n"
               "[ -n \"${BASH_VERSION-}\" ] && [ -r " + q + " ] && . " + q + "\n";
    }
    return "# Added by Quillfen. Remove: turn off \"Autocomplete in all terminals\" in Quillfen Settings, or "
           "`quillfen uninstall`. Keep it last.\n"
           "[[ -r " + q + " ]] && source " + q + "\n";
}

std::string ShellInstaller::firstBlockBody() const {
    // The instant prompt always sources the zsh script, whichever installer asks.
    const std::string q = ShellQuote::quote((shellFolder() / "quillfen.zsh").native());
    return "# Added by Quillfen (`quillfen theme set --instant`): shows the first prompt before the rest of this file "
           "runs. Remove with `--no-instant`.\n"
           "[[ -r " + q + " ]] && QUILLFEN_FIRST=1 source " + q + "\n";
}

bool ShellInstaller::holdsBlock(const MarkedBlock& block) const {
    // Only the rc file is asked, so a block left just in the login file does not count as
    // installed.
    auto text = UserFile(rcFile).text();
    return text && block.find(*text).has_value();
}

bool ShellInstaller::isInstalled() const { return holdsBlock(mainBlock()); }
bool ShellInstaller::hasInstantPrompt() const { return holdsBlock(firstBlock()); }

std::vector<fs::path> ShellInstaller::startupFiles() const {
    // The rc file has to stay first, because applyInstall() reports on the first file that
    // changed.
    std::vector<fs::path> files{rcFile};
    if (loginFile) {
        files.push_back(*loginFile);
    }
    return files;
}

void ShellInstaller::requireHome() const {
    std::error_code ec;
    if (home && !fs::is_directory(*home, ec)) {
        throw InstallerError::missingHome(*home);
    }
}

// Every start-up file is read and checked before anything is written, so a file that
// cannot take the block stops the install with nothing changed.
std::vector<ShellInstaller::StartupEdit> ShellInstaller::planInstall() const {
    std::vector<StartupEdit> edits;
    const std::string body = blockBody();
    for (const fs::path& path : startupFiles()) {
        UserFile file(path);
        const bool existed = file.exists();
        const std::string text = file.textOrEmpty();
        refuseStrayMarker(path, text, mainBlock());
        std::string updated = mainBlock().upsert(body, text);
        // A file whose block is already up to date gives the same text back and gets no edit, so
        // repeating an install makes no further backup of it.
        if (updated != text) {
            edits.push_back({.path = path,
                             .existed = existed,
                             .hadBlock = mainBlock().find(text).has_value(),
                             .updated = std::move(updated)});
        }
    }
    return edits;
}

void ShellInstaller::writeScript() const {
    std::error_code ec;
    fs::create_directories(shellFolder(), ec);
    if (ec) {
        throwSystemError("mkdir", shellFolder().string(), ec.value());
    }
    platform::writeFileAtomically(scriptFile, scriptText(shell, resources), defaultFileMode());
}

ShellInstaller::InstallResult ShellInstaller::applyInstall(const std::vector<StartupEdit>& edits, Date date) const {
    InstallResult result;
    for (const StartupEdit& edit : edits) {
        UserFile file(edit.path);
        std::optional<fs::path> backup;
        if (edit.existed) {
            backup = file.backUp(date);
        } else {
            // Noted first: a file that appears must never be taken for the user's own.
            noteCreated(edit.path);
        }
        file.write(edit.updated);
        // The rc file comes first; the login file speaks only when the rc file did not change.
        if (result.kind == InstallResult::Kind::unchanged) {
            // With both files changed, the rc file's backup is reported; an unchanged rc file has
            // no edit, so the login file's comes here first.
            result = {edit.hadBlock ? InstallResult::Kind::updated : InstallResult::Kind::installed, backup};
        }
    }
    return result;
}

// The order matters: planning can refuse with nothing written, the script is in place before a
// start-up file sources it, and a failure while linking leaves the start-up files as they were.
// Without linking, existing command links are not touched.
ShellInstaller::InstallResult ShellInstaller::install(const std::optional<fs::path>& linking,
                                                      const std::string& shortName, Date date) const {
    requireHome();
    const std::vector<StartupEdit> edits = planInstall();
    writeScript();
    if (linking) {
        linkCommands(*linking, shortName);
    }
    return applyInstall(edits, date);
}

std::vector<fs::path> ShellInstaller::linkURLs(const std::string& shortName) const {
    std::vector<fs::path> urls{binFolder() / "quillfen"};
    // A stored name is outside input: only a name that passes the rules becomes a path,
    // so "../.zshrc" can never name a user file.
    if (!shortName.empty() && !ShortName::validate(shortName)) {
        urls.push_back(binFolder() / shortName);
    }
    return urls;
}

// Finds links by the last part of their target, in whatever folder that lies, so links under an
// earlier short name or to a program that has moved are found too. A missing folder gives an empty
// list.
std::vector<fs::path> ShellInstaller::commandLinks() const {
    std::vector<fs::path> links;
    std::error_code ec;
    for (fs::directory_iterator it(binFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        fs::path destination = fs::read_symlink(it->path(), linkError);
        if (linkError) {
            continue;
        }
        if (destination.filename() == "quillfen") {
            links.push_back(it->path());
        }
    }
    return links;
}

void ShellInstaller::linkCommands(const fs::path& target, const std::string& shortName) const {
    const std::vector<fs::path> wanted = linkURLs(shortName);
    for (const fs::path& link : commandLinks()) {
        // Both lists build their paths from binFolder(), so plain comparison works. After a rename
        // from qa to qb, wanted holds quillfen and qb, and the link qa is removed.
        if (std::find(wanted.begin(), wanted.end(), link) == wanted.end()) {
            removeEntry(link);
        }
    }
    const std::string& destination = target.native();
    for (const fs::path& link : wanted) {
        std::error_code ec;
        if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec).native() == destination && !ec) {
            continue;
        }
        fs::create_directories(binFolder(), ec);
        if (ec) {
            throwSystemError("mkdir", binFolder().string(), ec.value());
        }
        struct stat st {};
        // lstat sees the link itself, so a dangling link is found as well. symlink fails on a name
        // that is taken, so the entry is removed first, but a folder stops the call with EEXIST.
        if (::lstat(link.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                throwSystemError("link", link.string(), EEXIST);
            }
            removeEntry(link);
        }
        if (::symlink(destination.c_str(), link.c_str()) != 0) {
            throwSystemError("symlink", link.string());
        }
    }
}

bool ShellInstaller::removeCommandLinks() const {
    auto links = commandLinks();
    for (const fs::path& link : links) {
        removeEntry(link);
    }
    std::error_code ec;
    if (fs::is_empty(binFolder(), ec) && !ec) {
        ::rmdir(binFolder().c_str());
    }
    return !links.empty();
}

// A file that does not read as text is left alone and reported; a stray start line
// stops the whole uninstall before anything changed.
std::vector<ShellInstaller::StartupEdit> ShellInstaller::planUninstall(UninstallResult& result) const {
    using Outcome = UninstallResult::StartupFile::Outcome;
    std::vector<StartupEdit> edits;
    for (const fs::path& path : startupFiles()) {
        // Each file gets an outcome in the result, but only one whose text changes gets an edit.
        // Missing is told apart from unreadable so that summary() reports just the latter as a
        // failure.
        const TextRead read = UserFile(path).read();
        UninstallResult::StartupFile outcome{.path = path, .outcome = Outcome::noBlock, .reason = {}};
        if (read.problem == TextRead::Problem::missing) {
            outcome.outcome = Outcome::missing;
        } else if (!read.ok()) {
            outcome = {.path = path, .outcome = Outcome::unreadable, .reason = read.reason};
        } else {
            refuseStrayMarker(path, read.text, firstBlock());
            refuseStrayMarker(path, read.text, mainBlock());
            // Every block of ours goes: a second one left behind would still load the script.
            std::string remaining = firstBlock().removeAll(read.text).value_or(read.text);
            remaining = mainBlock().removeAll(remaining).value_or(remaining);
            if (remaining != read.text) {
                outcome.outcome = Outcome::blockRemoved;
                edits.push_back({.path = path, .existed = true, .hadBlock = true, .updated = std::move(remaining)});
            }
        }
        result.startupFiles.push_back(std::move(outcome));
    }
    return edits;
}

void ShellInstaller::applyUninstall(const std::vector<StartupEdit>& edits, Date date, UninstallResult& result) const {
    for (const StartupEdit& edit : edits) {
        UserFile file(edit.path);
        file.backUp(date);
        // The order of the test matters: forgetCreated() also strikes the path from the record, so
        // it may run only once the text is known to be empty. A file with lines left is written
        // back and keeps its entry.
        if (edit.updated.empty() && forgetCreated(edit.path)) {
            file.remove();
        } else {
            file.write(edit.updated);
        }
        result.changed = true;
    }
}

// Tells whether the blocks in a text are word for word what this installer would write now.
// tidyBackups() asks this before treating a copy as redundant, so a block with a user's edit in it
// keeps its backup. A text with no blocks gives true.
bool ShellInstaller::onlyOwnBlocks(std::string_view text) const {
    std::string rest(text);
    const std::pair<const MarkedBlock*, std::string> blocks[] = {{&firstBlock(), firstBlockBody()},
                                                                 {&mainBlock(), blockBody()}};
    for (const auto& [block, body] : blocks) {
        while (auto found = block->find(rest)) {
            if (block->body(rest, *found) != body) {
                return false;
            }
            rest = block->remove(rest).value_or(rest);
        }
    }
    return true;
}

// Deletes backups that add nothing to what is kept, and returns those that stay. With current text
// A and backups A, then A with our block, the first stays and the second goes, because it strips
// down to A.
std::vector<fs::path> ShellInstaller::tidyBackups() const {
    std::vector<fs::path> kept;
    for (const fs::path& path : startupFiles()) {
        const UserFile file(path);
        const TextRead current = file.read();
        if (!current.ok() && current.problem != TextRead::Problem::missing) {
            // Without the current text there is nothing to compare with, so this file's backups
            // are neither deleted nor listed.
            continue;
        }
        const bool gone = current.problem == TextRead::Problem::missing;
        std::vector<std::string> keptTexts;
        if (!gone) {
            keptTexts.push_back(current.text);
        }
        const std::vector<fs::path> backups = file.backups();
        for (size_t i = 0; i < backups.size(); ++i) {
            const TextRead copy = UserFile(backups[i]).read();
            bool redundant = false;
            if (copy.ok() && onlyOwnBlocks(copy.text)) {
                std::string without = firstBlock().removeAll(copy.text).value_or(copy.text);
                without = mainBlock().removeAll(without).value_or(without);
                // The first backup is held to a stricter rule: it goes only if the file is gone
                // and the copy held nothing but our blocks. Later ones go when their text without
                // the blocks equals the current text or a kept backup.
                redundant = i == 0 ? gone && without.empty()
                                   : std::find(keptTexts.begin(), keptTexts.end(), without) != keptTexts.end();
            }
            if (redundant && ::unlink(backups[i].c_str()) == 0) {
                continue;
            }
            kept.push_back(backups[i]);
            if (copy.ok()) {
                keptTexts.push_back(copy.text);
            }
        }
    }
    return kept;
}

void ShellInstaller::noteCreated(const fs::path& path) const {
    std::vector<std::string> paths = readCreated(createdRecord());
    if (std::find(paths.begin(), paths.end(), path.string()) == paths.end()) {
        paths.push_back(path.string());
        writeCreated(createdRecord(), paths);
    }
}

bool ShellInstaller::forgetCreated(const fs::path& path) const {
    std::vector<std::string> paths = readCreated(createdRecord());
    const auto found = std::find(paths.begin(), paths.end(), path.string());
    if (found == paths.end()) {
        return false;
    }
    paths.erase(found);
    writeCreated(createdRecord(), paths);
    return true;
}

bool ShellInstaller::removeShellFolderFiles() const {
    bool otherScript = false;
    for (ShellScript other : allShellScripts) {
        // While the other shell's script is present, the shared files and the command links stay
        // for it; only this shell's script and prompt files go.
        if (other != shell && platform::existsNoFollow(shellFolderFile("quillfen." + std::string(rawValue(other))))) {
            otherScript = true;
        }
    }
    std::vector<fs::path> doomed{scriptFile, promptFile(), plainPromptFile(), asciiPromptFile()};
    if (!otherScript) {
        for (const char* name : {"colors.zsh", "icon-terminals", "ascii-terminals", "tab-title", "generation"}) {
            doomed.push_back(shellFolderFile(name));
        }
    }
    bool removed = false;
    for (const fs::path& path : doomed) {
        if (platform::existsNoFollow(path)) {
            removeEntry(path);
            removed = true;
        }
    }
    if (!otherScript && removeCommandLinks()) {
        removed = true;
    }
    return removed;
}

ShellInstaller::UninstallResult ShellInstaller::uninstall(Date date) const {
    UninstallResult result;
    const std::vector<StartupEdit> edits = planUninstall(result);
    applyUninstall(edits, date, result);
    if (removeShellFolderFiles()) {
        result.changed = true;
    }
    return result;
}

// Splits the result into text for success and text for failure, and both can be filled when one
// file lost its block and the other could not be read. "not installed" needs an empty failure, as
// an unreadable file may still hold a block.
ShellInstaller::UninstallResult::Summary ShellInstaller::UninstallResult::summary(const fs::path& shellFolder) const {
    using Outcome = StartupFile::Outcome;
    std::string removedFrom;
    Summary summary;
    // Every file that changed is named: the login file too (~/.profile is read by more
    // than bash).
    for (const StartupFile& file : startupFiles) {
        if (file.outcome == Outcome::blockRemoved) {
            removedFrom += (removedFrom.empty() ? "" : " and ") + file.path.string();
        } else if (file.outcome == Outcome::unreadable) {
            summary.failure += (summary.failure.empty() ? "" : "; ") + file.path.string() +
                               " was not changed: " + file.reason;
        }
    }
    if (!removedFrom.empty()) {
        summary.out = "removed from " + removedFrom + "; open a new tab\n";
    } else if (changed) {
        summary.out = "removed the files left in " + shellFolder.string() + "\n";
    } else if (summary.failure.empty()) {
        summary.out = "not installed\n";
    }
    return summary;
}

void ShellInstaller::setInstantPrompt(InstantPrompt wanted, Date date) const {
    UserFile file(rcFile);
    auto text = file.text();
    if (!text) {
        return;
    }
    auto updated = instantBlockText(*text, wanted);
    // No place for the block, or nothing to change, ends here before a backup is made.
    if (!updated || *updated == *text) {
        return;
    }
    file.backUp(date);
    file.write(*updated);
}

// Gives the text with the first block removed for off, or removed and put in again at its proper
// place otherwise. Taking the old block out first matters, since upsert() uses the position only
// when there is none. The result is nullopt when the block cannot be placed.
std::optional<std::string> ShellInstaller::instantBlockText(std::string_view text, InstantPrompt wanted) const {
    std::string remaining(text);
    if (auto without = firstBlock().remove(remaining)) {
        remaining = std::move(*without);
    }
    if (wanted == InstantPrompt::off) {
        return remaining;
    }
    size_t position = 0;
    const std::vector<TextLine> lines = splitLines(remaining);
    // The block goes to the top of the file unless one of the first ten lines names zshrc.pre.zsh;
    // the loop does not stop at a match, so the last such line decides.
    for (size_t i = 0; i < lines.size() && i < 10; ++i) {
        const TextLine& line = lines[i];
        std::string_view content(remaining.data() + line.begin, line.end - line.begin);
        if (content.find("zshrc.pre.zsh") != std::string_view::npos) {
            if (!line.hasLineFeed) {
                return std::nullopt;
            }
            // end leaves out the line feed, so a line ending at 20 puts the block at 21.
            position = line.end + 1;
        }
    }
    return firstBlock().upsert(firstBlockBody(), remaining, position);
}

void ShellInstaller::bumpGeneration(const fs::path& folder, Date date) {
    // PrivateFile creates a missing folder, so without this test a stamp would bring back a folder
    // that had been removed.
    if (!platform::existsNoFollow(folder)) {
        return;
    }
    auto now = date.time_since_epoch();
    uint64_t milliseconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    uint32_t random = 0;
    // The random part keeps two stamps from the same millisecond apart, as in 1000-7 and 1000-42;
    // the process number mixed with the time stands in when no random bytes are to be had.
    if (!platform::fillRandom(&random, sizeof random)) {
        random = static_cast<uint32_t>(::getpid()) ^ static_cast<uint32_t>(milliseconds);
    }
    try {
        PrivateFile::write(std::to_string(milliseconds) + "-" + std::to_string(random) + "\n", generationFile(folder));
    } catch (const std::exception&) {
        // A missed stamp only delays a reload; it must not fail the write that asked for it.
    }
}

} // namespace quillfen::shell
