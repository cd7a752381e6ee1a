#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/UserPaths.hpp"

namespace quillfen::testing {

// Variables to set, or with nullopt to remove.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// This process's environment with the changes made.
platform::Environment withChanges(const EnvironmentChanges& changes);

// A fresh temporary home for one test: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR point inside it, ZDOTDIR
// is unset, and the variables that lead to the user's own Wayland display, input method
// bus, keyring, accessibility bus and session bus are taken away, until it is destroyed,
// when the previous values come back and the folder is removed.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path config() const { return home() / ".config"; }
    std::filesystem::path data() const { return home() / ".local/share"; }
    std::filesystem::path cache() const { return home() / ".cache"; }
    std::filesystem::path state() const { return home() / ".local/state"; }
    std::filesystem::path tmp() const { return root_ / "tmp"; }
    std::filesystem::path runtime() const { return root_ / "run"; }

    // The variables this home sets, for code that takes its environment as a value.
    platform::Environment environment() const;
    platform::UserPaths paths() const { return platform::UserPaths(environment()); }

    // Sets (or with nullopt unsets) a variable for the life of this home.
    void setEnv(const std::string& name, const std::optional<std::string>& value);

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
    EnvironmentChanges set_;
};

// Writes text to a file, creating its folders.
void writeFile(const std::filesystem::path& path, const std::string& text);
// Reads a whole file; throws when it cannot be read.
std::string readFile(const std::filesystem::path& path);

} // namespace quillfen::testing
