#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "QuillfenShellScripts/ResourceBundle.hpp"
#include "platform/UserPaths.hpp"
#include "testing/TempHome.hpp"

namespace quillfen::shell::test {

namespace fs = std::filesystem;

// The environment a TempHome sets up, as the installer receives it.
inline platform::Environment environmentOf(const testing::TempHome& home) {
    return {{"HOME", home.home().string()}, {"XDG_CONFIG_HOME", home.config().string()}, {"PATH", "/usr/bin:/bin"}};
}

// Which integration scripts a fake resource folder holds.
enum class FakeScripts { zshAndBash, zshOnly };

// A resource folder with known script texts, so tests do not depend on the shipped scripts.
inline ResourceBundle fakeResources(const testing::TempHome& home, FakeScripts scripts = FakeScripts::zshAndBash) {
    fs::path root = home.root() / "resources";
    testing::writeFile(root / "Scripts/quillfen.zsh", "# zsh integration\n");
    if (scripts == FakeScripts::zshAndBash) {
        testing::writeFile(root / "Scripts/quillfen.bash", "# bash integration\n");
    }
    return ResourceBundle(root);
}

// Backups of a file, sorted by name.
inline std::vector<fs::path> backupsOf(const fs::path& file) {
    std::vector<fs::path> result;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with(file.filename().string() + ".quillfen-backup-")) {
            result.push_back(it->path());
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

inline mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace quillfen::shell::test
