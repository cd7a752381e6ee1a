#pragma once
#include <filesystem>

#include "QuillfenShellScripts/ShellInstaller.hpp"
#include "QuillfenShellScripts/TabTitleDesign.hpp"
#include "platform/UserPaths.hpp"

namespace quillfen::shell {

// Keeps the design in "tab-title.json" of the configuration folder and compiles it into
// the shell folder's "tab-title", which the integration scripts read before each prompt.
class TabTitleStore {
public:
    explicit TabTitleStore(const platform::UserPaths& paths);

    std::filesystem::path designFile;
    ShellInstaller installer;

    std::filesystem::path compiledFile() const { return installer.tabTitleFile(); }

    // The saved design; the standard one when missing or unreadable.
    TabTitleDesign load() const;
    // Writes the design file, then the compiled file; true when the compiled file changed.
    bool save(const TabTitleDesign& design) const;
    bool writeCompiled(const TabTitleDesign& design) const;
    bool rebuild() const;
};

} // namespace quillfen::shell
