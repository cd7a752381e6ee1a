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
#include "platform/UserPaths.hpp"

namespace quillfen::shell {

// Installs and removes the integration of one shell: the script in the shell folder,
// the command links in its bin folder and the marked blocks in the start-up files.
// Errors are platform::SystemError, passed on unchanged.
class ShellInstaller {
public:
    struct InstallResult {
        enum class Kind { installed, updated, unchanged };
        Kind kind = Kind::unchanged;
        std::optional<std::filesystem::path> backup;
        bool operator==(const InstallResult&) const = default;
    };

    ShellInstaller(ShellScript shell, std::filesystem::path rcFile, std::optional<std::filesystem::path> loginFile,
                   std::filesystem::path scriptFile, ResourceBundle resources = ResourceBundle::main());

    static ShellInstaller zsh(const platform::Environment& environment);
    static ShellInstaller bash(const platform::Environment& environment);
    static ShellInstaller installer(ShellScript shell, const platform::Environment& environment);

    ShellScript shell;
    std::filesystem::path rcFile;
    std::optional<std::filesystem::path> loginFile;
    std::filesystem::path scriptFile;
    // Where the integration scripts are read from.
    ResourceBundle resources;

    // Files of the shell folder.
    std::filesystem::path shellFolder() const { return scriptFile.parent_path(); }
    std::filesystem::path shellFolderFile(std::string_view name) const { return shellFolder() / name; }
    std::filesystem::path promptFile() const;
    std::filesystem::path plainPromptFile() const { return plainVariant(promptFile()); }
    static std::filesystem::path plainVariant(const std::filesystem::path& url);
    std::filesystem::path colorsFile() const { return shellFolderFile("colors.zsh"); }
    std::filesystem::path iconTerminalsFile() const { return shellFolderFile("icon-terminals"); }
    std::filesystem::path tabTitleFile() const { return shellFolderFile("tab-title"); }
    std::filesystem::path binFolder() const { return shellFolderFile("bin"); }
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
    bool uninstall(Date date) const;

    void setInstantPrompt(bool on, Date date) const;
    // Nothing when the block cannot be placed (a zshrc.pre.zsh line ends the file unterminated).
    std::optional<std::string> instantBlockText(std::string_view text, bool on) const;

    // Stamps a new generation in an existing folder; failures are ignored.
    static void bumpGeneration(const std::filesystem::path& folder);

private:
    std::string firstBlockBody() const;
    bool holdsBlock(const MarkedBlock& block) const;
};

} // namespace quillfen::shell
