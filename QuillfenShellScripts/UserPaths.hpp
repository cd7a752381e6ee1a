#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen::shell {

using Environment = std::map<std::string, std::string>;

// The environment of this process as a dictionary.
Environment processEnvironment();

// The variable's value as a path when it is set to a non-empty text; a relative value
// is taken from the current folder.
std::optional<std::filesystem::path> environmentFileURL(std::string_view variable, const Environment& environment);

// The user's home, zsh start-up folder and XDG configuration base, resolved from an
// environment so the app and the tool honour HOME, ZDOTDIR and XDG_CONFIG_HOME alike.
class UserPaths {
public:
    explicit UserPaths(Environment environment);
    static UserPaths current() { return UserPaths(processEnvironment()); }

    const Environment& environment() const { return environment_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& zdotdir() const { return zdotdir_; }
    const std::filesystem::path& xdgConfig() const { return xdgConfig_; }

    // The folder named by the variable when set, else home + fallback.
    std::filesystem::path directory(std::string_view variable, const std::filesystem::path& fallback) const;
    std::optional<std::filesystem::path> environmentURL(std::string_view variable) const;

    // Path for display with the home folder written "~".
    std::string abbreviated(std::string_view path) const;
    // "~" expanded and a relative path made absolute.
    std::string expandPath(std::string_view path) const;

    std::filesystem::path configDirectory() const { return xdgConfig_ / "quillfen"; }
    std::filesystem::path shellDirectory() const { return configDirectory() / "shell"; }
    std::filesystem::path binDirectory() const { return shellDirectory() / "bin"; }
    std::filesystem::path zshStartupFile() const { return zdotdir_ / ".zshrc"; }
    std::filesystem::path bashStartupFile() const { return home_ / ".bashrc"; }
    // The first existing of .bash_profile, .bash_login, .profile; else .bash_profile.
    std::filesystem::path bashLoginFile() const;

private:
    Environment environment_;
    std::filesystem::path home_;
    std::filesystem::path zdotdir_;
    std::filesystem::path xdgConfig_;
};

} // namespace quillfen::shell
