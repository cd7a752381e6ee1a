#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillfenShellScripts/MarkedBlock.hpp"
#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "QuillfenShellScripts/ShellScript.hpp"
#include "QuillfenShellScripts/UserFile.hpp"
#include "platform/MessageError.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::shell {

// Why the installer refused to start: nothing was changed.
class InstallerError : public platform::MessageError {
public:
    enum class Kind { missingHome, strayMarker };

    static InstallerError missingHome(const std::filesystem::path& home);
    // A start line of the block without its own end line, at line (from 1) of the file.
    static InstallerError strayMarker(const std::filesystem::path& file, size_t line, const MarkedBlock& block);

    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    size_t line() const { return line_; }

private:
    InstallerError(Kind kind, std::filesystem::path path, size_t line, const std::string& message)
        : MessageError(message), kind_(kind), path_(std::move(path)), line_(line) {}

    Kind kind_;
    std::filesystem::path path_;
    size_t line_ = 0;
};

// Installs and removes the integration of one shell: the script in the shell folder,
// the command links in its bin folder and the marked blocks in the start-up files.
// Errors are platform::SystemError and InstallerError. A start-up file that does not read
// as text (UserFileError) or holds a stray start line (InstallerError) stops an install
// or uninstall before anything changed.
class ShellInstaller {
public:
    struct InstallResult {
        enum class Kind { installed, updated, unchanged };
        Kind kind = Kind::unchanged;
        std::optional<std::filesystem::path> backup;
        bool operator==(const InstallResult&) const = default;
    };

    struct UninstallResult {
        // What the uninstall did to one start-up file.
        struct StartupFile {
            enum class Outcome { blockRemoved, noBlock, missing, unreadable };
            std::filesystem::path path;
            Outcome outcome = Outcome::noBlock;
            std::string reason; // why an unreadable file was left as it is
            bool operator==(const StartupFile&) const = default;
        };
        std::vector<StartupFile> startupFiles; // rcFile first
        // A start-up file was rewritten or deleted, or a file or link of the shell folder deleted.
        bool changed = false;
        explicit operator bool() const { return changed; }

        // The uninstall command's words: lines for the output, and why it failed (empty
        // when it did not). Only what really changed is named: a start-up file that did
        // not read as text still holds its block.
        struct Summary {
            std::string out;
            std::string failure;
        };
        Summary summary(const std::filesystem::path& shellFolder) const;
    };

    ShellInstaller(ShellScript shell, std::filesystem::path rcFile, std::optional<std::filesystem::path> loginFile,
                   std::filesystem::path scriptFile, ResourceBundle resources = ResourceBundle::main());

    static ShellInstaller zsh(const platform::UserPaths& paths);
    static ShellInstaller bash(const platform::UserPaths& paths);
    static ShellInstaller installer(ShellScript shell, const platform::UserPaths& paths);

    ShellScript shell;
    std::filesystem::path rcFile;
    std::optional<std::filesystem::path> loginFile;
    std::filesystem::path scriptFile;
    // Where the integration scripts are read from.
    ResourceBundle resources;
    // The user's home, which must exist before anything is installed under it; set by
    // the installers built from an environment.
    std::optional<std::filesystem::path> home;

    // Files of the shell folder.
    std::filesystem::path shellFolder() const { return scriptFile.parent_path(); }
    std::filesystem::path shellFolderFile(std::string_view name) const { return shellFolder() / name; }
    std::filesystem::path promptFile() const;
    std::filesystem::path plainPromptFile() const { return plainVariant(promptFile()); }
    static std::filesystem::path plainVariant(const std::filesystem::path& url);
    // The letters-only twin of the automatic glyph choice, for a terminal whose font lacks
    // the plain twin's symbols.
    std::filesystem::path asciiPromptFile() const { return asciiVariant(promptFile()); }
    static std::filesystem::path asciiVariant(const std::filesystem::path& url);
    std::filesystem::path colorsFile() const { return shellFolderFile("colors.zsh"); }
    std::filesystem::path iconTerminalsFile() const { return shellFolderFile("icon-terminals"); }
    // The terminals whose font has no glyph for some symbol of the plain prompt, in the
    // icon-terminals file's form.
    std::filesystem::path asciiTerminalsFile() const { return shellFolderFile("ascii-terminals"); }
    std::filesystem::path tabTitleFile() const { return shellFolderFile("tab-title"); }
    std::filesystem::path binFolder() const { return shellFolderFile("bin"); }
    // The start-up files an install created, which an uninstall that empties them deletes.
    std::filesystem::path createdRecord() const { return shellFolderFile("created-files"); }
    static std::filesystem::path generationFile(const std::filesystem::path& folder) { return folder / "generation"; }

    static const MarkedBlock& mainBlock();
    static const MarkedBlock& firstBlock();
    std::string blockBody() const;

    bool isInstalled() const;
    bool hasInstantPrompt() const;

    // linking: the command-line tool to link into bin (nothing leaves the links alone).
    InstallResult install(const std::optional<std::filesystem::path>& linking, const std::string& shortName,
                          Date date) const;
    void linkCommands(const std::filesystem::path& target, const std::string& shortName) const;
    // bin/quillfen, then bin/<short name> for a valid, non-empty short name.
    std::vector<std::filesystem::path> linkURLs(const std::string& shortName) const;
    // Links in bin whose destination is a file named "quillfen", in listing order.
    std::vector<std::filesystem::path> commandLinks() const;
    bool removeCommandLinks() const;
    UninstallResult uninstall(Date date) const;

    // After an uninstall: per start-up file, keeps the oldest backup (the file as it was
    // before Quillfen first changed it) and deletes the later ones that hold nothing but
    // a text still kept (that backup's or the file's own) with our blocks around it. A
    // backup holding only our blocks of a file that is gone goes too. Returns the
    // backups that stay; failures to delete are ignored (the copy just stays).
    std::vector<std::filesystem::path> tidyBackups() const;

    enum class InstantPrompt { off, on };
    void setInstantPrompt(InstantPrompt wanted, Date date) const;
    // Nothing when the block cannot be placed (a zshrc.pre.zsh line ends the file unterminated).
    std::optional<std::string> instantBlockText(std::string_view text, InstantPrompt wanted) const;

    // Stamps a new generation, made from the date, in an existing folder; failures are ignored.
    static void bumpGeneration(const std::filesystem::path& folder, Date date);

private:
    struct StartupEdit;

    std::vector<std::filesystem::path> startupFiles() const;
    void requireHome() const;
    std::vector<StartupEdit> planInstall() const;
    void writeScript() const;
    InstallResult applyInstall(const std::vector<StartupEdit>& edits, Date date) const;
    std::vector<StartupEdit> planUninstall(UninstallResult& result) const;
    void applyUninstall(const std::vector<StartupEdit>& edits, Date date, UninstallResult& result) const;
    bool removeShellFolderFiles() const;
    void noteCreated(const std::filesystem::path& path) const;
    // Every block in the text is one of ours with the body this installer writes.
    bool onlyOwnBlocks(std::string_view text) const;
    // Whether the install had created the file; its note goes.
    bool forgetCreated(const std::filesystem::path& path) const;
    std::string firstBlockBody() const;
    bool holdsBlock(const MarkedBlock& block) const;
};

} // namespace quillfen::shell
