#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen::platform {

using Environment = std::map<std::string, std::string>;

// The environment of this process as a dictionary.
Environment processEnvironment();

// The environment as "NAME=value" entries, for starting a program with exactly it.
std::vector<std::string> environmentEntries(const Environment& environment);

// The XDG base folders, each a variable with a fallback under the home folder.
enum class XdgBase { config, data, cache };

// The one owner of the user's folders: home, zsh start-up folder and the XDG bases,
// resolved from an environment so the app, the tool and the installer honour HOME,
// ZDOTDIR and XDG_* alike. Code that needs them takes a UserPaths; tests pass their
// own environment instead of changing the process's. A relative XDG_* value is ignored,
// as the XDG base directory rules ask.
class UserPaths {
public:
    explicit UserPaths(Environment environment);
    // The process's environment, read variable by variable: the whole dictionary is made
    // only when environment() asks, since the installer's start-up needs a handful.
    static UserPaths current();

    const Environment& environment() const;
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& zdotdir() const { return zdotdir_; }
    const std::filesystem::path& xdgConfig() const { return xdgConfig_; }
    const std::filesystem::path& xdgData() const { return xdgData_; }
    // TMPDIR when set to an absolute path, else /tmp.
    std::filesystem::path temporaryDirectory() const;
    // The variable's value when it is set (possibly empty).
    std::optional<std::string> variable(std::string_view name) const;

    // The installer's reading of an XDG base: the variable's folder by the rule above,
    // else the fallback under HOME exactly as set, an empty or relative HOME included;
    // none when HOME is not set. It never puts a store under a home it looked up itself.
    std::optional<std::filesystem::path> xdgBaseUnderHomeVariable(XdgBase base) const;

    // The folder named by the variable when set, else home + fallback.
    std::filesystem::path directory(std::string_view variable, const std::filesystem::path& fallback) const;
    std::optional<std::filesystem::path> environmentURL(std::string_view variable) const;

    // Path for display with the home folder written "~".
    std::string abbreviated(std::string_view path) const;
    // "~" expanded and a relative path made absolute.
    std::string expandPath(std::string_view path) const;

    std::filesystem::path configDirectory() const { return xdgConfig_ / "quillfen"; }
    // Another app's "~/Library/Application Support/<app>" of the original design: where
    // that app keeps its settings here.
    std::filesystem::path applicationSupport(std::string_view app) const { return xdgConfig_ / app; }
    // "~/Library/Application Support/Quillfen" of the original design.
    std::filesystem::path dataDirectory() const { return xdgData_ / "quillfen"; }
    // One JSON file per defaults domain.
    std::filesystem::path defaultsDirectory() const { return configDirectory() / "defaults"; }
    std::filesystem::path shellDirectory() const { return configDirectory() / "shell"; }
    std::filesystem::path binDirectory() const { return shellDirectory() / "bin"; }
    std::filesystem::path zshStartupFile() const { return zdotdir_ / ".zshrc"; }
    std::filesystem::path bashStartupFile() const { return home_ / ".bashrc"; }
    // The first existing of .bash_profile, .bash_login, .profile; else .bash_profile.
    std::filesystem::path bashLoginFile() const;

private:
    struct Variables;
    explicit UserPaths(std::shared_ptr<Variables> variables);

    std::shared_ptr<Variables> variables_;
    std::filesystem::path home_;
    std::filesystem::path zdotdir_;
    std::filesystem::path xdgConfig_;
    std::filesystem::path xdgData_;
};

} // namespace quillfen::platform
